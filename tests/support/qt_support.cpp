#include "qt_support.h"

#include <cerrno>

namespace testsupport {

QCoreApplication& application() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace testsupport
