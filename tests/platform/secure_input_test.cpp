// Secure input in layers: the known password prompts by application id, and any layer's word.

#include <filesystem>
#include <memory>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/desktop/secure_input.h"
#include "qt_support.h"
#include "support.h"
#include "testing/fakes.h"

using namespace keyglide;

TEST(SecureInputLayers, KnownPasswordPrompts) {
    struct Row {
        const char* id;
        bool prompt;
    };
    const Row rows[] = {
        {"pinentry-gtk-2", true},
        {"Pinentry-gtk-2", true},
        {"pinentry-qt", true},
        {"org.gnupg.pinentry-qt", true},
        {"gcr-prompter", true},
        {"Gcr-prompter", true},
        {"polkit-gnome-authentication-agent-1", true},
        {"org.kde.polkit-kde-authentication-agent-1", true},
        {"ssh-askpass", true},
        {"ksshaskpass", true},
        {"lightdm-gtk-greeter", true},
        // Graphical sudo and the remaining pinentry flavours.
        {"kdesu", true},
        {"org.kde.kdesu", true},
        {"lxqt-sudo", true},
        {"gksu", true},
        {"Gksudo", true},
        {"pinentry-gnome3", true},
        {"pinentry-fltk", true},
        {"pinentry-efl", true},
        // General dialogs are prompts only while they show a password field (the accessibility layer).
        {"zenity", false},
        {"org.kde.kdialog", false},
        {"yad", false},
        {"org.gnome.TextEditor", false},
        {"firefox-esr", false},
        {"", false},
        {"pinball", false},
        {"org.kde.kate", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(isPasswordPrompt(row.id), row.prompt);
    }
}

TEST(SecureInputLayers, AnyLayerMakesInputSecure) {
    FakeFocus focus;
    auto grab = std::make_unique<FakeSecureInput>();
    FakeSecureInput* grabbed = grab.get();
    LayeredSecureInput secure;
    secure.add(std::make_unique<PromptFocus>(&focus));
    secure.add(std::move(grab));
    EXPECT_FALSE(secure.active()); // nothing focused
    focus.setFrontmost("org.gnome.TextEditor", 10);
    EXPECT_FALSE(secure.active());
    focus.setFrontmost("gcr-prompter", 11);
    EXPECT_TRUE(secure.active());
    focus.setFrontmost("org.gnome.TextEditor", 10);
    grabbed->setActive(true);
    EXPECT_TRUE(secure.active());
}

namespace {

// A shell on a real pseudo-terminal, child of this process (which plays the terminal emulator),
// that sets the terminal's mode when told to.
class PtyChild {
public:
    PtyChild() {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) return;
        int commands[2], replies[2];
        if (::pipe(commands) != 0 || ::pipe(replies) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            ::dup2(slave, STDIN_FILENO);
            // Only its own ends, so that it sees the end of the commands when the test goes.
            ::close(commands[1]);
            ::close(replies[0]);
            ::close(m_master);
            for (char command; ::read(commands[0], &command, 1) == 1;) {
                termios mode{};
                ::tcgetattr(STDIN_FILENO, &mode);
                if (command == 'p') mode.c_lflag = (mode.c_lflag & ~tcflag_t(ECHO)) | ICANON; // getpass
                if (command == 'r') mode.c_lflag &= ~tcflag_t(ECHO | ICANON);                 // readline, vim
                if (command == 'e') mode.c_lflag |= ECHO | ICANON;
                ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
                (void)!::write(replies[1], &command, 1);
            }
            _exit(0);
        }
        ::close(slave);
        ::close(commands[0]);
        ::close(replies[1]);
        m_commands = commands[1];
        m_replies = replies[0];
    }
    ~PtyChild() {
        ::close(m_commands);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        ::close(m_replies);
        ::close(m_master);
    }
    bool started() const { return m_pid > 0; }
    void set(char mode) {
        char done = 0;
        ASSERT_EQ(::write(m_commands, &mode, 1), 1);
        ASSERT_EQ(::read(m_replies, &done, 1), 1);
    }

private:
    int m_master = -1;
    int m_commands = -1;
    int m_replies = -1;
    pid_t m_pid = -1;
};

} // namespace

TEST(SecureInputLayers, ATerminalReadingAPasswordIsSecureInput) {
    PtyChild shell;
    ASSERT_TRUE(shell.started());
    FakeFocus focus;
    TerminalPasswordEcho terminal(&focus, std::chrono::milliseconds(0));
    struct Row {
        const char* name;
        char mode;
        bool secure;
    };
    const Row rows[] = {
        {"typing a command, echo on", 'e', false},
        {"sudo asks for the password: echo off, whole lines", 'p', true},
        {"a shell's line editor or an editor: echo off, key by key", 'r', false},
        {"back to echo", 'e', false},
    };
    focus.setFrontmost("foot", ::getpid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell.set(row.mode);
        EXPECT_EQ(terminal.active(), row.secure);
    }
    shell.set('p');
    focus.setFrontmost("org.gnome.TextEditor", 1);
    EXPECT_FALSE(terminal.active()) << "another application in front";
    focus.setFrontmost("foot", ::getpid());
    EXPECT_TRUE(terminal.active());
    focus.setFrontmost(std::nullopt);
    EXPECT_FALSE(terminal.active()) << "nothing in front";
}

TEST(SecureInputLayers, AWaylandScreenLockerIsSecureInput) {
    testsupport::application();
    ScreenLockerRunning locker(std::chrono::milliseconds(20));
    testsupport::TempDir dir;
    const std::string swaylock = dir.file("swaylock");
    std::filesystem::copy_file("/bin/sleep", swaylock);
    std::filesystem::permissions(swaylock, std::filesystem::perms::owner_all);
    const bool before = locker.active();
    {
        testsupport::Process running({swaylock, "30"});
        EXPECT_TRUE(testsupport::waitFor([&] { return locker.active(); }, 5000));
    }
    EXPECT_FALSE(before);
    EXPECT_TRUE(testsupport::waitFor([&] { return !locker.active(); }, 5000));
}
