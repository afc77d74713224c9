#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace keyglide {

// Starting with the session through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/app.keyglide.Keyglide.desktop.
class AutostartEntry : public LoginItem {
public:
    // `program` is what the entry starts; empty means this process's executable.
    explicit AutostartEntry(std::string program = {});

    // The user's entry decides when present (enabled unless Hidden=true); otherwise an entry of
    // $XDG_CONFIG_DIRS/autostart does.
    bool enabled() const override;
    bool enable() override;
    // Removes the user's entry, or hides a system-wide one with Hidden=true.
    bool disable() override;
    // Opens the autostart folder in the file manager.
    void openSettings() override;

    static std::string folder();
    static std::string path();

private:
    bool write(bool hidden) const;
    std::string m_program;
};

// The program path as an Exec value: quoted and escaped as desktop entries require, tab, newline
// and carriage return as the escapes of a string value. Nothing for a path with another control
// character, which no value can hold.
std::optional<std::string> execValue(const std::string& program);

} // namespace keyglide
