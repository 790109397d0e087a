/*
 * Writes both X11 name properties of the window as empty, straight over Qt's XCB connection.
 */
#include "reader/PlatformCaption.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

void clearPlatformCaption(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // winId() on a window not yet created would create one.
    if (!x11 || !window->testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr);
        // A failed lookup gives no reply; the atom then counts as NONE, and _NET_WM_NAME is left
        // alone.
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, nullptr);
    // WM_NAME is a predefined atom, so it is emptied in every case.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    // Sends the requests now rather than at Qt's next flush.
    xcb_flush(c);
}
