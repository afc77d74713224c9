// The built program as a person reaches it with the keyboard and a screen reader, under a private X
// server, session bus, accessibility bus and home, with a tray: on every page of the main window,
// in the share sheet and in the popover, Tab goes round the controls in the order they stand on
// the screen, every stop has a name, and a control with a label is named by it.

#include "program_fixture.h"

#include "ui/texts.h"

#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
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
               v[QStringLiteral("focusable")].toBool()};
        for (const QJsonValue& label : v[QStringLiteral("labels")].toArray()) s.labels << label.toString();
        out << s;
    }
    return out;
}

QString joined(const QList<Stop>& list) {
    QStringList texts;
    for (const Stop& s : list) texts << s.text();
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
        int sidebarRight = -1;
        for (const Stop& s : tree) {
            if (!s.focusable || s.role == QLatin1String("frame")) continue;
            SCOPED_TRACE(s.text().toStdString());
            EXPECT_FALSE(s.name.trimmed().isEmpty()) << "a control without a name";
            for (const QString& label : s.labels) EXPECT_EQ(s.name, label) << "named by its label";
            if (s.role == QLatin1String("check box") && s.name == localized("overview"))
                sidebarRight = s.box.right();
        }

        QList<Stop> round = stops(atspi({"tabs", "60"}));
        ASSERT_GE(round.size(), 2) << joined(round).toStdString();
        ASSERT_LT(round.size(), 60) << "Tab comes round: " << joined(round).toStdString();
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
                << " against the screen: " << joined(round).toStdString();
        m_rounds << QString::fromLatin1(where) + QStringLiteral(": ") + joined(round);
    }

    ~KeyboardProgram() override {
        // What Tab went through, for a person reading a failure.
        if (HasFailure())
            for (const QString& round : m_rounds) std::cerr << round.toStdString() << "\n";
    }

private:
    std::unique_ptr<testsupport::Process> m_launcher, m_tray;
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

} // namespace
