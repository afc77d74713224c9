// The floor of the program benchmark's typing: an X client that takes the same raw key events as
// the program and does nothing with them, waking for each as the program does. Prints "ready"
// once the server sends it the events, then runs until killed.

#include <cstdio>
#include <cstdlib>
#include <poll.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

int main() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask;
    mask.head = {XCB_INPUT_DEVICE_ALL_MASTER, 1};
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (xcb_generic_error_t* e =
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, it.data->root, 1, &mask.head))) {
        std::free(e);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    unsigned long events = 0;
    while (!xcb_connection_has_error(c)) {
        if (::poll(&fd, 1, -1) < 0) continue;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            ++events;
            std::free(event);
        }
    }
    return events > 0 ? 0 : 1;
}
