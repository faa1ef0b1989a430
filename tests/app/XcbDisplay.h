/*
 * Reads window properties, positions and titles over a separate X connection, and can ask a window
 * to close. Each query sends a request and waits for its reply, which the caller of XCB must free,
 * so the results are copied out first. The property readers turn a name into an atom, and the
 * window searches are built on them. Check ok() before the queries, since they rely on the
 * connection and its root window.
 */
#pragma once

// The X display as a window manager sees it, through XCB: for tests that start the real program
// and look at its windows from outside.

#include <QRect>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

class XcbDisplay {
public:
    // A null display name makes XCB use the DISPLAY variable. The root taken is that of the first
    // screen.
    XcbDisplay() : connection_(xcb_connect(nullptr, nullptr))
    {
        // xcb_connect returns an object even on failure, so the error has to be asked for; root_
        // then stays 0 and ok() is false.
        if (xcb_connection_has_error(connection_) == 0)
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XcbDisplay() { xcb_disconnect(connection_); }
    bool ok() const { return root_ != 0; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name)
    {
        // The 0 is only_if_exists: a name the server does not know yet is created, not reported as
        // missing.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }

    // The 32-bit items of a property (windows, cardinals).
    std::vector<std::uint32_t> items(xcb_window_t window, const char* property, xcb_atom_t type)
    {
        std::vector<std::uint32_t> out;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(property), type, 0, 1024), nullptr);
        // A missing property or one of another type yields an empty list. The limit of 1024 counts
        // 32-bit units, so at most 1024 items are read.
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The value length is in bytes: three windows give 12, and 12 / 4 is 3 items.
            out.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return out;
    }

    std::string text(xcb_window_t window, const char* property)
    {
        std::string out;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        // The value has no terminating zero, so its length is passed along. Any property type is
        // accepted as long as it consists of bytes.
        if (reply && reply->format == 8)
            out.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return out;
    }

    // The client rectangle of a window in root coordinates.
    QRect clientRect(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        // The geometry's own x and y are relative to the parent, which may be a window manager's
        // frame, so the window's corner (0, 0) is translated to the root instead.
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect rect;
        if (g && t)
            rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
        free(g);
        free(t);
        return rect;
    }

    // Asks the window to close, as a click on its close box does.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // No reply is awaited here, so without the flush the event could stay in the output
        // buffer.
        xcb_flush(connection_);
    }

    // The mapped windows directly below the root (without a window manager: the top-level ones)
    // with exactly this title.
    std::vector<xcb_window_t> topLevelsTitled(const std::string& title)
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (tree == nullptr)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            // The attributes are null when the window vanished after the tree was read; such a
            // window is skipped.
            const bool mapped = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (mapped && text(children[i], "_NET_WM_NAME") == title)
                out.push_back(children[i]);
        }
        // children points into this reply, so it is freed only after the loop.
        free(tree);
        return out;
    }

    // The managed window whose title ends with the program's name.
    std::optional<xcb_window_t> mainWindow()
    {
        // A window manager maintains this list on the root; without one it is empty and the result
        // is nullopt.
        for (std::uint32_t w : items(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const std::string title = text(w, "_NET_WM_NAME");
            const std::string name = "Plivota Doderore 6";
            // The size check keeps the unsigned subtraction from wrapping. With the 18-character
            // name, a 25-character title is compared from position 7.
            if (title.size() >= name.size() && title.compare(title.size() - name.size(), name.size(), name) == 0)
                return w;
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};
