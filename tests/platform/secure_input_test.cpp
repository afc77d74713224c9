// Secure input in layers: the known password prompts by application id, and any layer's word.

#include <memory>

#include <gtest/gtest.h>

#include "platform/desktop/secure_input.h"
#include "platform/fake/fakes.h"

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
