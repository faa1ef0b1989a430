/*
 * Joins views and main window through process-wide state: a signal hub, a host pointer, and
 * factories that affect only panes made after their installation.
 */
#include "core/ui/ViewHost.h"

#include <QWidget>
#include <map>

namespace {

ViewHost* g_viewHost = nullptr;
ViewPaneFactory g_paneFactories[2];

std::map<int, ToolWindowFactory>& toolWindowFactories()
{
    // Built on the first call, so static initializers elsewhere can already register factories.
    static std::map<int, ToolWindowFactory> factories;
    return factories;
}

} // namespace

ViewSignals& viewSignals()
{
    static ViewSignals hub;
    return hub;
}

ViewHost* viewHost()
{
    return g_viewHost;
}

void setViewHost(ViewHost* host)
{
    // Only the pointer is kept: clear it with null before the host is destroyed.
    g_viewHost = host;
}

void setViewPaneFactory(ViewPane pane, ViewPaneFactory factory)
{
    g_paneFactories[static_cast<int>(pane)] = std::move(factory);
}

QWidget* createViewPane(ViewPane pane, ViewHost& host, QWidget* parent)
{
    const ViewPaneFactory& factory = g_paneFactories[static_cast<int>(pane)];
    QWidget* widget = factory ? factory(host, parent) : nullptr;
    // Also catches a factory that returned null, so callers always get a widget.
    if (!widget) widget = new QWidget(parent);
    if (widget->objectName().isEmpty())
        widget->setObjectName(pane == ViewPane::Model3D ? QStringLiteral("pane_3d") : QStringLiteral("pane_2d"));
    return widget;
}

void setToolWindowFactory(int templateId, ToolWindowFactory factory)
{
    if (factory)
        toolWindowFactories()[templateId] = std::move(factory);
    else
        toolWindowFactories().erase(templateId);
}

ToolWindowFactory toolWindowFactory(int templateId)
{
    // Looking up with find, not operator[], avoids inserting empty entries for unknown ids.
    auto it = toolWindowFactories().find(templateId);
    return it == toolWindowFactories().end() ? ToolWindowFactory() : it->second;
}
