#pragma once

// Which output a pattern export writes for a chosen file name, and the per-sheet vector files.

#include <string>

class GFdoc;

enum class PatternOutput { None, Dxf, Svg, Picture, Eps, Emf, Pdf };

// The output for the name's extension (compared without case): single file .dxf .svg .png
// .jpg .jpeg .bmp .tiff .eps .emf; per sheet .dxf .svg .pdf .png .jpg .jpeg .bmp .tiff. None
// otherwise.
PatternOutput patternOutputFor(const std::string& path, bool perSheet);

// The save dialog's filter ("description|pattern|...||") of the single-file or per-sheet export.
const char* patternExportFilter(bool perSheet);

// One DXF (sheet mode 0) or SVG file per used page, each clipped to its page and named as the
// per-sheet files (the chosen name itself is not written), under the progress window; each page
// builds the lines of the parts that reach it. The first file that cannot be written shows
// string 203 and ends the series (the files before it stay); a Cancel leaves none of the
// series' files. True when every file was written.
bool exportPatternSheets(GFdoc& doc, const std::string& path, PatternOutput output);
