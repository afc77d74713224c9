#include "translation.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace keyglide {
namespace {

bool isEnter(int64_t code) {
    return code == key_code::enter || code == key_code::tab || code == key_code::keypadEnter;
}

bool isNavigation(int64_t code) {
    switch (code) {
    case key_code::escape:
    case key_code::home:
    case key_code::pageUp:
    case key_code::end:
    case key_code::pageDown:
    case key_code::left:
    case key_code::right:
    case key_code::down:
    case key_code::up:
        return true;
    default:
        return false;
    }
}

// True when the text is exactly one extended grapheme cluster.
bool oneCluster(const std::string& text, int32_t firstLength) {
    if (static_cast<size_t>(firstLength) == text.size()) return true;
    // Several code points: ask the break rules. One iterator per thread, reused.
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    if (!breaks) return false;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    breaks->setText(ut, status);
    bool one = U_SUCCESS(status) && breaks->following(0) == static_cast<int32_t>(text.size());
    // Leave the iterator pointing at nothing we are about to free.
    breaks->setText(icu::UnicodeString());
    utext_close(ut);
    return one;
}

// The printable character a key types, when it types exactly one.
bool printable(const std::string& text) {
    if (text.empty() || text.size() > 4096) return false; // no key types that much
    int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    UChar32 first = 0;
    U8_NEXT(text.data(), offset, length, first);
    if (first < 0) return false; // not UTF-8: as if the key typed nothing
    int8_t category = u_charType(first);
    if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || category == U_PRIVATE_USE_CHAR)
        return false;
    return oneCluster(text, offset);
}

} // namespace

glide::Press translate(const KeyEvent& event) {
    if (event.flags & (flag::control | flag::command)) return glide::Press::shortcut();
    if (event.keyCode == key_code::back) return glide::Press::back();
    if (event.keyCode == key_code::forwardDelete) return glide::Press::forward();
    if (isEnter(event.keyCode)) return glide::Press::enter();
    if (isNavigation(event.keyCode)) return glide::Press::navigation();
    if (printable(event.characters)) return glide::Press::text(event.characters);
    return (event.flags & flag::option) ? glide::Press::shortcut() : glide::Press::dead();
}

} // namespace keyglide
