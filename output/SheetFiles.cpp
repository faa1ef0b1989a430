/*
 * Runs a series of files, one per used page, and uses it for the DXF export. writeSheetFiles()
 * owns the page loop, the progress window and the pending files, while the writer passed in
 * produces one sheet and answers with a code that decides whether the series goes on. The DXF
 * export settles its question and shared line index first, then supplies such a writer.
 */
#include "output/SheetFiles.h"

#include <algorithm>
#include <cctype>

#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/hooks/CoreUi.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/PatternLines.h"
#include "output/ExporterDXF.h"
#include "output/OutputProgress.h"
#include "output/PageParts.h"
#include "output/PendingFiles.h"
#include "platform/Format.h"

std::string lowerCaseExtension(const std::string& path)
{
    std::string extension = getFileExtension(path);
    // The character goes through unsigned char because tolower is undefined for negative values
    // other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string perSheetFileName(const std::string& path, int n)
{
    return getDirectoryPart(path) + getFileNamePart(path) + formatMessage("_%03d", {n}) + lowerCaseExtension(path);
}

bool writeSheetFiles(GFdoc& doc, const std::string& path, const SheetFileWriter& write)
{
    // The count and the page cells below depend on this rebuild.
    rebuildUsedPages(&doc);
    if (usedPageCount < 1)
        return true;
    const CPaper& paper = doc.settings.paper;
    const double width = paper.getPrintableWidth();
    const double height = paper.getPrintableHeight();
    // The vector files draw no bleed; the reach covers the lines' rounding.
    const double reach = pagePartReach(false);
    PendingFiles series;
    OutputProgress progress(kExportingProgressTitle, usedPageCount);
    for (int n = 1; n <= usedPageCount; ++n) {
        if (!progress.step(n - 1))
            return false;
        const PageCell page = getUsedPage(n);
        SheetFile sheet;
        sheet.file = perSheetFileName(path, n);
        // Page cells count from 0: column 1 and row 2 of 190 x 277 mm pages cover x 190 to 380 and
        // y 554 to 831.
        sheet.x0 = page.column * width;
        sheet.x1 = sheet.x0 + width;
        sheet.y0 = page.row * height;
        sheet.y1 = sheet.y0 + height;
        if (doc.pattern != nullptr)
            sheet.parts = partsReachingPage(*doc.pattern, paper, page, reach);
        const int result = write(sheet, progress, series);
        // Returns without commitAll, so sheets already written get no names.
        if (result == 2)
            return false;
        if (result != 0) {
            // The sheets written before the failure stay.
            series.commitAll();
            showMessage(203);
            return false;
        }
    }
    if (!series.commitAll()) {
        showMessage(203);
        return false;
    }
    return true;
}

bool exportDxfForCutting(GFdoc& doc, const std::string& path)
{
    if (doc.pattern == nullptr)
        return false;
    if (lowerCaseExtension(path) != ".dxf") {
        showMessage(189, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    // Asked once for the whole series, before the progress window disables the main window.
    rebuildUsedPages(&doc);
    // With no used page the question is skipped, as no file would follow.
    const bool includeNoneLines = usedPageCount >= 1 && ExporterDXF::askNoneLines(doc);
    // Captured by reference below, so it has to outlive the whole writeSheetFiles() call.
    PatternLineIndex lineIndex; // shared by the sheets
    return writeSheetFiles(doc, path, [&doc, includeNoneLines, &lineIndex](SheetFile& sheet, OutputProgress& progress,
                                                                           PendingFiles& series) {
        ExporterDXF exporter(sheet.file, &doc, 1);
        exporter.setClipRect(sheet.x0, sheet.x1, sheet.y0, sheet.y1);
        // The parts are moved out of the sheet, which writeSheetFiles() does not read again after
        // the writer returns.
        exporter.limitToParts(std::move(sheet.parts), &lineIndex);
        exporter.setNoneLinesAnswer(includeNoneLines);
        // The exporter's result is passed on unchanged as the writer's code.
        return exporter.write(&progress, &series);
    });
}
