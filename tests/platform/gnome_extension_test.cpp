// The GNOME Shell extension as the build lays it out and as the program installs it: both forms
// made from the one source, each form's metadata, that every script parses in its module system,
// the form laid out for each Shell version, turning it on (python-dbusmock standing in for the
// Shell's extension service, GSettings in a key file of the test's own for the Shell's list), and
// the offer that follows the Shell's state. No real GNOME Shell loads it here.

// GIO's headers before Qt's: Qt's keywords break them.
#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "platform/dbus/gnome_extension.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

const std::string source = KEYGLIDE_RESOURCES "/gnome-shell/keyglide@keyglide.app";
const std::string forms = KEYGLIDE_GNOME_FORMS;
const char* const scripts[] = {"extension.js", "bridge.js"};
const char* const files[] = {"metadata.json", "extension.js", "bridge.js", "feather-symbolic.svg"};

std::string built(const char* form) {
    return forms + "/" + form + "/keyglide@keyglide.app";
}

QJsonObject metadata(const std::string& folder) {
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(testsupport::readFile(folder + "/metadata.json")))
        .object();
}

std::string list(const QJsonObject& meta, const char* key) {
    QStringList values;
    for (const QJsonValue& v : meta.value(QLatin1String(key)).toArray()) values << v.toString();
    return values.join(QLatin1Char(' ')).toStdString();
}

// node parses a file named .mjs as a module and one named .cjs as a script, whatever it holds.
bool parses(const std::string& file, bool module, const testsupport::TempDir& temp) {
    const std::string copy = temp.file(module ? "check.mjs" : "check.cjs");
    testsupport::writeFile(copy, testsupport::readFile(file));
    return testsupport::run({"node", "--check", copy}) == 0;
}

// The build's step for one form, run on `from`.
int makeForm(const std::string& from, const char* form, const std::string& output) {
    return testsupport::run({"cmake", "-DSOURCE=" + from, std::string("-DFORM=") + form,
                             "-DICON=" KEYGLIDE_RESOURCES "/feather.svg", "-DOUTPUT=" + output, "-P",
                             KEYGLIDE_RESOURCES "/gnome-shell/make_form.cmake"});
}

TEST(GnomeExtension, EachFormIsAFolderItsShellsLoad) {
    ASSERT_TRUE(testsupport::haveProgram("node")) << "scripts/deps installs it";
    struct Row {
        const char* form;
        const char* shells;
        bool module;
        const char* marker; // what only that form's extension.js has
    };
    const Row rows[] = {{"legacy", "43 44", false, "function init(extension)"},
                        {"esm", "45 46 47", true, "export default class"}};
    testsupport::TempDir temp;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form);
        const std::string folder = built(row.form);
        for (const char* file : files)
            EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/" + file))) << file;
        const QJsonObject meta = metadata(folder);
        EXPECT_EQ(meta.value(QStringLiteral("uuid")).toString().toStdString(), gnomeExtensionUuid)
            << "the folder it is installed in bears this name";
        EXPECT_FALSE(meta.value(QStringLiteral("name")).toString().isEmpty());
        EXPECT_FALSE(meta.value(QStringLiteral("description")).toString().isEmpty());
        EXPECT_EQ(list(meta, "shell-version"), row.shells);
        // Kept on the lock screen, so that it can say the screen is locked.
        EXPECT_EQ(list(meta, "session-modes"), "user unlock-dialog");
        for (const char* script : scripts) {
            SCOPED_TRACE(script);
            EXPECT_TRUE(parses(folder + "/" + script, row.module, temp));
            // The older Shells cannot load modules at all.
            if (row.module) {
                EXPECT_FALSE(parses(folder + "/" + script, false, temp));
            }
        }
        EXPECT_NE(testsupport::readFile(folder + "/extension.js").find(row.marker), std::string::npos);
        EXPECT_EQ(testsupport::readFile(folder + "/feather-symbolic.svg"),
                  testsupport::readFile(KEYGLIDE_RESOURCES "/feather.svg"));
    }
    // The module form is the source as written.
    for (const char* script : scripts)
        EXPECT_EQ(testsupport::readFile(built("esm") + "/" + script),
                  testsupport::readFile(source + "/" + script));
    EXPECT_EQ(list(metadata(source), "shell-version"), "43 44 45 46 47");
    EXPECT_TRUE(parses(KEYGLIDE_RESOURCES "/kwin/focus.js", false, temp)) << "the KWin script";
}

TEST(GnomeExtension, TheBuildRefusesALineItHasNoOlderFormFor) {
    struct Row {
        const char* name;
        const char* added; // to the source's extension.js
        bool made;
    };
    const Row rows[] = {
        {"the source as it is", "", true},
        {"an exported function", "\nexport function helper() {}\n", false},
        {"a library under another name", "\nimport Meta2 from 'gi://Meta';\n", false},
        {"a module from elsewhere", "\nimport {x} from 'resource:///org/other/x.js';\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir temp;
        const std::string copy = temp.file("keyglide@keyglide.app");
        QDir().mkpath(QString::fromStdString(copy));
        for (const char* file : {"metadata.json", "extension.js", "bridge.js"})
            testsupport::writeFile(copy + "/" + file, testsupport::readFile(source + "/" + file));
        testsupport::writeFile(copy + "/extension.js",
                               testsupport::readFile(copy + "/extension.js") + row.added);
        EXPECT_EQ(makeForm(copy, "legacy", temp.file("out")) == 0, row.made);
        EXPECT_EQ(makeForm(copy, "esm", temp.file("out")), 0) << "modules are written as they are";
    }
}

TEST(GnomeExtension, LaysOutTheFormOfEachShell) {
    testsupport::application();
    struct Row {
        int shell;
        const char* form; // null: refused
    };
    const Row rows[] = {{42, nullptr}, {43, "legacy"}, {44, "legacy"}, {45, "esm"},
                        {46, "esm"},   {47, "esm"},    {48, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shell);
        testsupport::TempDir home;
        const std::string target = home.file("extensions/keyglide@keyglide.app");
        ASSERT_EQ(
            installGnomeExtension(row.shell, QString::fromStdString(target), QString::fromStdString(forms)),
            row.form != nullptr);
        if (!row.form) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(target + "/metadata.json")))
                << "a Shell the extension does not name gets nothing it would not load";
            continue;
        }
        EXPECT_EQ(gnomeExtensionFormName(gnomeExtensionForm(row.shell)).toStdString(), row.form);
        // Everything at the root, as the Shell looks for it.
        QStringList entries =
            QDir(QString::fromStdString(target)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        entries.sort();
        EXPECT_EQ(entries.join(QLatin1Char(' ')).toStdString(),
                  "bridge.js extension.js feather-symbolic.svg metadata.json");
        for (const char* file : files)
            EXPECT_EQ(testsupport::readFile(target + "/" + file),
                      testsupport::readFile(built(row.form) + "/" + file))
                << file;
        // Laid out again over the other form, as after the Shell was upgraded.
        const int other = row.shell < 45 ? 46 : 43;
        ASSERT_TRUE(
            installGnomeExtension(other, QString::fromStdString(target), QString::fromStdString(forms)));
        ASSERT_TRUE(
            installGnomeExtension(row.shell, QString::fromStdString(target), QString::fromStdString(forms)));
        EXPECT_EQ(testsupport::readFile(target + "/extension.js"),
                  testsupport::readFile(built(row.form) + "/extension.js"));
    }
    testsupport::TempDir home;
    EXPECT_FALSE(
        installGnomeExtension(46, QString::fromStdString(home.file("x")), QStringLiteral("/nonexistent")));
}

TEST(GnomeExtension, TheOfferFollowsTheShellsState) {
    using S = GnomeExtensionState;
    using A = GnomeExtensionSetup;
    struct Row {
        const char* name;
        S state;
        std::optional<A> added;
        TopBarOffer offer;
    };
    const Row rows[] = {
        {"not GNOME", S::unavailable, std::nullopt, TopBarOffer::none},
        {"running", S::enabled, std::nullopt, TopBarOffer::none},
        {"running after adding it", S::enabled, A::running, TopBarOffer::none},
        {"missing", S::notInstalled, std::nullopt, TopBarOffer::add},
        {"off", S::disabled, std::nullopt, TopBarOffer::add},
        {"failed in the Shell", S::failed, std::nullopt, TopBarOffer::add},
        {"laid out before this Shell started", S::installed, std::nullopt, TopBarOffer::nextLogin},
        {"laid out over a failed one", S::failed, A::nextLogin, TopBarOffer::nextLogin},
        {"adding it failed", S::notInstalled, A::failed, TopBarOffer::failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(topBarOffer(row.state, row.added), row.offer);
    }
}

// GNOME Shell's own settings: the schema's two lists in a schema folder and a key file of the
// test's own, set before GIO first looks (it reads them once per process).
class ShellSettings {
public:
    static ShellSettings& get() {
        static ShellSettings settings;
        return settings;
    }
    std::vector<std::string> read(const char* key) {
        GSettings* settings = g_settings_new("org.gnome.shell");
        gchar** values = g_settings_get_strv(settings, key);
        std::vector<std::string> list;
        for (gchar** at = values; at && *at; ++at) list.emplace_back(*at);
        g_strfreev(values);
        g_object_unref(settings);
        return list;
    }
    void write(const char* key, const std::vector<std::string>& list) {
        GSettings* settings = g_settings_new("org.gnome.shell");
        std::vector<const gchar*> values;
        for (const std::string& value : list) values.push_back(value.c_str());
        values.push_back(nullptr);
        g_settings_set_strv(settings, key, values.data());
        g_settings_sync();
        g_object_unref(settings);
    }
    std::string stored() const {
        return testsupport::readFile(m_dir.file("config/glib-2.0/settings/keyfile"));
    }

private:
    ShellSettings() {
        const std::string schemas = m_dir.file("schemas");
        QDir().mkpath(QString::fromStdString(schemas));
        testsupport::writeFile(schemas + "/org.gnome.shell.gschema.xml", R"(<schemalist>
  <schema id="org.gnome.shell" path="/org/gnome/shell/">
    <key name="enabled-extensions" type="as"><default>[]</default></key>
    <key name="disabled-extensions" type="as"><default>[]</default></key>
  </schema>
</schemalist>)");
        EXPECT_EQ(testsupport::run({"glib-compile-schemas", schemas}), 0);
        setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", m_dir.file("config").c_str(), 1);
    }
    testsupport::TempDir m_dir;
};

class GnomeShellService : public ::testing::Test {
protected:
    void SetUp() override {
        ShellSettings::get();
        testsupport::application();
        bus = testsupport::connectTo(daemon);
        ASSERT_TRUE(bus.isConnected());
    }
    // A Shell whose extension service answers GetExtensionInfo with `info` (a Python expression)
    // until EnableExtension was called, then with `enabledInfo`; EnableExtension answers `enables`.
    void startShell(const QString& info, const QString& version = QStringLiteral("46.2"),
                    const QString& enabledInfo = {}, bool enables = false) {
        shell =
            testsupport::startDbusMock(bus, QStringLiteral("org.gnome.Shell"),
                                       {"org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions"},
                                       {"DBUS_SESSION_BUS_ADDRESS=" + daemon.address()});
        ASSERT_TRUE(shell);
        const QString after = enabledInfo.isEmpty() ? info : enabledInfo;
        QDBusMessage add = mock("AddMethod");
        add << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("GetExtensionInfo")
            << QStringLiteral("s") << QStringLiteral("a{sv}")
            << QStringLiteral("ret = (%1) if getattr(self, 'on', False) else (%2)").arg(after, info);
        ASSERT_EQ(bus.call(add).type(), QDBusMessage::ReplyMessage);
        QDBusMessage enable = mock("AddMethod");
        enable << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("EnableExtension")
               << QStringLiteral("s") << QStringLiteral("b")
               << QStringLiteral("self.on = %1\nret = %1").arg(enables ? "True" : "False");
        ASSERT_EQ(bus.call(enable).type(), QDBusMessage::ReplyMessage);
        if (version.isEmpty()) return;
        QDBusMessage property = mock("AddProperty");
        property << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion")
                 << QVariant::fromValue(QDBusVariant(version));
        QDBusMessage reply = bus.call(property);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void stopShell() {
        shell.reset();
        ASSERT_TRUE(
            waitFor([&] { return !testsupport::registered(bus, QStringLiteral("org.gnome.Shell")); }));
    }
    static QDBusMessage mock(const char* method) {
        return testsupport::mockCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                     method);
    }

    testsupport::DbusDaemon daemon;
    QDBusConnection bus{QString()};
    std::unique_ptr<testsupport::Process> shell;
};

const QString unknown = QStringLiteral("dbus.Dictionary({}, signature='sv')");

TEST_F(GnomeShellService, StateAsTheShellReportsIt) {
    EXPECT_EQ(gnomeExtensionState(bus), GnomeExtensionState::unavailable) << "no Shell";
    EXPECT_FALSE(gnomeShellMajorVersion(bus));
    struct Row {
        const char* name;
        const char* info;
        GnomeExtensionState expected;
    };
    const Row rows[] = {
        {"enabled", "{'state': dbus.Double(1.0), 'error': ''}", GnomeExtensionState::enabled},
        {"disabled", "{'state': dbus.Double(2.0)}", GnomeExtensionState::disabled},
        {"initialized, never enabled", "{'state': dbus.Double(6.0)}", GnomeExtensionState::disabled},
        {"failed", "{'state': dbus.Double(3.0), 'error': 'boom'}", GnomeExtensionState::failed},
        {"out of date", "{'state': dbus.Double(4.0)}", GnomeExtensionState::failed},
    };
    testsupport::TempDir folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startShell(QString::fromLatin1(row.info));
        EXPECT_EQ(gnomeExtensionState(bus, QString::fromStdString(folder.path())), row.expected);
        stopShell();
    }
}

TEST_F(GnomeShellService, AddingItLaysItOutAndTurnsItOn) {
    const QString on = QStringLiteral("{'state': dbus.Double(1.0)}");
    struct Row {
        const char* name;
        const char* version; // empty: the Shell does not say
        QString before, after;
        bool enables; // the Shell's EnableExtension takes it
        GnomeExtensionSetup result;
        const char* form; // laid out in the user's folder; null: nothing laid out
        bool listed;      // added to the Shell's list by this program
    };
    const Row rows[] = {
        {"new to a Shell 43: on at the next login",
         "43.9",
         unknown,
         {},
         false,
         GnomeExtensionSetup::nextLogin,
         "legacy",
         true},
        {"new to a Shell 46", "46.2", unknown, {}, false, GnomeExtensionSetup::nextLogin, "esm", true},
        {"off in the Shell: turned on at once", "46.2", QStringLiteral("{'state': dbus.Double(2.0)}"), on,
         true, GnomeExtensionSetup::running, nullptr, false},
        {"failed in the Shell: laid out anew, on at the next login",
         "45.1",
         QStringLiteral("{'state': dbus.Double(3.0), 'error': 'Missing extension.js'}"),
         {},
         true,
         GnomeExtensionSetup::nextLogin,
         "esm",
         false},
        {"running already", "46.2", on, {}, false, GnomeExtensionSetup::running, nullptr, false},
        {"a Shell that does not say its version",
         "",
         unknown,
         {},
         false,
         GnomeExtensionSetup::failed,
         nullptr,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir data;
        testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path());
        ShellSettings::get().write("enabled-extensions", {"other@example.org"});
        ShellSettings::get().write("disabled-extensions", {"keyglide@keyglide.app", "off@example.org"});
        startShell(row.before, QString::fromLatin1(row.version), row.after, row.enables);

        EXPECT_EQ(addGnomeExtension(bus), row.result);
        const std::string folder = gnomeExtensionFolder().toStdString();
        EXPECT_EQ(folder, data.path() + "/gnome-shell/extensions/keyglide@keyglide.app");
        if (row.form) {
            for (const char* file : files)
                EXPECT_EQ(testsupport::readFile(folder + "/" + file),
                          testsupport::readFile(built(row.form) + "/" + file))
                    << file;
        } else {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(folder)));
        }
        using List = std::vector<std::string>;
        if (row.listed) {
            EXPECT_EQ(ShellSettings::get().read("enabled-extensions"),
                      (List{"other@example.org", "keyglide@keyglide.app"}));
            EXPECT_EQ(ShellSettings::get().read("disabled-extensions"), List{"off@example.org"});
            EXPECT_NE(ShellSettings::get().stored().find(
                          "enabled-extensions=['other@example.org', 'keyglide@keyglide.app']"),
                      std::string::npos)
                << "written where the Shell reads it: " << ShellSettings::get().stored();
        } else {
            EXPECT_EQ(ShellSettings::get().read("enabled-extensions"), List{"other@example.org"});
        }
        stopShell();
    }
}

TEST_F(GnomeShellService, TheOfferFollowsTheShell) {
    testsupport::TempDir data;
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path());
    GnomeTopBar absent(bus);
    EXPECT_EQ(absent.offer(), TopBarOffer::none) << "not GNOME";

    startShell(unknown, QStringLiteral("43.9"));
    GnomeTopBar topBar(bus, true);
    EXPECT_EQ(topBar.state(), GnomeExtensionState::notInstalled);
    EXPECT_EQ(topBar.offer(), TopBarOffer::add);
    QSignalSpy changed(&topBar, &GnomeTopBar::changed);
    topBar.add();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(topBar.state(), GnomeExtensionState::installed);
    EXPECT_EQ(topBar.offer(), TopBarOffer::nextLogin);

    // The next Shell read it and runs it; it says so on the bus.
    stopShell();
    ASSERT_TRUE(waitFor([&] { return topBar.offer() == TopBarOffer::none; }));
    startShell(QStringLiteral("{'state': dbus.Double(2.0)}"), QStringLiteral("43.9"));
    ASSERT_TRUE(waitFor([&] { return topBar.offer() == TopBarOffer::add; })) << "off in the new Shell";
    QDBusMessage on = mock("EmitSignal");
    // The user turned it on elsewhere (the Extensions app): the Shell tells.
    QDBusMessage set = mock("AddMethod");
    set << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("GetExtensionInfo")
        << QStringLiteral("s") << QStringLiteral("a{sv}")
        << QStringLiteral("ret = {'state': dbus.Double(1.0)}");
    ASSERT_EQ(bus.call(set).type(), QDBusMessage::ReplyMessage);
    on << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("ExtensionStateChanged")
       << QStringLiteral("sa{sv}")
       << QVariantList{QString::fromLatin1(gnomeExtensionUuid),
                       QVariant::fromValue(QVariantMap{{QStringLiteral("state"), 1.0}})};
    ASSERT_EQ(bus.call(on).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitFor([&] { return topBar.offer() == TopBarOffer::none; }));
}

} // namespace
