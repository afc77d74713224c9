#pragma once

#include <cstdint>
#include <string>

namespace glide {

// One classified key press. Only a text press carries its character, and the counter looks at
// nothing but its class.
class Press {
public:
    enum class Kind : uint8_t { text, back, forward, enter, modifier, shortcut, navigation, dead };

    // One extended grapheme cluster, UTF-8.
    static Press text(std::string character);
    static Press back();
    static Press forward();
    static Press enter();
    static Press modifier();
    static Press shortcut();
    static Press navigation();
    static Press dead();

    Kind kind() const { return m_kind; }
    // The character of a text press; empty for every other kind.
    const std::string& character() const { return m_character; }

    bool operator==(const Press&) const = default;

private:
    explicit Press(Kind kind, std::string character = {});

    Kind m_kind;
    std::string m_character;
};

} // namespace glide
