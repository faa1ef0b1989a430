#pragma once

// Installation of the command handlers that live in app/, one function per topic. Each calls
// CMainFrame::setCommandHandler (and setCommandRule where the table's rule is not enough).
// CMainFrame::installCommandHandlers calls them all once, when the window is built.

class CMainFrame;

// File Open, Show Faces, Show Edges.
void installDocumentCommands(CMainFrame& frame);

// Printing and pattern export: Print, Print Direct, Print Preview, Print to PDF, Export DXF for
// the Cutting Plotter.
void installOutputCommands(CMainFrame& frame);
