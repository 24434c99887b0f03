/*
 * Builds the startup notification message for an id, cuts it into fixed-size pieces and sends them
 * to the X root window. end() is the way in: it takes the text from pieces() and passes it either
 * to the list set through recordInto() or to send(), which does nothing when XCB support is not
 * built in. The recorder pointer is the one state kept between calls.
 */
#include "platform/instance/StartupFeedback.h"

#include <QtGlobal>

#if KELVORA_WITH_XCB
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace kelvora::platform {

namespace {

// A client message of format 8 carries 20 bytes, and send() copies that many from each piece
// without looking at its length.
constexpr qsizetype kPieceSize = 20;

// Returned by reference so that recordInto() can replace the pointer; while it is null, messages
// are sent.
QList<QByteArray>*& recorder() {
    static QList<QByteArray>* r = nullptr;
    return r;
}

#if KELVORA_WITH_XCB
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE means that the request failed.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

void send(const QList<QByteArray>& pieces) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (screen == nullptr || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) {
        return;
    }
    // The messages come from a window of our own, as the protocol asks.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = i == 0 ? begin : more;
        std::memcpy(event.data.data8, pieces[i].constData(), kPieceSize);
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, window);
    // XCB buffers requests; without the flush the message could still be unsent when the process
    // ends.
    xcb_flush(connection);
}
#else
void send(const QList<QByteArray>&) {}
#endif

} // namespace

QList<QByteArray> StartupFeedback::pieces(const QByteArray& startupId) {
    QByteArray text = "remove: ID=\"";
    for (char c : startupId) {
        // An unescaped quote in the id would end the quoted value early.
        if (c == '"' || c == '\\') {
            text.append('\\');
        }
        text.append(c);
    }
    text.append('"');
    text.append('\0');
    QList<QByteArray> result;
    // The id "abcdefg" gives 12 + 7 + 2 = 21 bytes, hence two pieces, the second holding the
    // closing NUL and 19 bytes of padding.
    for (qsizetype at = 0; at < text.size(); at += kPieceSize) {
        QByteArray piece = text.mid(at, kPieceSize);
        piece.append(QByteArray(kPieceSize - piece.size(), '\0'));
        result.append(piece);
    }
    return result;
}

void StartupFeedback::end(const QByteArray& startupId) {
    const QList<QByteArray> message = pieces(startupId);
    if (recorder() != nullptr) {
        recorder()->append(message);
        return;
    }
    send(message);
}

// The list stays the caller's and must live until another pointer, or null, is set.
void StartupFeedback::recordInto(QList<QByteArray>* r) {
    recorder() = r;
}

} // namespace kelvora::platform
