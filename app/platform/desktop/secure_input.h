#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace keyglide {

// Applications that exist to read a password: pinentry, keyring and polkit prompts, askpass
// helpers and greeters. Compares desktop-file ids and window classes, ignoring case.
bool isPasswordPrompt(const std::string& applicationId);

// Secure input while the focused application is a known password prompt.
class PromptFocus : public SecureInput {
public:
    explicit PromptFocus(FocusProbe* focus) : m_focus(focus) {}
    bool active() override;

private:
    FocusProbe* m_focus;
};

// Secure input when any layer says so; owns its layers.
class LayeredSecureInput : public SecureInput {
public:
    void add(std::unique_ptr<SecureInput> layer) { m_layers.push_back(std::move(layer)); }
    bool active() override;

private:
    std::vector<std::unique_ptr<SecureInput>> m_layers;
};

} // namespace keyglide
