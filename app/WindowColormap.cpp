#include "app/WindowColormap.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

// Qt makes a colormap for each visual it draws windows with, even for the screen's default visual,
// and gives it to its windows. A program that reads the screen back region by region of one visual
// and colormap (xwd -root, and screen grabbers built on its code) then takes a window that lies
// wholly inside another window with the same colormap, such as a message box or sub-dialog over the
// dialog that opened it, as part of the window beneath and reads it through that window, for which
// the X server gives black where another window covers it: the dialog comes out black until it is
// moved partly outside. The screen itself is right (the root window holds the dialog's pixels);
// only such readers get it wrong. With the default visual the default colormap changes no colour,
// and the windows are then read with the root window, like the windows of most programs. Windows of
// other visuals (the 3D view's OpenGL visual, depth 32 for translucency) keep their own colormap.

namespace {

const char* const kFilterName = "screenColormapFilter";

void useScreenColormap(QWindow& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window.handle() == nullptr || window.type() == Qt::ForeignWindow) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, id);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, id);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
    if (attributes != nullptr && geometry != nullptr) {
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
             xcb_screen_next(&it)) {
            if (it.data->root != geometry->root) continue;
            if (attributes->visual == it.data->root_visual && attributes->colormap != it.data->default_colormap) {
                const uint32_t colormap = it.data->default_colormap;
                xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
                xcb_flush(connection);
            }
            break;
        }
    }
    std::free(attributes);
    std::free(geometry);
}

class ScreenColormapFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto* window = qobject_cast<QWindow*>(watched)) useScreenColormap(*window);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void useScreenColormapForWindows()
{
    if (qGuiApp == nullptr || qGuiApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) return;
    if (qGuiApp->findChild<ScreenColormapFilter*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* filter = new ScreenColormapFilter(qGuiApp);
    filter->setObjectName(QLatin1String(kFilterName));
    qGuiApp->installEventFilter(filter);
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() != nullptr) useScreenColormap(*window);
}
