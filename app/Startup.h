#pragma once

#include <memory>
#include <string>
#include <vector>

class CMainFrame;

// Qt settings that must be in place before the QApplication exists: shared OpenGL contexts
// between the 3D and 2D views, the default (compatibility) surface format and, with the stored
// "bSoftwareRendering" option, Mesa's software renderer.
void prepareApplicationAttributes();
// After the QApplication exists: numbers are read and written with a decimal point whatever
// the user's locale says.
void restoreNumericLocale();

// Whether an OpenGL context can be created and made current (the 3D view needs one). When not,
// shows "Rendering Context Create Failed" through coreUi() and returns false: the program then
// ends instead of opening a window it cannot draw.
bool ensureOpenGLContext();

// The program's command line as one text: the arguments joined by blanks.
std::string rawCommandLine(const std::vector<std::string>& arguments);
// The path the command line names: the whole text, without its first and last character when
// it starts with a double quote.
std::string commandLinePath(const std::string& commandLine);
// Whether the splash window is wanted: always, unless an argument is the Embedding or
// Automation switch.
bool commandLineShowsSplash(const std::vector<std::string>& arguments);

// The program's parts in the order the program builds them: the two view panes, the screen's
// colormap for the windows (WindowColormap.h), the main window (it loads the options and installs every command handler), the first document and the
// dialogs other libraries lend to the open routine. The window is not shown yet.
std::unique_ptr<CMainFrame> createProgramWindow();

// The shipped quick-start guide beside the program: the Japanese one or the one in English.
std::string quickStartGuidePath(bool japanese);
// Whether `path` names one of the shipped quick-start guides.
bool isQuickStartGuide(const std::string& path);

// Everything after the main window exists: bar layout and placement (Shift held ignores the
// stored ones), the window shown, the splash window, the first-launch questions, the length
// unit question, the document of the command line or the quick-start guide and the silent
// update check.
void startMainWindow(CMainFrame& frame, const std::string& commandLine, bool shiftHeld, bool showSplash);
// The part of start-up after the window is shown (a settings file found damaged or unreadable,
// stored values left out, questions, document, update check).
void runStartupQuestionsAndOpen(CMainFrame& frame, const std::string& commandLine);
// When the user's settings file was found damaged and set aside (by this program or another),
// says so once: which file, where it was kept, and that the defaults are used.
constexpr int kSettingsSetAsideString = 1112;
void reportSetAsideSettings();
// When the user's settings file could not be read (a file this user may not read), says so
// once: which file, why, that the defaults are used for this run and the file is left as it is.
constexpr int kSettingsUnreadableString = 1140;
void reportUnreadableSettings();
// After the settings could not be saved at close: which file and why, and that this run's
// settings are lost. Nothing for a file the start already said it leaves as it is.
constexpr int kSettingsNotSavedString = 1141;
void reportUnsavedSettings();
