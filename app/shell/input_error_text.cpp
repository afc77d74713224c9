#include "input_error_text.h"

#include "ui/texts.h"

namespace keyglide {

QString inputErrorKey(InputError error) {
    switch (error) {
    case InputError::none:
        return {};
    case InputError::noDisplay:
    case InputError::noXInput:
    case InputError::noKeyboardExtension:
    case InputError::noCoreKeyboard:
    case InputError::keymapUnreadable:
    case InputError::eventsRefused:
        return QString::fromLatin1(textKey("inputUnsupported"));
    case InputError::connectionLost:
    case InputError::devicesLost:
        return QString::fromLatin1(textKey("inputLost"));
    case InputError::noDeviceList:
    case InputError::noLayoutData:
    case InputError::noKeymap:
        return QString::fromLatin1(textKey("inputBroken"));
    case InputError::noReadableKeyboard:
    case InputError::authenticationRefused:
        return QString::fromLatin1(textKey("inputDenied"));
    case InputError::helperMissing:
        // Only on Wayland: what to install, and how.
        return QString::fromLatin1(textKey("inputNoService"));
    case InputError::helperFailed:
    case InputError::pkexecMissing:
        return QString::fromLatin1(textKey("inputNoHelper"));
    case InputError::helpMissing:
    case InputError::helpUnopenable:
        return QString::fromLatin1(textKey("helpMissing"));
    }
    return {};
}

} // namespace keyglide
