#include "secure_input.h"

#include <algorithm>
#include <cctype>

namespace keyglide {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

bool isPasswordPrompt(const std::string& applicationId) {
    std::string id = lower(applicationId);
    if (id.empty()) return false;
    // Whole names of the prompts themselves.
    static const char* const exact[] = {"gcr-prompter",
                                        "org.gnome.keyring.systemprompter",
                                        "org.gnome.keyring.prompter",
                                        "gnome-keyring-prompt",
                                        "ssh-askpass",
                                        "x11-ssh-askpass",
                                        "gnome-ssh-askpass",
                                        "ksshaskpass",
                                        "org.kde.ksshaskpass",
                                        "lxqt-openssh-askpass",
                                        "ssh-askpass-fullscreen",
                                        "kwalletd5",
                                        "kwalletd6",
                                        "org.kde.kwalletd5",
                                        "org.kde.kwalletd6",
                                        "lxpolkit",
                                        "lxqt-policykit-agent",
                                        "mate-polkit",
                                        "xfce-polkit",
                                        "polkit-mate-authentication-agent-1",
                                        "org.kde.polkit-kde-authentication-agent-1",
                                        "polkit-kde-authentication-agent-1",
                                        "polkit-gnome-authentication-agent-1",
                                        "hyprpolkitagent",
                                        "lightdm-gtk-greeter",
                                        "slick-greeter",
                                        "lightdm-slick-greeter",
                                        "io.elementary.greeter",
                                        "pantheon-greeter",
                                        "sddm-greeter",
                                        "sddm-greeter-qt6",
                                        "unity-greeter",
                                        "nody-greeter",
                                        "web-greeter",
                                        "gtkgreet",
                                        "regreet",
                                        "lightdm-kde-greeter",
                                        "org.kde.kscreenlocker_greet",
                                        "kscreenlocker_greet",
                                        "xfce4-screensaver-dialog",
                                        "xsecurelock",
                                        "i3lock",
                                        "swaylock",
                                        "gtklock",
                                        "hyprlock"};
    for (const char* name : exact)
        if (id == name) return true;
    // Families: every pinentry flavour (pinentry-gtk-2, pinentry-qt, org.gnupg.pinentry-qt, …)
    // and polkit agents under other names.
    if (startsWith(id, "pinentry") || id.find(".pinentry") != std::string::npos) return true;
    if (id.find("polkit") != std::string::npos && id.find("agent") != std::string::npos) return true;
    return false;
}

bool PromptFocus::active() {
    if (!m_focus) return false;
    auto front = m_focus->frontmost();
    return front && isPasswordPrompt(front->id);
}

bool LayeredSecureInput::active() {
    return std::any_of(m_layers.begin(), m_layers.end(), [](const auto& layer) { return layer->active(); });
}

} // namespace keyglide
