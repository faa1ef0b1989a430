#include "output/SheetFiles.h"

#include <algorithm>
#include <cctype>

#include "core/CoreUi.h"
#include "core/Document.h"
#include "core/PathUtils.h"
#include "output/ExporterDXF.h"
#include "output/UsedPages.h"
#include "platform/Format.h"

std::string lowerCaseExtension(const std::string& path)
{
    std::string extension = getFileExtension(path);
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
    rebuildUsedPages(&doc);
    const double width = doc.settings.paper.getPrintableWidth();
    const double height = doc.settings.paper.getPrintableHeight();
    for (int n = 1; n <= usedPageCount; ++n) {
        const PageCell page = getUsedPage(n);
        const double x0 = page.column * width, y0 = page.row * height;
        if (write(perSheetFileName(path, n), x0, x0 + width, y0, y0 + height) != 0) {
            showMessage(203);
            return false;
        }
    }
    return true;
}

bool exportDxfForCutting(GFdoc& doc, const std::string& path)
{
    if (doc.pattern == nullptr)
        return false;
    if (lowerCaseExtension(path) != ".dxf") {
        showMessage(189);
        return false;
    }
    return writeSheetFiles(doc, path, [&doc](const std::string& file, double x0, double x1, double y0, double y1) {
        ExporterDXF exporter(file, &doc, 1);
        exporter.setClipRect(x0, x1, y0, y1);
        return exporter.write();
    });
}
