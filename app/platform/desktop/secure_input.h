#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTimer>

#include "platform/platform.h"

namespace keyglide {

// Applications that exist to read a password: pinentry, keyring and polkit prompts, askpass
// helpers, graphical sudo and greeters. Compares desktop-file ids and window classes, ignoring
// case. General dialogs that scripts use as askpass helpers (zenity, kdialog, yad) are not among
// them: they are prompts only while they show a password field, which the accessibility layer sees.
bool isPasswordPrompt(const std::string& applicationId);

// Secure input while the focused application is a known password prompt.
class PromptFocus : public SecureInput {
public:
    explicit PromptFocus(FocusProbe* focus) : m_focus(focus) {}
    bool active() override;

private:
    FocusProbe* m_focus;
    std::optional<std::string> m_id; // the application last asked about
    bool m_prompt = false;           // and whether it is a prompt
};

// A password typed in a terminal (sudo, su, ssh, gpg on a tty): secure input while a terminal
// of the focused application (the pseudo-terminals its child processes read) has echo off in
// canonical mode, as password prompts set it. Shells, editors and pagers turn echo off too, but
// read keys one by one (not canonical): they still count. Every terminal of the application is
// looked at, since which tab has the focus cannot be told; the answer is kept for `recheck`.
class TerminalPasswordEcho : public SecureInput {
public:
    explicit TerminalPasswordEcho(FocusProbe* focus,
                                  std::chrono::milliseconds recheck = std::chrono::milliseconds(250))
        : m_focus(focus), m_recheck(recheck) {}
    bool active() override;

private:
    FocusProbe* m_focus;
    std::chrono::milliseconds m_recheck;
    int64_t m_pid = 0;
    bool m_active = false;
    std::optional<std::chrono::steady_clock::time_point> m_checked;
};

// The screen lockers of wlroots desktops (swaylock, hyprlock, gtklock, waylock) are no windows that
// take the focus and tell logind nothing: secure input while one of this user's runs. Looking
// through the processes takes milliseconds, so it is done every `recheck` on the event loop, never
// on the way of a key.
class ScreenLockerRunning : public SecureInput {
public:
    explicit ScreenLockerRunning(std::chrono::milliseconds recheck = std::chrono::seconds(2));
    bool active() override { return m_active; }

private:
    QTimer m_timer;
    bool m_active = false;
};

// Whether the terminal open as `fd` reads a password now: echo off, canonical mode.
bool readsPassword(int fd);
// Whether the process `pid` has a child whose standard input is a terminal that reads a password.
bool childReadsPassword(int64_t pid);
// Whether a process of this user runs under one of the lockers' names.
bool screenLockerRunning();

// Secure input when any layer says so; owns its layers.
class LayeredSecureInput : public SecureInput {
public:
    void add(std::unique_ptr<SecureInput> layer) { m_layers.push_back(std::move(layer)); }
    bool active() override;

private:
    std::vector<std::unique_ptr<SecureInput>> m_layers;
};

} // namespace keyglide
