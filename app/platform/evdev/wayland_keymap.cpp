#include "evdev_keymap.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

namespace keyglide {

namespace {

void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<WaylandKeymap*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            self->m_text.assign(static_cast<const char*>(map), size);
            self->m_fresh = true;
            munmap(map, size);
        }
    }
    close(fd);
}
void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void repeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener{keymap, enter, leave, key, modifiers, repeatInfo};

void capabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* self = static_cast<WaylandKeymap*>(data);
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !self->m_keyboard) {
        self->m_keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(self->m_keyboard, &keyboardListener, self);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && self->m_keyboard) {
        wl_keyboard_destroy(self->m_keyboard);
        self->m_keyboard = nullptr;
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{capabilities, seatName};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* self = static_cast<WaylandKeymap*>(data);
    // The first seat is the one the user types on.
    if (std::strcmp(interface, wl_seat_interface.name) != 0 || self->m_seat) return;
    self->m_seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, version < 4 ? version : 4));
    wl_seat_add_listener(self->m_seat, &seatListener, self);
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

} // namespace

WaylandKeymap::WaylandKeymap() = default;

WaylandKeymap::~WaylandKeymap() {
    if (m_keyboard) wl_keyboard_destroy(m_keyboard);
    if (m_seat) wl_seat_destroy(m_seat);
    if (m_registry) wl_registry_destroy(m_registry);
    if (m_display) wl_display_disconnect(m_display);
}

bool WaylandKeymap::connect() {
    if (!m_display) {
        m_display = wl_display_connect(nullptr);
        if (!m_display) return false;
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &registryListener, this);
    }
    // Globals, then the seat's capabilities, then the keyboard's keymap.
    for (int i = 0; i < 3 && !m_fresh; ++i)
        if (wl_display_roundtrip(m_display) < 0) return false;
    return m_fresh;
}

int WaylandKeymap::fd() const {
    return m_display ? wl_display_get_fd(m_display) : -1;
}

bool WaylandKeymap::dispatch() {
    if (!m_display) return false;
    if (wl_display_dispatch(m_display) < 0) {
        // The compositor is gone; the keymap in use stays.
        if (m_keyboard) wl_keyboard_destroy(m_keyboard);
        if (m_seat) wl_seat_destroy(m_seat);
        if (m_registry) wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
        m_keyboard = nullptr;
        m_seat = nullptr;
        m_registry = nullptr;
        m_display = nullptr;
        return false;
    }
    bool fresh = m_fresh;
    m_fresh = false;
    return fresh;
}

} // namespace keyglide
