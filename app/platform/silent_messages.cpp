#include "silent_messages.h"

#include <QtGlobal>

namespace keyglide {

void silenceQtMessages() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace keyglide
