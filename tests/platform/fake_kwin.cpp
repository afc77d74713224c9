// KWin as the KWin-script tests meet it, on a private session bus: org.kde.KWin with its scripting
// interface (org.kde.kwin.Scripting at /Scripting: loadScript, start, isScriptLoaded,
// unloadScript), which runs the loaded scripts in a JavaScript engine with a workspace and a
// callDBus of their own. The workspace is Plasma 6's (activeWindow, windowActivated) or, with
// --plasma5, Plasma 5's (activeClient, clientActivated, and the resource class as bytes).
//
// The test moves the focus through /Test (interface org.kde.kwin.FakeTest): Activate(s
// desktopFileName, s resourceClass, i pid), Deactivate(), and reads RunningScripts().

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJSEngine>
#include <QPointer>

#include <cstdio>
#include <map>
#include <memory>

namespace {

bool plasma5 = false;

class Window : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString desktopFileName MEMBER desktopFileName CONSTANT)
    Q_PROPERTY(QString resourceClass MEMBER resourceClass CONSTANT)
    Q_PROPERTY(int pid MEMBER pid CONSTANT)
public:
    using QObject::QObject;
    QString desktopFileName, resourceClass;
    int pid = 0;
};

class Client : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString desktopFileName MEMBER desktopFileName CONSTANT)
    Q_PROPERTY(QByteArray resourceClass MEMBER resourceClass CONSTANT)
    Q_PROPERTY(int pid MEMBER pid CONSTANT)
public:
    using QObject::QObject;
    QString desktopFileName;
    QByteArray resourceClass;
    int pid = 0;
};

class Workspace6 : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* activeWindow MEMBER active NOTIFY windowActivated)
public:
    using QObject::QObject;
    QObject* active = nullptr;
signals:
    void windowActivated(QObject* window);
};

class Workspace5 : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* activeClient MEMBER active NOTIFY clientActivated)
public:
    using QObject::QObject;
    QObject* active = nullptr;
signals:
    void clientActivated(QObject* client);
};

// callDBus as KWin gives it to scripts: the call is sent from KWin's connection, and no answer
// is awaited.
class Bridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void callDBus(const QString& service, const QString& path, const QString& interface,
                              const QString& method, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(args);
        QDBusConnection::sessionBus().send(call);
    }
};

struct Script {
    QString path, plugin;
    std::unique_ptr<QJSEngine> engine; // while it runs
};

class Scripting : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    explicit Scripting(QObject* workspace) : m_workspace(workspace) {}

public slots:
    Q_SCRIPTABLE int loadScript(const QString& path, const QString& plugin) {
        if (isScriptLoaded(plugin) || !QFile::exists(path)) return -1;
        const int id = m_next++;
        m_scripts[id] = Script{path, plugin, nullptr};
        return id;
    }
    Q_SCRIPTABLE void start() {
        for (auto& [id, script] : m_scripts)
            if (!script.engine) run(script);
    }
    Q_SCRIPTABLE bool isScriptLoaded(const QString& plugin) const {
        for (const auto& [id, script] : m_scripts)
            if (script.plugin == plugin) return true;
        return false;
    }
    Q_SCRIPTABLE bool unloadScript(const QString& plugin) {
        for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it)
            if (it->second.plugin == plugin) {
                m_scripts.erase(it);
                return true;
            }
        return false;
    }

public:
    int running() const {
        int n = 0;
        for (const auto& [id, script] : m_scripts) n += script.engine != nullptr;
        return n;
    }

private:
    void run(Script& script) {
        QFile file(script.path);
        if (!file.open(QIODevice::ReadOnly)) return;
        script.engine = std::make_unique<QJSEngine>();
        QJSEngine& engine = *script.engine;
        engine.globalObject().setProperty(QStringLiteral("workspace"), engine.newQObject(m_workspace));
        engine.globalObject().setProperty(QStringLiteral("__kwin"), engine.newQObject(new Bridge(&engine)));
        engine.evaluate(QStringLiteral("function callDBus(service, path, iface, method) {"
                                       "  __kwin.callDBus(service, path, iface, method,"
                                       "                  Array.prototype.slice.call(arguments, 4)); }"));
        const QJSValue result = engine.evaluate(QString::fromUtf8(file.readAll()), script.path);
        if (result.isError()) std::fprintf(stderr, "fake kwin: %s\n", result.toString().toUtf8().constData());
    }

    QObject* m_workspace;
    std::map<int, Script> m_scripts;
    int m_next = 0;
};

class Test : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.FakeTest")
public:
    Test(QObject* workspace, Scripting& scripting) : m_workspace(workspace), m_scripting(scripting) {}

public slots:
    Q_SCRIPTABLE void Activate(const QString& desktopFileName, const QString& resourceClass, int pid) {
        QObject* window;
        if (plasma5) {
            auto* client = new Client(m_workspace);
            client->desktopFileName = desktopFileName;
            client->resourceClass = resourceClass.toUtf8();
            client->pid = pid;
            window = client;
        } else {
            auto* w = new Window(m_workspace);
            w->desktopFileName = desktopFileName;
            w->resourceClass = resourceClass;
            w->pid = pid;
            window = w;
        }
        setActive(window);
    }
    Q_SCRIPTABLE void Deactivate() { setActive(nullptr); }
    Q_SCRIPTABLE int RunningScripts() { return m_scripting.running(); }

private:
    void setActive(QObject* window) {
        if (plasma5) {
            auto* workspace = static_cast<Workspace5*>(m_workspace);
            workspace->active = window;
            emit workspace->clientActivated(window);
        } else {
            auto* workspace = static_cast<Workspace6*>(m_workspace);
            workspace->active = window;
            emit workspace->windowActivated(window);
        }
    }

    QObject* m_workspace;
    Scripting& m_scripting;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plasma5 = app.arguments().contains(QStringLiteral("--plasma5"));
    std::unique_ptr<QObject> workspace;
    if (plasma5)
        workspace = std::make_unique<Workspace5>();
    else
        workspace = std::make_unique<Workspace6>();
    Scripting scripting(workspace.get());
    Test test(workspace.get(), scripting);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Scripting"), &scripting,
                            QDBusConnection::ExportScriptableSlots) ||
        !bus.registerObject(QStringLiteral("/Test"), &test, QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(QStringLiteral("org.kde.KWin")))
        return 1;
    return app.exec();
}

#include "fake_kwin.moc"
