#pragma once

// Per-sheet output files and the DXF export for cutting-plotter programs.

#include <functional>
#include <string>

class GFdoc;

// The path's extension with its dot, in lower case ("" when it has none).
std::string lowerCaseExtension(const std::string& path);

// folder + file name + "_%03d" (n, counting from 1) + the extension in lower case:
// "/out/Cat.DXF", 2 -> "/out/Cat_002.dxf".
std::string perSheetFileName(const std::string& path, int n);

// A writer of one sheet's file: the file name and the page rectangle x0, x1, y0, y1 (pattern
// mm); returns 0 when written.
using SheetFileWriter = std::function<int(const std::string& file, double x0, double x1, double y0, double y1)>;
// Runs the writer for every used page (rebuilt first) with the per-sheet file names. The first
// failure shows string 203 and ends the series (earlier files stay). True when all were written.
bool writeSheetFiles(GFdoc& doc, const std::string& path, const SheetFileWriter& write);

// Writes one cutting-sheet DXF file per used page (name_001.dxf, ...) with the registration
// marks. A path whose extension is not ".dxf" (in any case) shows string 189 and writes nothing;
// a file that cannot be written shows string 203 and ends the series (earlier files stay).
// Returns true when every file was written.
bool exportDxfForCutting(GFdoc& doc, const std::string& path);
