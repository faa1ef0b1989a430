// The help commands that open product pages in the browser: Usage Guide (F1), the product's
// web page and How to Cut with the Cutting Plotter.

#include <QUrl>

#include "app/CommandHandlers.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "core/hooks/CoreUi.h"
#include "core/ui/ShellHooks.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kUsageGuidePage = "contact-form/";
constexpr const char* kHowToCutPage = "cutting-plotter/how_to_export_dxf_for_cutting.html";

} // namespace

bool openProductPage(const std::string& address)
{
    // The web page's address may come from a language catalog: only a proper https address
    // goes to the browser.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    if (openUrlInBrowser(url)) return true;
    // No browser could be started: the user can still go there by hand.
    showMessage(540, MsgButtons::Ok, MsgIcon::Information, {url.toString().toStdString()});
    return false;
}

void installHelpCommands(CMainFrame& frame)
{
    frame.setCommandHandler(32780, [] { openProductPage(productPageUrl(kUsageGuidePage)); });
    frame.setCommandHandler(32874, [] { openProductPage(loadString(112)); });
    frame.setCommandHandler(32884, [] { openProductPage(productPageUrl(kHowToCutPage)); });
}
