/*
 * Maps a file name to an output kind through one table and writes the per-sheet DXF and SVG
 * series. For a series, writeSheetFiles() calls back with each sheet, and a fresh exporter is
 * clipped, limited to the sheet's parts and run against the shared progress window and pending
 * files.
 */
#include "output/PatternExport.h"

#include "core/document/Document.h"
#include "core/pattern/PatternLines.h"
#include "output/ExporterDXF.h"
#include "output/ExporterSVG.h"
#include "output/SheetFiles.h"

namespace {

struct OutputRow {
    const char* extension;
    PatternOutput singleFile;
    PatternOutput perSheet;
};

// Extensions are lower case with their dot, as the lookup compares them exactly. None marks a
// format the mode does not offer: ".eps" gives Eps for a single file but None per sheet.
constexpr OutputRow kOutputs[] = {
    {".dxf", PatternOutput::Dxf, PatternOutput::Dxf},
    {".svg", PatternOutput::Svg, PatternOutput::Svg},
    {".png", PatternOutput::Picture, PatternOutput::Picture},
    {".jpg", PatternOutput::Picture, PatternOutput::Picture},
    {".jpeg", PatternOutput::Picture, PatternOutput::Picture},
    {".bmp", PatternOutput::Picture, PatternOutput::Picture},
    {".tiff", PatternOutput::Picture, PatternOutput::Picture},
    {".eps", PatternOutput::Eps, PatternOutput::None},
    {".emf", PatternOutput::Emf, PatternOutput::None},
    {".pdf", PatternOutput::None, PatternOutput::Pdf},
};

} // namespace

PatternOutput patternOutputFor(const std::string& path, bool perSheet)
{
    const std::string extension = lowerCaseExtension(path);
    for (const OutputRow& row : kOutputs)
        if (extension == row.extension)
            return perSheet ? row.perSheet : row.singleFile;
    return PatternOutput::None;
}

const char* patternExportFilter(bool perSheet)
{
    // Has to offer the same formats as kOutputs for each mode, or a name chosen in the dialog
    // would map to None.
    return perSheet ? "DXF (*.dxf)|*.dxf|SVG (*.svg)|*.svg|PDF (*.pdf)|*.pdf|PNG (*.png)|*.png|JPEG (*.jpg *.jpeg)|*.jpg;*.jpeg|"
                      "BMP (*.bmp)|*.bmp|TIFF (*.tiff)|*.tiff||"
                    : "DXF (*.dxf)|*.dxf|SVG (*.svg)|*.svg|PNG (*.png)|*.png|JPEG (*.jpg *.jpeg)|*.jpg;*.jpeg|BMP (*.bmp)|*.bmp|"
                      "TIFF (*.tiff)|*.tiff|EPS (*.eps)|*.eps|EMF (*.emf)|*.emf||";
}

bool exportPatternSheets(GFdoc& doc, const std::string& path, PatternOutput output)
{
    // Other kinds are turned down before any window or file is made.
    if (output != PatternOutput::Dxf && output != PatternOutput::Svg)
        return false;
    // Every sheet's lines are clipped through one index of the parts.
    PatternLineIndex lineIndex;
    return writeSheetFiles(doc, path, [&doc, output, &lineIndex](SheetFile& sheet, OutputProgress& progress,
                                                                 PendingFiles& series) {
        if (output == PatternOutput::Dxf) {
            ExporterDXF exporter(sheet.file, &doc, 0);
            exporter.setClipRect(sheet.x0, sheet.x1, sheet.y0, sheet.y1);
            // Moves the parts out of the sheet, so sheet.parts must not be read afterwards.
            exporter.limitToParts(std::move(sheet.parts), &lineIndex);
            return exporter.write(&progress, &series);
        }
        ExporterSVG exporter(sheet.file, &doc);
        exporter.setClipRect(sheet.x0, sheet.x1, sheet.y0, sheet.y1);
        exporter.limitToParts(std::move(sheet.parts), &lineIndex);
        return exporter.write(&progress, &series);
    });
}
