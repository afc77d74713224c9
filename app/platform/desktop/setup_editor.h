#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace keyglide {

// The plain-text editor of the setup test: the desktop's default one and the well-known editors,
// by desktop-file id or by the window class they carry on X11.
class DesktopSetupEditor : public SetupEditor {
public:
    // With the desktop's default editor of text/plain.
    DesktopSetupEditor();
    // With the default editor given (a desktop-file id with or without ".desktop").
    explicit DesktopSetupEditor(std::optional<std::string> defaultEditor);

    bool matches(const std::string& applicationId) const override;
    // The display name of the default editor's desktop entry, else of the first well-known
    // editor installed, else a generic name.
    std::string name() const override;

    static std::optional<std::string> queryDefaultEditor();
    static const std::vector<std::string>& wellKnownEditors();

private:
    std::optional<std::string> m_default;
    std::string m_name;
};

} // namespace keyglide
