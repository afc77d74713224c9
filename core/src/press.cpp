#include <glide/press.h>

#include <utility>

namespace glide {

Press::Press(Kind kind, std::string character) : m_kind(kind), m_character(std::move(character)) {}

Press Press::text(std::string character) {
    return Press(Kind::text, std::move(character));
}
Press Press::back() {
    return Press(Kind::back);
}
Press Press::forward() {
    return Press(Kind::forward);
}
Press Press::enter() {
    return Press(Kind::enter);
}
Press Press::modifier() {
    return Press(Kind::modifier);
}
Press Press::shortcut() {
    return Press(Kind::shortcut);
}
Press Press::navigation() {
    return Press(Kind::navigation);
}
Press Press::dead() {
    return Press(Kind::dead);
}

} // namespace glide
