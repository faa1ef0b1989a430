#pragma once

// Per-sheet output files and the DXF export for cutting-plotter programs.

#include <functional>
#include <string>
#include <vector>

class GFdoc;
class OutputProgress;
class PendingFiles;
class TKpart;

// The path's extension with its dot, in lower case ("" when it has none).
std::string lowerCaseExtension(const std::string& path);

// folder + file name + "_%03d" (n, counting from 1) + the extension in lower case:
// "/out/Cat.DXF", 2 -> "/out/Cat_002.dxf".
std::string perSheetFileName(const std::string& path, int n);

// One sheet of a series: its file name, its page rectangle x0, x1, y0, y1 (pattern mm) and the
// parts that reach the rectangle (partsReachingPage), in the pattern's order.
struct SheetFile {
    std::string file;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    std::vector<TKpart*> parts;
};
// A writer of one sheet's file: writes it under the progress window into the series (the
// exporters' write(progress, series)); 0 when written, 1 when it failed, 2 when cancelled.
using SheetFileWriter = std::function<int(SheetFile& sheet, OutputProgress& progress, PendingFiles& series)>;
// Runs the writer for every used page (rebuilt first) with the per-sheet file names, under the
// progress window (one step per sheet; none without a used page). The files get their names
// together once the last is written. The first failure names the files written before it (they
// stay), shows string 203 and ends the series. A Cancel ends it without a message and leaves no
// file of the series (a file of the same name keeps its bytes). True when all were written.
bool writeSheetFiles(GFdoc& doc, const std::string& path, const SheetFileWriter& write);

// Writes one cutting-sheet DXF file per used page (name_001.dxf, ...) with the registration
// marks, under the progress window. A path whose extension is not ".dxf" (in any case) shows
// string 189 and writes nothing. When one of the line styles is None the question about those
// lines is asked once, before the window opens, and its answer holds for every sheet. A file
// that cannot be written shows string 203 and ends the series (earlier files stay); a Cancel
// leaves none of the series' files. Returns true when every file was written.
bool exportDxfForCutting(GFdoc& doc, const std::string& path);
