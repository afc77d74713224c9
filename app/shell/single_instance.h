#pragma once

// One Keyglide per user: the first launch listens on a local socket in the user's runtime folder;
// a later launch asks it to show its window and exits.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace keyglide {

// Listens for "show" requests. Peers whose uid is not ours are dropped unanswered.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    // False when the socket cannot be made (`path` is the socket file, replaced when stale).
    bool listen(const QString& path, bool anyUser = false);
    QString path() const { return m_server.fullServerName(); }

signals:
    void showRequested();

private:
    void accept();

    QLocalServer m_server;
};

// Asks the instance listening at `path` to show its window; true once it answered.
bool askToShow(const QString& path, int timeoutMs = 2000);

// The launch's side: either this process becomes the instance (it holds the lock and listens),
// or another one was asked to show itself.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` is made private to the user (0700) and must be the user's own.
    explicit SingleInstance(const QString& folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { primary, handedOver, failed };
    // Decides once. `failed`: the folder is not safe to use, or no instance could be reached
    // nor started; the caller runs on its own then.
    Role claim();
    // Why claim() failed when a folder was not safe to use: the folder and the reason, in a few
    // words; empty otherwise.
    const QString& problem() const { return m_problem; }

    // $XDG_RUNTIME_DIR/app.keyglide.Keyglide, else a folder of ours under the temporary folder.
    static QString defaultFolder();
    // Whether a live process holds the instance's lock in `folder`: a program runs there, or is
    // starting. Only looks; takes nothing.
    static bool held(const QString& folder = defaultFolder());
    QString socketPath() const;

signals:
    void showRequested();

private:
    QString m_folder;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
    InstanceServer m_server;
};

} // namespace keyglide
