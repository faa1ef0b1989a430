/*
 * Keeps one process-wide function object per hook: a setter moves a new one in over the last, and
 * the matching run function forwards its arguments to it. Each call tests the hook first, because
 * calling an empty std::function throws.
 */
#include "core/ui/ShellHooks.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

SizeSetDialogFn g_sizeSetDialog;
CoordinatesWizardFn g_coordinatesWizard;
UpdateCheckFn g_updateCheck;
AuthorInfoFn g_authorInfo;
DroppedFileFn g_imageDrop;
DroppedFileFn g_textDrop;
UrlOpenerFn g_urlOpener;

} // namespace

void setSizeSetDialog(SizeSetDialogFn dialog)
{
    g_sizeSetDialog = std::move(dialog);
}

bool runSizeSetDialog(QWidget* parent, SizeSetRequest& request)
{
    // Without a dialog the request stays untouched, so its out fields keep the values they came
    // with.
    return g_sizeSetDialog ? g_sizeSetDialog(parent, request) : false;
}

void setCoordinatesWizard(CoordinatesWizardFn wizard)
{
    g_coordinatesWizard = std::move(wizard);
}

void runCoordinatesWizard(QWidget* parent)
{
    if (g_coordinatesWizard) g_coordinatesWizard(parent);
}

void setUpdateCheck(UpdateCheckFn check)
{
    g_updateCheck = std::move(check);
}

bool checkForUpdates(QWidget* parent, bool interactive, bool reportFailure)
{
    // A false from here can mean a failed check or none installed; the caller cannot tell which.
    return g_updateCheck ? g_updateCheck(parent, interactive, reportFailure) : false;
}

void setAuthorInfoDialog(AuthorInfoFn dialog)
{
    g_authorInfo = std::move(dialog);
}

void showAuthorInfo(QWidget* parent)
{
    if (g_authorInfo) g_authorInfo(parent);
}

void setImageDropHandler(DroppedFileFn handler)
{
    g_imageDrop = std::move(handler);
}

void setTextDropHandler(DroppedFileFn handler)
{
    g_textDrop = std::move(handler);
}

bool insertDroppedImage(const std::string& path)
{
    return g_imageDrop ? g_imageDrop(path) : false;
}

bool insertDroppedText(const std::string& path)
{
    return g_textDrop ? g_textDrop(path) : false;
}

void setUrlOpener(UrlOpenerFn opener)
{
    g_urlOpener = std::move(opener);
}

bool openUrlInBrowser(const QUrl& url)
{
    // An installed opener replaces the desktop entirely: its false goes back to the caller with no
    // second try through QDesktopServices.
    if (g_urlOpener) return g_urlOpener(url);
    return QDesktopServices::openUrl(url);
}
