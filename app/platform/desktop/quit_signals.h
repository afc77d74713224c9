#pragma once

#include <QObject>

class QSocketNotifier;

namespace keyglide {

// SIGTERM, SIGINT and SIGHUP end the program's event loop with status 0, so the normal quit path
// (aboutToQuit: the pending word counts, the last save finishes) runs, whatever windows are open. One
// instance at a time; the previous handlers come back when it goes.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;
    bool installed() const { return m_installed; }

signals:
    void received(int signal);

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace keyglide
