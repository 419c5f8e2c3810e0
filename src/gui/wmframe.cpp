#include "gui/wmframe.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(QM_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define QM_ASK_X_WINDOW_MANAGER 1
#endif

namespace qm {

namespace {

// Longest wait for the window manager's answer; a running one answers at
// once, a stuck one must not hold the window back.
constexpr std::chrono::milliseconds AnswerWait(300);

// Device pixels to the window's device-independent pixels, rounded as Qt
// rounds the frame of a shown window.
QMargins toLogical(const QMargins &device, qreal ratio)
{
    const auto scaled = [ratio](int v) { return qRound(v / ratio); };
    return QMargins(scaled(device.left()), scaled(device.top()), scaled(device.right()), scaled(device.bottom()));
}

#ifdef QM_ASK_X_WINDOW_MANAGER

template <typename T>
struct Freed {
    T *p;
    explicit Freed(T *ptr) : p(ptr) {}
    ~Freed() { std::free(p); }
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Freed<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Values of a 32-bit property; empty when it is not set.
std::vector<uint32_t> property32(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
                                 uint32_t count)
{
    const Freed<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, count), nullptr));
    if (!r || r->type != type || r->format != 32)
        return {};
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r.p));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.p) / 4);
}

// The window manager's frame in device pixels for a top-level window.
std::optional<QMargins> askXWindowManager(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return std::nullopt;
    const xcb_window_t root = screens.data->root;

    // No window manager: nobody draws a frame.
    if (property32(c, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty())
        return QMargins();

    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const std::vector<uint32_t> supported = property32(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    if (std::find(supported.begin(), supported.end(), request) == supported.end())
        return std::nullopt;

    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = probe;
    ev.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);

    std::optional<QMargins> answer;
    const auto until = std::chrono::steady_clock::now() + AnswerWait;
    for (;;) {
        const std::vector<uint32_t> v = property32(c, probe, extents, XCB_ATOM_CARDINAL, 4);
        if (v.size() == 4) {
            // left, right, top, bottom
            answer = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
            break;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answer;
}

#endif

} // namespace

std::optional<QMargins> askFrameMargins(const QWidget *window)
{
#ifdef QM_ASK_X_WINDOW_MANAGER
    auto *x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (x11 && x11->connection()) {
        // One window manager, one frame: asked once.
        static const std::optional<QMargins> device = askXWindowManager(x11->connection());
        if (!device)
            return std::nullopt;
        return toLogical(*device, window ? window->devicePixelRatioF() : qGuiApp->devicePixelRatio());
    }
#endif
    // Elsewhere the platform knows a frame once the native window exists.
    if (window && window->windowHandle()) {
        const QMargins m = window->windowHandle()->frameMargins();
        if (!m.isNull())
            return m;
    }
    return std::nullopt;
}

} // namespace qm
