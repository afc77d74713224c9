#include "input_service_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/input_backend.h"
#include "xdg/socket_io.h"

namespace keyglide {

namespace proto = input_protocol;

namespace {

// The service answers at once; a socket-activated one needs a moment to start first.
constexpr int answerTimeoutMs = 3000;
constexpr int writeTimeoutMs = 1000;
// A service that just saw the seat change may not yet know this session is the active one.
constexpr int reconnectAttempts = 5;
constexpr int reconnectFirstMs = 250;

// The error a refusal or a state that ends streaming stands for.
InputError errorFor(proto::State state) {
    switch (state) {
    case proto::State::streaming:
        return InputError::none;
    case proto::State::badKeymap:
        return InputError::noKeymap;
    case proto::State::badMessage:
    case proto::State::sessionChanged:
    case proto::State::sessionLocked:
    case proto::State::tooManyKeymaps:
        return InputError::connectionLost;
    case proto::State::noKeyboard:
    case proto::State::notActiveUser:
    case proto::State::notInSession:
    case proto::State::busy:
        break;
    }
    return InputError::noReadableKeyboard;
}

std::string keymapText(xkb_keymap* keymap) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) return {};
    std::string out = text;
    std::free(text);
    return out;
}

} // namespace

std::string inputServiceSocketPath() {
    const char* path = std::getenv("KEYGLIDE_INPUT_SOCKET");
    return path && *path ? std::string(path) : std::string(proto::socketPath);
}

InputServiceSource::InputServiceSource(std::string socketPath) : m_path(std::move(socketPath)) {}

InputServiceSource::~InputServiceSource() {
    detach();
}

bool InputServiceSource::socketPresent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool InputServiceSource::attach(Handler handler) {
    if (m_attached) {
        m_handler = std::move(handler);
        return true;
    }
    m_error = InputError::none;
    if (!m_context) m_context = quietContext();
    if (!m_context) {
        m_error = InputError::noLayoutData;
        return false;
    }
    XkbKeymapPtr keymap = m_keymap.load(m_context.get(), [this](xkb_keymap* later) {
        m_keymapText = keymapText(later);
        if (m_fd >= 0 && !send(proto::keymapFrame(m_keymapText))) lost(InputError::connectionLost);
    });
    if (keymap) m_keymapText = keymapText(keymap.get());
    if (m_keymapText.empty()) {
        m_error = InputError::noKeymap;
        m_keymap.reset();
        return false;
    }
    m_timers = new QObject;
    ++m_generation;
    m_attached = true;
    m_enabled = true;
    m_reconnects = 0;
    m_handler = std::move(handler);
    if (m_sessionActive && !connectAndWait()) {
        const InputError why = m_error;
        detach();
        m_error = why;
        return false;
    }
    return true;
}

void InputServiceSource::detach() {
    ++m_generation;
    disconnect();
    delete m_timers;
    m_timers = nullptr;
    m_keymap.reset();
    m_handler = nullptr;
    m_attached = false;
    m_enabled = false;
}

bool InputServiceSource::connectAndWait() {
    disconnect();
    m_state.reset();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_path.empty() || m_path.size() >= sizeof address.sun_path) {
        m_error = InputError::noReadableKeyboard;
        return false;
    }
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No service listening: the permission (the service) is not there.
        disconnect();
        m_error = InputError::noReadableKeyboard;
        return false;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // A locale the service would not take is left to its default (C.UTF-8's compose table).
    const std::string locale = composeLocale();
    std::string opening = proto::helloFrame(proto::validLocale(locale) ? locale : std::string()) +
                          proto::keymapFrame(m_keymapText);
    if (m_layoutIndex || !m_layoutName.empty()) opening += proto::layoutFrame(m_layoutIndex, m_layoutName);
    if (!send(opening)) {
        disconnect();
        m_error = InputError::connectionLost;
        return false;
    }
    // The first answer says whether it streams; events after it wait for the main loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    while (!m_state) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        bool taken = false;
        const socket_io::End end =
            socket_io::readAll(m_fd, static_cast<int>(left.count()), [&](const char* data, size_t size) {
                taken = m_reader.append(data, size);
                return false;
            });
        if (end != socket_io::End::done || !taken) break;
        while (!m_state) {
            std::optional<proto::Frame> f = m_reader.next();
            if (!f) break;
            if (f->kind != proto::Kind::state) break;
            m_state = proto::decodeState(f->payload);
            if (!m_state) break;
            m_answered = std::chrono::steady_clock::now();
        }
        if (m_reader.failed()) break;
    }
    if (m_state != proto::State::streaming) {
        m_error = m_state ? errorFor(*m_state) : InputError::connectionLost;
        disconnect();
        return false;
    }
    m_error = InputError::none;
    m_reconnects = 0;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { readSocket(); });
    if (m_reader.buffered() > 0) {
        const unsigned generation = m_generation;
        QTimer::singleShot(0, m_timers, [this, generation] {
            if (generation == m_generation) drain();
        });
    }
    return true;
}

void InputServiceSource::disconnect() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_reader.clear();
}

bool InputServiceSource::send(const std::string& bytes) {
    return socket_io::writeAll(m_fd, bytes.data(), bytes.size(), writeTimeoutMs).end == socket_io::End::done;
}

void InputServiceSource::readSocket() {
    if (m_fd < 0) return;
    bool unreadable = false;
    const socket_io::End end = socket_io::readAll(m_fd, 0, [&](const char* data, size_t size) {
        if (!m_reader.append(data, size)) {
            unreadable = true;
            return false;
        }
        const unsigned generation = m_generation;
        drain();
        return generation == m_generation && m_fd >= 0;
    });
    if (unreadable) return lost(InputError::connectionLost);
    if (end == socket_io::End::done || end == socket_io::End::waiting) return;
    // The service went away or dropped us; what it said last tells why.
    const std::optional<proto::State> said = m_state;
    disconnect();
    if (said == proto::State::sessionChanged || said == proto::State::sessionLocked) {
        scheduleReconnect();
        return;
    }
    // A service that ended is started again by its socket: one more try, then give up.
    if (m_sessionActive && m_enabled && connectAndWait()) return;
    lost(InputError::connectionLost);
}

void InputServiceSource::drain() {
    const unsigned generation = m_generation;
    while (m_fd >= 0 && generation == m_generation) {
        std::optional<proto::Frame> f = m_reader.next();
        if (!f) break;
        if (!handle(*f)) return;
    }
    if (m_reader.failed() && generation == m_generation) lost(InputError::connectionLost);
}

bool InputServiceSource::handle(const proto::Frame& frame) {
    if (frame.kind == proto::Kind::event) {
        std::optional<proto::Event> event = proto::decodeEvent(frame.payload);
        if (!event) {
            lost(InputError::connectionLost);
            return false;
        }
        const unsigned generation = m_generation;
        deliver(proto::keyEvent(*event));
        return generation == m_generation && m_fd >= 0;
    }
    if (frame.kind == proto::Kind::state) {
        std::optional<proto::State> state = proto::decodeState(frame.payload);
        if (!state) {
            lost(InputError::connectionLost);
            return false;
        }
        m_state = state;
        m_answered = std::chrono::steady_clock::now();
        switch (*state) {
        case proto::State::streaming:
            return true;
        case proto::State::badKeymap:
            // A later keymap did not compile; the service keeps typing with the one before.
            return true;
        case proto::State::sessionChanged:
        case proto::State::sessionLocked:
            // The service closes the connection next; this session waits for its turn.
            return true;
        case proto::State::noKeyboard:
        case proto::State::notActiveUser:
        case proto::State::notInSession:
        case proto::State::tooManyKeymaps:
        case proto::State::busy:
        case proto::State::badMessage:
            lost(errorFor(*state));
            return false;
        }
    }
    lost(InputError::connectionLost);
    return false;
}

void InputServiceSource::lost(InputError error) {
    disconnect();
    if (!m_attached || !m_enabled) return;
    m_enabled = false;
    m_error = error;
    KeyEvent stopped;
    stopped.type = event_type::disabledByUserInput;
    deliver(stopped);
}

void InputServiceSource::scheduleReconnect() {
    if (!m_timers || !m_sessionActive || !m_enabled) return;
    // A lock screen stays as long as the user is away: asked at the longest pause until unlocked.
    const bool locked = m_state == proto::State::sessionLocked;
    if (m_reconnects >= reconnectAttempts && !locked) {
        lost(InputError::noReadableKeyboard);
        return;
    }
    const int delay = reconnectFirstMs << std::min(m_reconnects++, reconnectAttempts - 1);
    const unsigned generation = m_generation;
    QTimer::singleShot(delay, m_timers, [this, generation] {
        if (generation != m_generation || !m_sessionActive || m_fd >= 0 || !m_enabled) return;
        if (connectAndWait()) return;
        // Refused while the service still sees the seat as it was: again, a little later.
        if (m_state == proto::State::notActiveUser || m_state == proto::State::sessionChanged ||
            m_state == proto::State::sessionLocked)
            scheduleReconnect();
        else
            lost(m_error);
    });
}

void InputServiceSource::setSessionActive(bool active) {
    if (active == m_sessionActive) return;
    m_sessionActive = active;
    if (!m_attached) return;
    ++m_generation; // pending reconnects belong to the session state before
    if (!active) {
        disconnect();
        return;
    }
    if (!m_enabled) return;
    m_reconnects = 0;
    if (connectAndWait()) return;
    if (m_state == proto::State::notActiveUser || m_state == proto::State::sessionLocked) {
        scheduleReconnect();
        return;
    }
    lost(m_error);
}

void InputServiceSource::setActiveLayout(std::optional<uint32_t> index, const std::string& name) {
    m_layoutIndex = index;
    m_layoutName = name;
    if (m_fd >= 0 && !send(proto::layoutFrame(index, name))) lost(InputError::connectionLost);
}

void InputServiceSource::deliver(const KeyEvent& event) {
    Handler handler = m_handler; // the handler may detach, which clears m_handler
    if (handler) handler(event);
}

InputServicePermission::InputServicePermission(const InputServiceSource& source) : m_source(source) {}

InputServicePermission::~InputServicePermission() {
    // A running pkexec finishes on its own; it is only no longer watched.
    if (m_process) {
        m_process->disconnect();
        m_process->setParent(nullptr);
        QObject::connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }
}

bool InputServicePermission::permitted() {
    if (m_source.streaming()) return true;
    const auto now = std::chrono::steady_clock::now();
    const std::optional<proto::State> said = m_source.serviceState();
    // Asked again after a while: a keyboard may have come, or the other client gone.
    if ((said == proto::State::noKeyboard || said == proto::State::notActiveUser ||
         said == proto::State::notInSession || said == proto::State::busy) &&
        now - m_source.answered() < std::chrono::seconds(10))
        return false;
    if (m_checked == std::chrono::steady_clock::time_point{} || now - m_checked >= std::chrono::seconds(2)) {
        m_checked = now;
        m_present = InputServiceSource::socketPresent(m_source.socketPath());
    }
    return m_present;
}

std::string InputServicePermission::helperPath() {
    return installedRootHelper("keyglide-input-service");
}

AccessRequest InputServicePermission::request() {
    if (permitted()) {
        m_error = InputError::none;
        return AccessRequest::granted;
    }
    // The dialog of the first request is still up: that one answers.
    if (m_process) return AccessRequest::pending;
    const std::string helper = helperPath();
    if (helper.empty()) {
        m_error = InputError::helperMissing;
        return AccessRequest::refused;
    }
    m_error = InputError::none;
    m_process = new QProcess;
    // A fixed program and fixed arguments: nothing the user or the environment wrote reaches root.
    m_process->setProgram(QStringLiteral("/usr/bin/pkexec"));
    m_process->setArguments({QString::fromStdString(helper), QStringLiteral("install")});
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(m_process, &QProcess::finished, m_process,
                     [this](int code, QProcess::ExitStatus status) {
                         m_process->deleteLater();
                         m_process = nullptr;
                         if (status == QProcess::NormalExit && code == 0) {
                             m_checked = {}; // the socket is there now; look again
                             return;
                         }
                         if (status == QProcess::NormalExit && (code == 126 || code == 127))
                             m_error = InputError::authenticationRefused;
                         else
                             m_error = InputError::helperFailed;
                         openHelp();
                     });
    QObject::connect(m_process, &QProcess::errorOccurred, m_process, [this](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || !m_process) return;
        m_process->deleteLater();
        m_process = nullptr;
        m_error = InputError::pkexecMissing;
        openHelp();
    });
    m_process->start();
    return AccessRequest::pending;
}

void InputServicePermission::openHelp() {
    // Why the request failed stays the error; a help page that cannot be shown says so only then.
    const InputError help = openInputPermissionHelp();
    if (m_error == InputError::none) m_error = help;
}

} // namespace keyglide
