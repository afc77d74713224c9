#include "single_instance.h"

#include "xdg/private_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace keyglide {

namespace {

const QByteArray request = "show\n";
const QByteArray reply = "shown\n";

bool peerIsUs(QLocalSocket* socket) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == getuid();
}

} // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::listen(const QString& path, bool anyUser) {
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(anyUser ? QLocalServer::WorldAccessOption : QLocalServer::UserAccessOption);
    return m_server.listen(path);
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUs(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > request.size()) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            if (socket->readLine() != request) {
                socket->abort();
                return;
            }
            socket->write(reply);
            socket->flush();
            socket->disconnectFromServer();
            emit showRequested();
        });
    }
}

bool askToShow(const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.endsWith('\n') && clock.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(static_cast<int>(timeoutMs - clock.elapsed()))) break;
        answer += socket.readAll();
    }
    return answer == reply;
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
    connect(&m_server, &InstanceServer::showRequested, this, &SingleInstance::showRequested);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        runtime = QDir::tempPath() + QStringLiteral("/keyglide-") + QString::number(getuid());
    return runtime + QStringLiteral("/app.keyglide.Keyglide");
}

bool SingleInstance::held(const QString& folder) {
    qint64 pid = 0;
    QString host, application;
    QLockFile lock(folder + QStringLiteral("/instance.lock"));
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/instance");
}

SingleInstance::Role SingleInstance::claim() {
    const auto refused = [this](const xdg::PrivateFolder& folder) {
        m_problem = QStringLiteral("%1 is not used: %2")
                        .arg(QFile::decodeName(folder.path.c_str()), QString::fromStdString(folder.reason()));
        return Role::failed;
    };
    // The session's runtime folder is the session's, and only made when it is missing. Any other
    // folder above ours (the one of ours under the temporary folder) anyone may have made first:
    // it is checked as ours is.
    const QString parent = QFileInfo(m_folder).path();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool sessions = !runtime.isEmpty() && QDir::cleanPath(runtime) == QDir::cleanPath(parent);
    if (!sessions || !QFileInfo(parent).isDir())
        if (xdg::PrivateFolder folder = xdg::makePrivateFolder(QFile::encodeName(parent).toStdString());
            !folder)
            return refused(folder);
    if (xdg::PrivateFolder folder = xdg::makePrivateFolder(QFile::encodeName(m_folder).toStdString());
        !folder)
        return refused(folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0); // a lock whose process is gone is stale, however young
    // The instance may be starting and not listen yet: ask for a while before giving up.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        if (m_lock->tryLock(0)) return m_server.listen(socketPath()) ? Role::primary : Role::failed;
        if (askToShow(socketPath(), 1000)) return Role::handedOver;
        QThread::msleep(100);
    }
    return Role::failed;
}

} // namespace keyglide
