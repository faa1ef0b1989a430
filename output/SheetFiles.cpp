#include "output/SheetFiles.h"

#include <algorithm>
#include <cctype>

#include "core/CoreUi.h"
#include "core/Document.h"
#include "core/PathUtils.h"
#include "output/ExporterDXF.h"
#include "output/UsedPages.h"
#include "platform/Format.h"

std::string perSheetFileName(const std::string& path, int n)
{
    std::string extension = getFileExtension(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return getDirectoryPart(path) + getFileNamePart(path) + formatMessage("_%03d", {n}) + extension;
}

bool exportDxfForCutting(GFdoc& doc, const std::string& path)
{
    if (doc.pattern == nullptr)
        return false;
    std::string extension = getFileExtension(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".dxf") {
        showMessage(189);
        return false;
    }
    rebuildUsedPages(&doc);
    const double width = doc.settings.paper.getPrintableWidth();
    const double height = doc.settings.paper.getPrintableHeight();
    for (int n = 1; n <= usedPageCount; ++n) {
        const PageCell page = getUsedPage(n);
        ExporterDXF exporter(perSheetFileName(path, n), &doc, 1);
        const double x0 = page.column * width, y0 = page.row * height;
        exporter.setClipRect(x0, x0 + width, y0, y0 + height);
        if (exporter.write() != 0) {
            showMessage(203);
            return false;
        }
    }
    return true;
}
