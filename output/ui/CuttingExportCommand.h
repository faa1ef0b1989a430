#pragma once

class GFdoc;
class QWidget;

// "Export DXF for the Cutting Plotter" (command 32943): asks for a ".dxf" name (proposed: the
// document's file name) and writes one cutting-sheet DXF file per used page. Nothing without a
// pattern or when the dialog is cancelled.
void exportDxfForCuttingCommand(QWidget* parent, GFdoc* doc);
