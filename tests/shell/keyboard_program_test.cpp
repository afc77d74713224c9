// The built program as a person reaches it with the keyboard and a screen reader, under a private X
// server, session bus, accessibility bus and home, with a tray: on every page of the main window,
// in the share sheet and in the popover, Tab goes round the controls in the order they stand on
// the screen, every stop has a name, and a control with a label is named by it.

#include "program_fixture.h"

#include "history/calendar.h"
#include "shell/stored_page.h"
#include "ui/dates.h"
#include "ui/texts.h"

#include <QDateTime>
#include <QFile>

#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>

using testsupport::Program;
using testsupport::run;
using testsupport::waitFor;
using namespace keyglide;

namespace {

// A focus stop or an object of the tree, as `atspi_tree.py` tells it.
struct Stop {
    QString role, name;
    QRect box;
    QStringList labels;
    bool focusable = false;
    QString window;
    bool focused = false, checked = false, enabled = true;
    QString text() const { return role + QLatin1Char(':') + name; }
};

QList<Stop> stops(const QJsonArray& array) {
    QList<Stop> out;
    for (const QJsonValue& v : array) {
        const QJsonArray box = v[QStringLiteral("box")].toArray();
        Stop s{v[QStringLiteral("role")].toString(),
               v[QStringLiteral("name")].toString(),
               box.size() == 4 ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt())
                               : QRect(),
               {},
               v[QStringLiteral("focusable")].toBool(),
               v[QStringLiteral("window")].toString(),
               v[QStringLiteral("focused")].toBool(),
               v[QStringLiteral("checked")].toBool(),
               v[QStringLiteral("enabled")].toBool(true)};
        for (const QJsonValue& label : v[QStringLiteral("labels")].toArray()) s.labels << label.toString();
        out << s;
    }
    return out;
}

QString joined(const QList<Stop>& list, bool boxes = false) {
    QStringList texts;
    for (const Stop& s : list)
        texts << (boxes ? s.text() + QStringLiteral(" (%1,%2 %3×%4)")
                                         .arg(s.box.x())
                                         .arg(s.box.y())
                                         .arg(s.box.width())
                                         .arg(s.box.height())
                        : s.text());
    return texts.join(QStringLiteral(" | "));
}

// Reading order on the screen: the sidebar's column before the page's, then top to bottom, and left
// to right within a row.
bool readsBefore(const Stop& a, const Stop& b, int sidebarRight) {
    const bool aSide = a.box.right() <= sidebarRight, bSide = b.box.right() <= sidebarRight;
    if (aSide != bSide) return aSide;
    if (std::abs(a.box.center().y() - b.box.center().y()) < 12) return a.box.left() < b.box.left();
    return a.box.top() < b.box.top();
}

class KeyboardProgram : public Program {
protected:
    KeyboardProgram() {
        // A private accessibility bus beside the session bus, as a desktop session has one.
        m_launcher = std::make_unique<testsupport::Process>(
            std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
            environment());
        m_tray = std::make_unique<testsupport::Process>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24"},
            std::vector<std::string>{"DISPLAY=" + xvfb.display()});
    }

    void SetUp() override {
        ASSERT_TRUE(testsupport::haveProgram("trayer")) << "scripts/deps installs it";
        ASSERT_TRUE(waitFor([&] {
            return run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"},
                       nullptr, environment()) == 0;
        }));
        ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--classname", "trayer"}); }));
    }

    // openbox frames, places and focuses the windows from now on, as on a desktop: a dialog that
    // closes gives the focus back to the window it belongs to.
    void manageWindows() {
        const std::vector<std::string> env{"DISPLAY=" + xvfb.display(), "HOME=" + config.path(),
                                           "XDG_CONFIG_HOME=" + config.path()};
        m_windowManager =
            std::make_unique<testsupport::Process>(std::vector<std::string>{"openbox", "--sm-disable"}, env);
        ASSERT_TRUE(waitFor([&] {
            std::string out;
            run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out, env);
            return out.find("window id") != std::string::npos;
        })) << "openbox did not start";
    }

    // The X window of the program's that is as wide as the main window, or as small as a tray icon.
    std::string window(bool main) {
        std::string out;
        run({"xdotool", "search", "--onlyvisible", "--classname", "keyglide"}, &out,
            {"DISPLAY=" + xvfb.display()});
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string id = out.substr(at, end - at);
            std::string geometry;
            run({"xdotool", "getwindowgeometry", "--shell", id}, &geometry, {"DISPLAY=" + xvfb.display()});
            const size_t w = geometry.find("WIDTH=");
            if (w != std::string::npos && (std::stoi(geometry.substr(w + 6)) >= 400) == main) return id;
        }
        return {};
    }
    // Gives the main window the focus, as a window manager does when it is clicked.
    bool focusProgram() {
        const std::string id = window(true);
        if (id.empty()) return false;
        // A window manager is asked, as a pager asks it; it keeps the order in which windows had
        // the focus, and gives it back by that order when a dialog closes.
        if (m_windowManager) return xdotool({"windowactivate", "--sync", id});
        desktop.activate(static_cast<xcb_window_t>(std::stoul(id)));
        desktop.sync();
        return xdotool({"windowfocus", "--sync", id});
    }

    std::unique_ptr<testsupport::Process> start(const std::string& argument, const QString& shown) {
        std::vector<std::string> env = environment();
        env.push_back("QT_ACCESSIBILITY=1");
        env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        auto program =
            std::make_unique<testsupport::Process>(std::vector<std::string>{KEYGLIDE_BINARY, argument}, env);
        EXPECT_TRUE(waitFor(
            [&] {
                if (!windowShown()) return false;
                const QList<Stop> tree = stops(atspi({}));
                return std::any_of(tree.begin(), tree.end(), [&](const Stop& s) { return s.name == shown; });
            },
            20000));
        EXPECT_TRUE(focusProgram());
        return program;
    }
    void stop(std::unique_ptr<testsupport::Process>& program) {
        ::kill(program->pid(), SIGTERM);
        EXPECT_EQ(program->wait(15000), 0);
    }

    // Tabs to the control and presses it, without a pointer.
    bool press(const QString& name) {
        std::string out;
        run({"/usr/bin/python3", KEYGLIDE_SOURCE_DIR "/tests/shell/atspi_tree.py", "keyglide", "press",
             name.toStdString()},
            &out, environment());
        return out.find("true") != std::string::npos;
    }

    // Tabs to the control and leaves the focus there.
    bool reach(const QString& name) {
        std::string out;
        run({"/usr/bin/python3", KEYGLIDE_SOURCE_DIR "/tests/shell/atspi_tree.py", "keyglide", "reach",
             name.toStdString()},
            &out, environment());
        return out.find("true") != std::string::npos;
    }
    // Presses keys as a person does (xdotool's names: "Escape", "Return", "ctrl+a").
    bool key(const char* keys) { return xdotool({"key", "--clearmodifiers", keys}); }

    // The first object of the tree that `match` takes, once there is one.
    std::optional<Stop> await(const std::function<bool(const Stop&)>& match, int ms = 10000) {
        std::optional<Stop> found;
        waitFor(
            [&] {
                for (const Stop& s : stops(atspi({})))
                    if (match(s)) return (found = s).has_value();
                return false;
            },
            ms);
        return found;
    }
    // Whether the tree comes to hold no object that `match` takes.
    bool awaitGone(const std::function<bool(const Stop&)>& match) {
        return waitFor([&] {
            const QList<Stop> tree = stops(atspi({}));
            return !tree.isEmpty() && std::none_of(tree.begin(), tree.end(), match);
        });
    }
    static std::function<bool(const Stop&)> named(const QString& name) {
        return [name](const Stop& s) { return s.name == name; };
    }

    QJsonArray atspi(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"/usr/bin/python3", KEYGLIDE_SOURCE_DIR "/tests/shell/atspi_tree.py",
                                         "keyglide"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string out;
        run(command, &out, environment());
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    }

    // Goes round the Tab chain of what has the focus, once `ready` is in the tree, and checks it: every
    // stop has a name, and the stops follow the screen; every control of the tree has a name, the
    // text of its label where it has one.
    void goRound(const char* where, const QString& ready) {
        SCOPED_TRACE(where);
        QList<Stop> tree;
        ASSERT_TRUE(waitFor([&] {
            tree = stops(atspi({}));
            return std::any_of(tree.begin(), tree.end(), [&](const Stop& s) { return s.name == ready; });
        })) << ready.toStdString()
            << " is in the tree";
        for (const Stop& s : tree) {
            if (!s.focusable || s.role == QLatin1String("frame")) continue;
            SCOPED_TRACE(s.text().toStdString());
            EXPECT_FALSE(s.name.trimmed().isEmpty()) << "a control without a name";
            for (const QString& label : s.labels) EXPECT_EQ(s.name, label) << "named by its label";
        }

        QList<Stop> round = stops(atspi({"tabs", "60"}));
        ASSERT_LT(round.size(), 60) << "Tab comes round: " << joined(round).toStdString();
        // A date's fields are stops of their own (Tab goes from its year to its month and day, as
        // Qt's date boxes do): one control.
        round.erase(
            std::unique(round.begin(), round.end(),
                        [](const Stop& a, const Stop& b) { return a.text() == b.text() && a.box == b.box; }),
            round.end());
        // Where each stop stands once the round is done: a page that scrolls to the control with the
        // focus moves the others, and one look at the screen compares them all.
        const QList<Stop> after = stops(atspi({}));
        for (Stop& stop : round) {
            QList<Stop> same;
            for (const Stop& s : after)
                if (s.text() == stop.text() && s.window == stop.window) same << s;
            if (same.size() == 1) stop.box = same.front().box;
        }
        // The sidebar of the window that Tab goes round, where it has one.
        int sidebarRight = -1;
        for (const Stop& s : after)
            if (!round.isEmpty() && s.window == round.front().window &&
                s.role == QLatin1String("check box") && s.name == localized("overview"))
                sidebarRight = s.box.right();
        ASSERT_GE(round.size(), 2) << joined(round).toStdString();
        const std::string seen = joined(round).toStdString();
        for (const Stop& s : round) {
            EXPECT_NE(s.role, QLatin1String("none")) << "a stop that a screen reader does not see: " << seen;
            EXPECT_FALSE(s.name.trimmed().isEmpty())
                << "an unnamed stop " << s.role.toStdString() << ": " << seen;
        }
        // The round begins where a person reads first.
        const auto first = std::min_element(round.begin(), round.end(), [&](const Stop& a, const Stop& b) {
            return readsBefore(a, b, sidebarRight);
        });
        std::rotate(round.begin(), first, round.end());
        for (qsizetype i = 1; i < round.size(); ++i)
            EXPECT_TRUE(readsBefore(round[i - 1], round[i], sidebarRight))
                << round[i - 1].text().toStdString() << " → " << round[i].text().toStdString()
                << " against the screen: " << joined(round, true).toStdString();
        m_rounds << QString::fromLatin1(where) + QStringLiteral(": ") + joined(round);
    }

    // The program and the test speak `language`.
    void speak(const char* language) {
        settings().setValue(settings_keys::language, QString::fromLatin1(language));
        setLanguageSettings(&settings());
    }

    // Rows of the day of `today` and of the day before in three applications, in the database
    // before the program starts: by words the editor, firefox, kitty; by speed kitty (80), firefox
    // (70), the editor (10).
    void storeRows(history::Date today) {
        glide::Rows rows;
        for (const history::Date day : {today, history::addDays(today, -1)}) {
            rows[history::bucketKey(day, "org.gnome.TextEditor")] = glide::Stats(100, 500, 600, 600000);
            rows[history::bucketKey(day, "firefox")] = glide::Stats(70, 350, 420, 60000);
            rows[history::bucketKey(day, "kitty")] = glide::Stats(40, 200, 240, 30000);
        }
        history::History store;
        store.load(std::filesystem::path(data.file("Keyglide")));
        store.save(rows);
    }
    std::vector<std::string> storedDays() {
        history::History store;
        store.load(std::filesystem::path(data.file("Keyglide")));
        return store.storedDays();
    }

    ~KeyboardProgram() override {
        // What Tab went through, for a person reading a failure.
        if (HasFailure())
            for (const QString& round : m_rounds) std::cerr << round.toStdString() << "\n";
    }

private:
    std::unique_ptr<testsupport::Process> m_launcher, m_tray, m_windowManager;
    QStringList m_rounds;
};

TEST_F(KeyboardProgram, TabGoesRoundEveryPageAsItReadsAndEveryStopHasItsName) {
    settings().setValue(settings_keys::started, false);
    auto program = start("-allowSynthetic", localized("enable"));

    // Setup, then the try-out once access is allowed.
    goRound("setup", localized("enable"));
    ASSERT_TRUE(click(localized("enable")));
    goRound("try-out", localized("start"));
    ASSERT_TRUE(click(localized("start")));
    ASSERT_TRUE(waitFor([&] { return locate(localized("overview")).size() == 2; }));

    // Words of the day: the overview has a share button.
    desktop.activate(editor);
    desktop.sync();
    xdotool({"windowfocus", "--sync", std::to_string(editor)});
    type("hello world ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 2; }, 15000));
    ASSERT_TRUE(focusProgram());

    struct Page {
        const char* entry;
        QString ready; // a control of the page once it is shown
    };
    const Page pages[] = {
        {"overview", localized("sharePNG")},
        {"activity", localized("today")},
        {"trainer", localized("beginPractice")},
        {"settings", localized("keepHistory")},
    };
    for (const Page& page : pages) {
        ASSERT_TRUE(click(localized(page.entry)));
        goRound(page.entry, page.ready);
    }

    // The share sheet, over the overview.
    ASSERT_TRUE(click(localized("overview")));
    ASSERT_TRUE(click(localized("sharePNG")));
    goRound("share sheet", localized("close"));
    xdotool({"key", "Escape"});

    // The popover, from the tray's icon.
    std::string icon;
    ASSERT_TRUE(waitFor([&] { return !(icon = window(false)).empty(); })) << "the icon is in the tray";
    std::string geometry;
    run({"xdotool", "getwindowgeometry", "--shell", icon}, &geometry, {"DISPLAY=" + xvfb.display()});
    auto value = [&](const char* key) {
        return std::stoi(geometry.substr(geometry.find(key) + std::strlen(key)));
    };
    ASSERT_TRUE(clickAt(value("X=") + value("WIDTH=") / 2, value("Y=") + value("HEIGHT=") / 2));
    goRound("popover", localized("quit"));
    stop(program);
}

TEST_F(KeyboardProgram, TabGoesRoundThePreviewAndItsSamplePagesAsTheyRead) {
    settings().setValue(settings_keys::started, false);
    auto program = start("-previewOnly", localized("explore"));
    goRound("intro", localized("explore"));
    // The preview has no testing object on the bus: the keyboard goes through it.
    ASSERT_TRUE(press(localized("explore")));
    for (const char* entry : {"overview", "activity", "trainer", "settings"}) {
        ASSERT_TRUE(press(localized(entry)));
        goRound(entry, localized("back"));
    }
    stop(program);
}

// "What is stored" in German, from the settings to its confirmations and its export, without a
// pointer: Tab goes round it as it reads, each confirmation names what goes, Return and Escape
// answer it with the harmless choice, and Escape closes the window.
TEST_F(KeyboardProgram, TheStoredWindowAndItsConfirmationsGoByTheKeyboardInTheInterfaceLanguage) {
    manageWindows();
    speak("de");
    settings().setValue(settings_keys::apps, true);
    const history::Date today = history::atHour(std::chrono::system_clock::now(), 12);
    const history::Date yesterday = history::addDays(today, -1);
    storeRows(today);
    auto program = start("-allowSynthetic", localized("overview"));
    ASSERT_TRUE(press(localized("settings")));
    // Return opens it as Space does.
    ASSERT_TRUE(reach(localized("storedOpen")));
    ASSERT_TRUE(key("Return"));
    auto window = [&](const Stop& s) {
        return s.role == QLatin1String("dialog") && s.name == localized("stored");
    };
    ASSERT_TRUE(await(window)) << "the window is named in German";
    goRound("stored", localized("exportCsv"));

    const QString day = dateText(today, DateForm::date);
    const QString title = localized("deleteDayTitle").arg(day);
    for (const char* answer : {"Return", "Escape"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(press(localized("deleteDay")));
        ASSERT_TRUE(await(named(title))) << title.toStdString();
        EXPECT_TRUE(await(named(deleteDayDetail(day, 3)))) << "the hours that go";
        if (*answer == 'R') goRound("confirmation", localized("deleteConfirm"));
        ASSERT_TRUE(key(answer));
        ASSERT_TRUE(awaitGone(named(title)));
    }
    EXPECT_EQ(storedDays().size(), 2u) << "nothing went";
    ASSERT_TRUE(await(window)) << "the window stays";

    ASSERT_TRUE(press(localized("deleteDay")));
    ASSERT_TRUE(await(named(title)));
    ASSERT_TRUE(press(localized("deleteConfirm")));
    EXPECT_TRUE(waitFor([&] { return storedDays() == std::vector{history::dayKey(yesterday)}; }));

    // The application chosen first is the first by name.
    const QString app = localized("deleteAppTitle").arg(QStringLiteral("firefox"));
    ASSERT_TRUE(press(localized("deleteApp")));
    ASSERT_TRUE(await(named(app))) << app.toStdString();
    EXPECT_TRUE(await(named(deleteAppDetail(QStringLiteral("firefox"), 1, 1))));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(awaitGone(named(app)));

    // A range of days: the dates take the focus once "all days" is off.
    ASSERT_TRUE(press(localized("exportAll")));
    ASSERT_TRUE(await([&](const Stop& s) { return s.name == localized("exportFrom") && s.enabled; }));
    goRound("stored, a range", localized("exportFrom"));
    const std::string file = data.file("export.csv");
    ASSERT_TRUE(press(localized("exportCsv")));
    ASSERT_TRUE(await([&](const Stop& s) {
        return s.role == QLatin1String("dialog") && s.name == localized("exportCsv");
    })) << "the save dialog";
    ASSERT_TRUE(key("ctrl+a"));
    type(file);
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(await(named(localized("exported").arg(QString::fromStdString(file)))))
        << "says where it went";
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << "the header and the three rows left";
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(history::dayKey(yesterday), 0), 0u);

    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(awaitGone(window)) << "Escape closes the window";
    stop(program);
}

// The activity page's applications in Finnish: the headings say which way they sort and turn it
// round on Space or Return, and the speed by hour follows the application chosen.
TEST_F(KeyboardProgram, TheApplicationsSortAndChooseByTheKeyboardAndSayHow) {
    manageWindows();
    speak("fi");
    settings().setValue(settings_keys::apps, true);
    storeRows(history::atHour(std::chrono::system_clock::now(), 0));
    auto program = start("-allowSynthetic", localized("overview"));
    ASSERT_TRUE(press(localized("activity")));
    const QString words = localized("appWords");
    goRound("activity, applications", localized("sortedDescending").arg(words));

    // The application names as they stand, top to bottom.
    const QStringList apps{QStringLiteral("firefox"), QStringLiteral("kitty"),
                           QStringLiteral("org.gnome.TextEditor")};
    auto order = [&] {
        QList<Stop> shown;
        for (const Stop& s : stops(atspi({})))
            if (s.role == QLatin1String("label") && apps.contains(s.name)) shown << s;
        std::sort(shown.begin(), shown.end(),
                  [](const Stop& a, const Stop& b) { return a.box.top() < b.box.top(); });
        QStringList names;
        for (const Stop& s : shown) names << s.name;
        return names;
    };
    EXPECT_EQ(order(), (QStringList{apps[2], apps[0], apps[1]})) << "most words first";

    ASSERT_TRUE(press(localized("sortedDescending").arg(words)));
    EXPECT_TRUE(await(named(localized("sortedAscending").arg(words)))) << "the same heading turns it round";
    EXPECT_TRUE(waitFor([&] {
        return order() == QStringList{apps[1], apps[0], apps[2]};
    })) << order().join(u' ').toStdString();

    const QString speed = localized("appSpeed");
    ASSERT_TRUE(reach(localized("sortBy").arg(speed)));
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(await(named(localized("sortedDescending").arg(speed))));
    EXPECT_TRUE(await(named(localized("sortBy").arg(words)))) << "the other heading no longer says it";
    EXPECT_TRUE(waitFor([&] {
        return order() == QStringList{apps[1], apps[0], apps[2]};
    })) << order().join(u' ').toStdString();

    // The editor, typed the most in, is shown first; Down chooses the next by name.
    const QString hourly = localized("appHourly");
    ASSERT_TRUE(await(named(hourly + QStringLiteral(" org.gnome.TextEditor"))));
    ASSERT_TRUE(reach(hourly));
    ASSERT_TRUE(key("Up"));
    EXPECT_TRUE(await(named(hourly + QStringLiteral(" kitty")))) << "the chart follows the choice";
    stop(program);
}

// Combining computers in Japanese: it turns on by Space, the name is typed in, the skipped files
// are read out, the folder dialog opens by Return and closes by Escape, and the dashboard's switch
// between this computer and all of them stands first in the header and goes by the arrows.
TEST_F(KeyboardProgram, CombiningComputersGoesByTheKeyboardAndTheSwitchSaysWhichIsShown) {
    manageWindows();
    speak("ja");
    testsupport::TempDir folder;
    std::ofstream(folder.file("notes.keyglide")) << "these are notes, not a file of counts";
    // The folder was chosen before; turning it on asks for none.
    settings().setValue(settings_keys::syncFolder, QString::fromStdString(folder.path()));
    auto program = start("-allowSynthetic", localized("overview"));
    ASSERT_TRUE(press(localized("settings")));
    ASSERT_TRUE(press(localized("combine")));
    ASSERT_TRUE(await([&](const Stop& s) { return s.name == localized("combine") && s.checked; }));
    const QString skipped =
        localized("syncSkipped").arg(QStringLiteral("notes.keyglide"), localized("syncDamaged"));
    EXPECT_TRUE(await(named(skipped))) << "the skipped file, for a screen reader";
    goRound("settings, combined", localized("syncName"));

    ASSERT_TRUE(reach(localized("syncName")));
    ASSERT_TRUE(key("ctrl+a"));
    type("Desk");
    ASSERT_TRUE(key("Tab"));
    EXPECT_TRUE(waitFor([&] {
        return keyglide::Settings(QString::fromStdString(config.file("Keyglide/Keyglide.conf")))
                   .value(settings_keys::syncName)
                   .toString() == QStringLiteral("Desk");
    }));

    // Another folder is asked for in a dialog that Escape closes, giving the focus back.
    ASSERT_TRUE(reach(localized("syncChoose")));
    ASSERT_TRUE(key("Return"));
    auto dialog = [&](const Stop& s) {
        return s.role == QLatin1String("dialog") && s.name == localized("syncFolder");
    };
    ASSERT_TRUE(await(dialog)) << "the folder is asked for";
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(awaitGone(dialog));
    EXPECT_TRUE(await([&](const Stop& s) { return s.name == localized("syncChoose") && s.focused; }));

    ASSERT_TRUE(press(localized("overview")));
    const QString all = localized("allComputers");
    EXPECT_TRUE(await([&](const Stop& s) { return s.name == localized("thisComputer") && s.checked; }));
    // Its two buttons are one stop, as radio buttons are: the arrows go from one to the other.
    ASSERT_TRUE(reach(localized("thisComputer")));
    ASSERT_TRUE(key("Right"));
    EXPECT_TRUE(await([&](const Stop& s) { return s.name == all && s.checked; })) << "says which is shown";
    EXPECT_TRUE(waitFor([&] {
        return keyglide::Settings(QString::fromStdString(config.file("Keyglide/Keyglide.conf")))
            .value(settings_keys::syncAll)
            .toBool();
    }));
    stop(program);
}

} // namespace
