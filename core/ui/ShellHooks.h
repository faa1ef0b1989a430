#pragma once

// Windows of other parts of the program that the shell runs while it opens documents and
// starts up. Each is installed by the library that owns the window; until then a stand-in
// answers as the user would by cancelling.

#include <functional>
#include <string>

class QUrl;
class QWidget;

// The "Set Scale" dialog as the open routine and the Set Scale command use it.
struct SizeSetRequest {
    // in: the texts shown in the dialog and the proposed factor (millimetres per model unit)
    std::string scaleText;
    std::string widthText;
    std::string heightText;
    std::string depthText;
    double scaleMMPerUnit = 1.0;
    // out (after OK)
    bool resultKeepAspect = true;
    double factorX = 1.0, factorY = 1.0, factorZ = 1.0;
    bool changeFontSize = false;
};
// Runs the dialog modally; true on OK. The stand-in returns false (Cancel).
using SizeSetDialogFn = std::function<bool(QWidget* parent, SizeSetRequest& request)>;
void setSizeSetDialog(SizeSetDialogFn dialog);
bool runSizeSetDialog(QWidget* parent, SizeSetRequest& request);

// The Change Model Coordinates wizard on the current document. The stand-in does nothing.
using CoordinatesWizardFn = std::function<void(QWidget* parent)>;
void setCoordinatesWizard(CoordinatesWizardFn wizard);
void runCoordinatesWizard(QWidget* parent);

// The update and announcement check; false when it failed. An interactive check reports its
// failure itself unless `reportFailure` is clear (the caller then says so in its own words).
// The stand-in fails.
using UpdateCheckFn = std::function<bool(QWidget* parent, bool interactive, bool reportFailure)>;
void setUpdateCheck(UpdateCheckFn check);
bool checkForUpdates(QWidget* parent, bool interactive, bool reportFailure = true);

// The author information of a locked document, shown when it is opened for viewing.
// The stand-in shows nothing.
using AuthorInfoFn = std::function<void(QWidget* parent)>;
void setAuthorInfoDialog(AuthorInfoFn dialog);
void showAuthorInfo(QWidget* parent);

// Dropped files the 2D view takes: an image inserted into the pattern, a text file made into
// text elements at the drop position (in the 2D view's coordinates). Return whether the file
// was taken. The stand-ins take nothing.
using DroppedFileFn = std::function<bool(const std::string& path)>;
void setImageDropHandler(DroppedFileFn handler);
void setTextDropHandler(DroppedFileFn handler);
bool insertDroppedImage(const std::string& path);
bool insertDroppedText(const std::string& path);

// Opens a web address in the user's browser. The program's opener hands it to the desktop;
// tests install a recorder. Callers check the address before they hand it over.
using UrlOpenerFn = std::function<bool(const QUrl& url)>;
void setUrlOpener(UrlOpenerFn opener);
bool openUrlInBrowser(const QUrl& url);
