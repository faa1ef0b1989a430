#pragma once

// Installation of the command handlers that live in app/, one function per topic. Each calls
// CMainFrame::setCommandHandler (and setCommandRule where the table's rule is not enough).
// CMainFrame::installCommandHandlers calls them all once, when the window is built.

#include <string>

#include "unfold/ui/UnfoldDialogs.h"

class CMainFrame;
class GFdoc;
class CPaper;

// File Open, Show Faces, Show Edges, Undo and Redo.
void installDocumentCommands(CMainFrame& frame);

// Check for Updates, and the update check that start-up runs.
void installUpdateCommands(CMainFrame& frame);

// Printing and pattern export: Print, Print Direct, Print Preview, Print to PDF, Export DXF for
// the Cutting Plotter, the pattern exports, Copy Pattern to Clipboard, the texture-editing export.
void installOutputCommands(CMainFrame& frame);

// Print Settings and Registration Mark Settings.
void installPrintSettingsCommands(CMainFrame& frame);

// Align, distribute, rotate by 90 degrees, mirror and flip (the pattern's part operations).
void installPartCommands(CMainFrame& frame);

// Save, Save As, the save question's writer, Reload 3D Model and Import Additional ZDK File.
void installFileCommands(CMainFrame& frame);
// Writes the current document to `path` (the window title and the recent list follow unless it
// is a locked copy); false when the write failed.
bool saveDocumentTo(CMainFrame& frame, const std::string& path, bool lockedCopy);
// Save As: asks for the target and writes; `written` (may be null) tells whether a file was written.
bool saveDocumentAs(CMainFrame& frame, bool* written);
// Save, and Yes to the save question: writes the document's own work file, or asks for a new
// name as Save As does when it has none, when the program ships it or when the user cannot write
// over it. Whether a file was written (nothing in viewer mode).
bool saveDocument(CMainFrame& frame);

// The 3D side: 3D tools, edge selection, model edits before unfolding, 3D display switches,
// Object List, Part List, Texture and the folding animation.
void installModelCommands(CMainFrame& frame);
// The Object List (101) and Texture Configuration (102) windows, installed before the main
// window is created.
void registerModelToolWindows();

// Unfold, Undo Unfold, Re-layout Parts, Set Scale and Page Settings.
void installUnfoldCommands(CMainFrame& frame);
// The Layout Settings dialog with the options; true after OK.
bool showLayoutSettings(CMainFrame& frame, bool withUnfoldOptions);
// Applies the page dialog's values to the document's paper (margins limited to 45 % of the
// paper across them, truncated to whole millimetres) and makes them the options' defaults.
void applyPageSettings(const CConfigPageDialog::Values& values);
// Makes the paper's type, orientation and margins the options' paper and default margins.
void copyPaperToOptions(const CPaper& paper);
// The face-fit warning is due when at least one face in ten does not fit a page on its own.
bool faceFitWarns(int faceCount, int facesNotFitting);
// The percentage the warning suggests: trunc(s x 100), at least 1.
int suggestedPercent(double suggestedScale);

// The display toggles of the Display Options bar and the menus, Show Registration Marks, Dark
// Mode, the flat-fold threshold (edit 1052, spin 1301) and the pattern scale for cutting.
void installDisplayCommands(CMainFrame& frame);
// Applies a flat-fold threshold (limited to 0..180): the spin shows it; when it differs from the
// document's, the document, "iFlatEdgeAngle" and the fold lines follow and the views repaint.
void applyFlatFoldThreshold(CMainFrame& frame, int value);
// Applies what the threshold edit holds when it is a whole number of degrees from 0 to 180 (the
// edit is rewritten with it); an empty edit shows the current threshold again; any other text is
// refused with a message naming the field (and its range) and the threshold stays.
void applyThresholdEdit(CMainFrame& frame);
// Scales the pattern with its texts and images from the current cutting percentage to
// `percent`, keeping the printable area centred on the paper (margins not below 0).
void reducePatternForCutting(int percent);

// Scale Up and Down 10 %, Group, Ungroup, Select All, Zoom to Selected Objects, Fit All.
void installPatternCommands(CMainFrame& frame);
// One step of Scale Up (up) or Scale Down: the model scale, or the pattern with its texts and
// without its images. False (and nothing changed) when Scale Up would make an extent of the
// model exceed 50000 mm.
bool scalePatternStep(bool up);
// Selects every image, text and part (each as its outermost group) of the pattern.
void selectAllElements(GFdoc& doc);

// Document Info and Author Info, and the author dialog of the open routine.
void installDocumentInfoCommands(CMainFrame& frame);

// Usage Guide, the product web page and How to Cut with the Cutting Plotter.
void installHelpCommands(CMainFrame& frame);
// Opens `address` in the browser when it is an https address with a host; false otherwise.
// When the browser cannot be opened the address is shown in a message (string 540).
bool openProductPage(const std::string& address);

// Printer Setup, Reset to Default and the settings-file export and import.
void installSettingsCommands(CMainFrame& frame);
