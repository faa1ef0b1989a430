// The per-sheet SVG and DXF files and the cutting-plotter DXF files under the progress window:
// one step per sheet, each sheet built from the parts that reach it with the same bytes as from
// the whole pattern, a Cancel leaves no file of the series, a failure keeps the sheets before it,
// and the cutting export's question about lines of style None comes once, before the window.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>

#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/ExporterSVG.h"
#include "output/OutputProgress.h"
#include "output/PageParts.h"
#include "output/PatternExport.h"
#include "output/PendingFiles.h"
#include "output/SheetFiles.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"
#include "unfold/Unfolder.h"

using namespace outtest;

namespace {

// The cube of side 30 mm with every edge cut, its six parts spread over a grid of 40 x 40 mm
// pages so that parts cross page borders and flaps reach under neighbouring parts.
struct SheetPattern : CutCube {
    explicit SheetPattern(bool drawFlaps, bool labels) : CutCube(drawFlaps, seventyMillimetreSheets())
    {
        doc->settings.showEdgeIds = labels;
        doc->settings.showFoldAngles = labels;
        const double places[6][2] = {{3, 3}, {36, 5}, {70, 2}, {5, 37}, {110, 70}, {150, 118}};
        for (std::size_t i = 0; i < doc->pattern->parts.size() && i < 6; ++i) {
            doc->pattern->parts[i]->x = places[i][0];
            doc->pattern->parts[i]->y = places[i][1];
        }
        doc->pattern->updateExtent(true);
        doc->updatePageCount(true);
    }
    static CPaper seventyMillimetreSheets()
    {
        CPaper paper;
        paper.paperType = kPaperTypeCustom;
        paper.customWidth = 70.0;
        paper.customHeight = 70.0;
        return paper;
    }
};

// MD5 of the folder's files, names and bytes, in name order.
std::string md5OfFolder(const std::string& folder)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const std::string& name : filesIn(folder)) {
        hash.addData(QByteArray::fromStdString(name));
        hash.addData(QByteArray::fromStdString(readFile(folder + "/" + name)));
    }
    return hash.result().toHex().toStdString();
}

enum class Series { Svg, Dxf, Cutting };

struct SeriesFormat {
    const char* name;
    Series series;
    const char* base;      // the chosen file name
    const char* sheetName; // the first sheet's file
    // MD5 of the folder (names and bytes) as the series was written before the progress window,
    // each sheet then built from every part: with flaps, edge IDs and fold angles, and without.
    const char* withFlaps;
    const char* withoutFlaps;
};

const SeriesFormat kSeries[] = {
    {"per-sheet SVG", Series::Svg, "s.svg", "s_001.svg", "dcaf14aa44543bbd37a8a52a67d8cf57",
     "768a8c3d770af330d82ef2dcb5013453"},
    {"per-sheet DXF", Series::Dxf, "s.dxf", "s_001.dxf", "ada4652036f4aed8f85b7bf68281d5e3",
     "68f49c225253f0221a7d0d100c02bf82"},
    {"cutting DXF", Series::Cutting, "c.dxf", "c_001.dxf", "536524618d19fc77696f1794be4ea936",
     "bfdb9e00a48d38a98bf6e97fbdfee644"},
};

bool exportSeries(const SeriesFormat& format, GFdoc& doc, const std::string& folder)
{
    const std::string path = folder + "/" + format.base;
    switch (format.series) {
    case Series::Svg: return exportPatternSheets(doc, path, PatternOutput::Svg);
    case Series::Dxf: return exportPatternSheets(doc, path, PatternOutput::Dxf);
    case Series::Cutting: return exportDxfForCutting(doc, path);
    }
    return false;
}

// One sheet's file written alone, without a window: from every part (`parts` null) or from the
// given ones.
int writeSheetAlone(Series series, GFdoc& doc, const std::string& file, const PageCell& page,
                    const std::vector<TKpart*>* parts)
{
    const double w = doc.settings.paper.getPrintableWidth(), h = doc.settings.paper.getPrintableHeight();
    const double x0 = page.column * w, y0 = page.row * h;
    if (series == Series::Svg) {
        ExporterSVG exporter(file, &doc);
        exporter.setClipRect(x0, x0 + w, y0, y0 + h);
        if (parts)
            exporter.limitToParts(*parts);
        return exporter.write();
    }
    ExporterDXF exporter(file, &doc, series == Series::Cutting ? 1 : 0);
    exporter.setClipRect(x0, x0 + w, y0, y0 + h);
    if (parts)
        exporter.limitToParts(*parts);
    return exporter.write();
}

} // namespace

// Without a Cancel: one step per sheet, the same files as before the window (pinned digests),
// each the same as the sheet written alone from every part.
TEST(SheetExports, OneStepPerSheetAndTheSameBytes)
{
    for (const bool flaps : {true, false}) {
        SheetPattern p(flaps, flaps);
        for (const SeriesFormat& format : kSeries) {
            SCOPED_TRACE(std::string(format.name) + (flaps ? " with flaps" : " without flaps"));
            RecordingCoreUi ui;
            const std::string folder = tempFolder("sheetseries");
            EXPECT_TRUE(exportSeries(format, *p.doc, folder));
            EXPECT_EQ(md5OfFolder(folder), flaps ? format.withFlaps : format.withoutFlaps);
            ASSERT_EQ(usedPageCount, 11);
            EXPECT_EQ(filesIn(folder).size(), 11u);
            ASSERT_EQ(ui.progressLogs.size(), 1u);
            const RecordingProgress::Log& log = ui.progressLogs.front();
            EXPECT_EQ(log.title, kExportingProgressTitle);
            EXPECT_EQ(log.beginModalCalls, 1);
            EXPECT_EQ(log.upper, 11);
            EXPECT_EQ(log.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
            EXPECT_EQ(log.messages.front(), "1/11");
            EXPECT_EQ(log.messages.back(), "11/11");
            EXPECT_GT(log.pumps, 11); // window events within the sheets too
            EXPECT_TRUE(log.destroyed);
            EXPECT_TRUE(ui.messages.empty());

            const std::vector<std::string> names = filesIn(folder);
            const std::string alone = tempFolder("sheetalone") + "/sheet";
            for (int n = 1; n <= usedPageCount; ++n) {
                SCOPED_TRACE(n);
                ASSERT_EQ(writeSheetAlone(format.series, *p.doc, alone, getUsedPage(n), nullptr), 0);
                EXPECT_EQ(readFile(folder + "/" + names[n - 1]), readFile(alone));
            }
        }
    }
}

// Each sheet builds only the lines of the parts that reach it, and gets the same lines: the
// segments of those parts from the whole pattern's build, in the same order. Fewer parts make
// no difference on the sheet; no parts leave it without lines.
TEST(SheetExports, EachSheetBuildsOnlyTheReachingPartsWithTheSameLines)
{
    for (const bool flaps : {true, false}) {
        SheetPattern p(flaps, false);
        CPattern& pattern = *p.doc->pattern;
        PatternLineList all;
        ASSERT_TRUE(buildPatternLines(pattern.parts, all, true));
        rebuildUsedPages(p.doc.get());
        std::size_t fewest = pattern.parts.size();
        for (int n = 1; n <= usedPageCount; ++n) {
            SCOPED_TRACE(n);
            const std::vector<TKpart*> reaching =
                partsReachingPage(pattern, p.doc->settings.paper, getUsedPage(n), pagePartReach(false));
            fewest = std::min(fewest, reaching.size());
            PatternLineList some;
            std::vector<std::size_t> told;
            ASSERT_TRUE(buildPatternLinesOf(pattern.parts, reaching, some, true, [&](std::size_t i) {
                told.push_back(i);
                return true;
            }));
            std::vector<std::size_t> each(reaching.size());
            for (std::size_t i = 0; i < each.size(); ++i)
                each[i] = i;
            EXPECT_EQ(told, each);
            std::vector<const PatternLine*> expected;
            for (const auto& line : all)
                if (std::find(reaching.begin(), reaching.end(), line->part) != reaching.end())
                    expected.push_back(line.get());
            ASSERT_EQ(some.size(), expected.size());
            for (std::size_t i = 0; i < some.size(); ++i) {
                const PatternLine& a = *some[i];
                const PatternLine& b = *expected[i];
                EXPECT_TRUE(a.start.x == b.start.x && a.start.y == b.start.y && a.end.x == b.end.x &&
                            a.end.y == b.end.y && a.part == b.part && a.style == b.style &&
                            a.isFlapOutline == b.isFlapOutline && a.lineKind == b.lineKind && a.r == b.r &&
                            a.g == b.g && a.b == b.b)
                    << "line " << i;
            }

            const std::string folder = tempFolder("sheetparts");
            for (const Series series : {Series::Svg, Series::Dxf, Series::Cutting}) {
                RecordingCoreUi ui;
                ASSERT_EQ(writeSheetAlone(series, *p.doc, folder + "/every", getUsedPage(n), nullptr), 0);
                ASSERT_EQ(writeSheetAlone(series, *p.doc, folder + "/reaching", getUsedPage(n), &reaching), 0);
                const std::vector<TKpart*> none;
                ASSERT_EQ(writeSheetAlone(series, *p.doc, folder + "/none", getUsedPage(n), &none), 0);
                EXPECT_EQ(readFile(folder + "/reaching"), readFile(folder + "/every"));
                EXPECT_EQ(countOf(readFile(folder + "/none"), series == Series::Svg ? "<path" : "CutLine"), 0);
            }
        }
        // Some sheet is reached by only part of the pattern.
        EXPECT_LT(fewest, pattern.parts.size());
    }
}

// A Cancel at the first report (the first sheet) or at a later sheet: false, nothing said, no
// file of the series and no temporary file; an existing sheet file keeps its bytes.
TEST(SheetExports, CancelLeavesNoFileOfTheSeries)
{
    SheetPattern p(true, true);
    for (const SeriesFormat& format : kSeries) {
        // The window events of a whole series; a Cancel half-way falls on a later sheet.
        int pumps = 0;
        {
            RecordingCoreUi ui;
            ASSERT_TRUE(exportSeries(format, *p.doc, tempFolder("sheetcount")));
            pumps = ui.progressLogs.front().pumps;
        }
        for (const int cancelAfterPumps : {1, pumps / 2}) {
            SCOPED_TRACE(std::string(format.name) + " cancelled after " + std::to_string(cancelAfterPumps));
            for (const bool existing : {false, true}) {
                RecordingCoreUi ui;
                ui.cancelProgressAfterPumps = cancelAfterPumps;
                const std::string folder = tempFolder("sheetcancel");
                if (existing)
                    std::ofstream(folder + "/" + format.sheetName) << "old";
                EXPECT_FALSE(exportSeries(format, *p.doc, folder));
                if (existing) {
                    EXPECT_EQ(filesIn(folder), std::vector<std::string>{format.sheetName});
                    EXPECT_EQ(readFile(folder + "/" + format.sheetName), "old");
                } else {
                    EXPECT_TRUE(filesIn(folder).empty());
                }
                ASSERT_EQ(ui.progressLogs.size(), 1u);
                const RecordingProgress::Log& log = ui.progressLogs.front();
                ASSERT_FALSE(log.positions.empty());
                if (cancelAfterPumps == 1)
                    EXPECT_EQ(log.positions.back(), 0);
                else
                    EXPECT_GE(log.positions.back(), 3); // a later sheet, some files already written
                EXPECT_LT(log.positions.back(), 10);
                EXPECT_TRUE(log.destroyed);
                EXPECT_TRUE(ui.messages.empty());
            }
        }
    }
}

// A sheet that cannot be written (its name is taken by a folder) ends the series with string
// 203, once; the sheets before it stay, no later sheet is written.
TEST(SheetExports, FailureKeepsTheSheetsBeforeIt)
{
    SheetPattern p(true, false);
    for (const SeriesFormat& format : kSeries) {
        SCOPED_TRACE(format.name);
        RecordingCoreUi ui;
        const std::string folder = tempFolder("sheetfail");
        std::string third = format.sheetName;
        third.replace(third.find("_001"), 4, "_003");
        std::filesystem::create_directory(folder + "/" + third);
        EXPECT_FALSE(exportSeries(format, *p.doc, folder));
        EXPECT_EQ(ui.count(203), 1);
        EXPECT_EQ(ui.messages.size(), 1u);
        std::string second = format.sheetName;
        second.replace(second.find("_001"), 4, "_002");
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{format.sheetName, second, third}));
        EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + third));
    }
}

// The question about lines of style None: once, before the progress window opens, and its answer
// holds for every sheet, as when each sheet was asked and answered the same.
TEST(SheetExports, CuttingAsksAboutNoneLinesOnceBeforeTheWindow)
{
    SheetPattern p(true, false);
    p.doc->settings.cutLineStyle = 1;
    for (const MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
        RecordingCoreUi ui;
        ui.answers = {answer};
        const std::string folder = tempFolder("sheetnone");
        EXPECT_TRUE(exportDxfForCutting(*p.doc, folder + "/c.dxf"));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "There are lines whose style is set to NONE.\n Export these unvisible edges?");
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Question);
        EXPECT_EQ(ui.messages[0].progressWindowsOpen, 0);
        EXPECT_EQ(ui.progressLogs.size(), 1u);

        // The same files as sheets written alone, each asked and answered the same.
        const std::vector<std::string> names = filesIn(folder);
        ASSERT_EQ(names.size(), 11u);
        const std::string alone = tempFolder("sheetnonealone") + "/sheet";
        for (int n = 1; n <= usedPageCount; ++n) {
            RecordingCoreUi each;
            each.answers = {answer};
            ASSERT_EQ(writeSheetAlone(Series::Cutting, *p.doc, alone, getUsedPage(n), nullptr), 0);
            EXPECT_EQ(each.messages.size(), 1u);
            EXPECT_EQ(readFile(folder + "/" + names[n - 1]), readFile(alone)) << n;
        }
    }
    // None of the styles is None: no question.
    p.doc->settings.cutLineStyle = 0;
    RecordingCoreUi ui;
    EXPECT_TRUE(exportDxfForCutting(*p.doc, tempFolder("sheetnone") + "/c.dxf"));
    EXPECT_TRUE(ui.messages.empty());
}


// A step begun while no update is due shows at the next keepAlive that finds one due (a series
// lets window events through within its sheets, so the bar and the count follow the sheets).
TEST(SheetExports, AStepNotShownShowsAtTheNextUpdate)
{
    RecordingCoreUi ui;
    OutputProgress progress(kExportingProgressTitle, 3);
    RecordingProgress::Log& log = ui.progressLogs.front();
    EXPECT_TRUE(progress.step(0));
    log.updatesDue = {false, false, true};
    EXPECT_TRUE(progress.step(1)); // not due: not shown
    EXPECT_TRUE(progress.keepAlive()); // not due: events only
    EXPECT_EQ(log.positions, std::vector<int>{0});
    EXPECT_TRUE(progress.keepAlive()); // due: step 1 shows
    EXPECT_EQ(log.positions, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.messages, (std::vector<std::string>{"1/3", "2/3"}));
    EXPECT_TRUE(progress.keepAlive()); // nothing left to show
    EXPECT_EQ(log.positions.size(), 2u);
}

// A series longer than the number of files the process may keep open still waits whole and is
// named whole.
TEST(SheetExports, ASeriesIsNotBoundByTheOpenFileLimit)
{
    const std::string folder = tempFolder("sheetseries");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    PendingFiles series;
    bool written = true;
    for (int i = 0; i < 200 && written; ++i) {
        auto file = std::make_unique<AtomicFileWriter>(folder + "/sheet_" + std::to_string(i) + ".svg");
        written = file->open() && file->write("<svg/>", 6);
        series.add(std::move(file));
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(written) << "written " << series.size();
    // Waiting files are hidden temporaries until the series is named.
    for (const std::string& name : filesIn(folder))
        EXPECT_EQ(name[0], '.') << name;
    EXPECT_TRUE(series.commitAll());
    EXPECT_EQ(filesIn(folder).size(), 200u);
}
