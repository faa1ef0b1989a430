#include "patternview/ui/VuzovuduViewPane.h"

#include "core/ui/ViewHost.h"
#include "patternview/ui/VuzovuduView.h"

void registerVuzovuduViewPane()
{
    setViewPaneFactory(ViewPane::Pattern2D,
                       [](ViewHost& host, QWidget* parent) -> QWidget* { return new CVuzovuduView(&host, parent); });
}
