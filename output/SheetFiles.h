#pragma once

// Per-sheet output files and the DXF export for cutting-plotter programs.

#include <string>

class GFdoc;

// folder + file name + "_%03d" (n, counting from 1) + the extension in lower case:
// "/out/Cat.DXF", 2 -> "/out/Cat_002.dxf".
std::string perSheetFileName(const std::string& path, int n);

// Writes one cutting-sheet DXF file per used page (name_001.dxf, ...) with the registration
// marks. A path whose extension is not ".dxf" (in any case) shows string 189 and writes nothing;
// a file that cannot be written shows string 203 and ends the series (earlier files stay).
// Returns true when every file was written.
bool exportDxfForCutting(GFdoc& doc, const std::string& path);
