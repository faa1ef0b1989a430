/*
 * Checks the DXF exporter by writing real files and parsing them back. The text is cut into
 * group-code pairs, from which LINE and TEXT entities are collected and compared by layer, colour
 * and position; ezdxf gives a second opinion on some of the files. The tests cover the whole
 * pattern, a clipped sheet and the cutting mode, whose coordinates, marks and label heights
 * differ. The last tests go through the export for cutting, which writes one file per used sheet
 * and reports through the recording UI.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/document/UsedPages.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/SheetFiles.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"

using namespace outtest;

namespace {

// Fields keep these defaults when the entity lacks the matching group code.
struct DxfLine {
    std::string layer;
    int colour = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct DxfText {
    std::string layer;
    std::string text;
    double x = 0, y = 0, height = 0, angle = 0;
};

// Group-code pairs of the file (codes trimmed).
std::vector<std::pair<std::string, std::string>> pairs(const std::string& dxf)
{
    // A DXF file alternates code lines and value lines, so the lines are taken two at a time; an
    // unpaired last line is dropped.
    const std::vector<std::string> lines = crlfLines(dxf);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::string code = lines[i];
        // Codes are written padded, as in "  0"; trimming lets the callers compare with "0".
        // Values stay as written.
        code.erase(0, code.find_first_not_of(' '));
        out.emplace_back(code, lines[i + 1]);
    }
    return out;
}

std::vector<DxfLine> linesOf(const std::string& dxf)
{
    std::vector<DxfLine> lines;
    const auto p = pairs(dxf);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != std::pair<std::string, std::string>{"0", "LINE"})
            continue;
        DxfLine line;
        // The entity's data runs up to the next pair with code 0, which starts another entity or
        // ends the section.
        for (++i; i < p.size() && p[i].first != "0"; ++i) {
            const std::string& c = p[i].first;
            const std::string& v = p[i].second;
            // Code 8 is the layer and 62 the colour; 10 and 20 are the start point, 11 and 21 the
            // end point.
            if (c == "8") line.layer = v;
            if (c == "62") line.colour = std::stoi(v);
            if (c == "10") line.x1 = std::stod(v);
            if (c == "20") line.y1 = std::stod(v);
            if (c == "11") line.x2 = std::stod(v);
            if (c == "21") line.y2 = std::stod(v);
        }
        // Step back onto the code 0 pair, since the outer loop is about to advance. Without this,
        // the second of two adjacent LINE entities would be skipped.
        --i;
        lines.push_back(line);
    }
    return lines;
}

// Works like linesOf, with the same step back at the end of an entity.
std::vector<DxfText> textsOf(const std::string& dxf)
{
    std::vector<DxfText> texts;
    const auto p = pairs(dxf);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != std::pair<std::string, std::string>{"0", "TEXT"})
            continue;
        DxfText text;
        for (++i; i < p.size() && p[i].first != "0"; ++i) {
            const std::string& c = p[i].first;
            const std::string& v = p[i].second;
            if (c == "8") text.layer = v;
            // In a TEXT entity code 1 is the string, 40 the height and 50 the rotation; 10 and 20
            // are the insertion point.
            if (c == "1") text.text = v;
            if (c == "10") text.x = std::stod(v);
            if (c == "20") text.y = std::stod(v);
            if (c == "40") text.height = std::stod(v);
            if (c == "50") text.angle = std::stod(v);
        }
        --i;
        texts.push_back(text);
    }
    return texts;
}

// Layer and colour must both match, so a line on the right layer in a wrong colour lowers the
// count.
int countLayer(const std::vector<DxfLine>& lines, const std::string& layer, int colour)
{
    int n = 0;
    for (const DxfLine& l : lines)
        n += l.layer == layer && l.colour == colour;
    return n;
}

// ezdxf reads the file and its audit finds nothing to fix.
void expectEzdxfAccepts(const std::string& file)
{
    // With -c, sys.argv[1] is the first argument after the script, here the file. The printed
    // counts reach the failure message through the tool's output. A missing ezdxf also gives a
    // nonzero exit code and fails the test.
    const std::string script = "import ezdxf,sys\n"
                               "doc = ezdxf.readfile(sys.argv[1])\n"
                               "a = doc.audit()\n"
                               "print('errors', len(a.errors), 'fixes', len(a.fixes))\n"
                               "sys.exit(1 if a.has_errors or a.has_fixes else 0)\n";
    const ToolResult r = runTool("/usr/bin/python3", {"-c", script, file});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

} // namespace

TEST(DxfExport, UnfoldedCubeHeaderAndLayers)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    const std::string file = tempFolder("dxf") + "/cube.dxf";
    ExporterDXF exporter(file, cube.doc.get(), 0);
    ASSERT_EQ(exporter.write(), 0);
    const std::string dxf = readFile(file);
    // Equal counts mean that no line ends in a bare LF.
    EXPECT_EQ(countOf(dxf, "\n"), countOf(dxf, "\r\n"));
    const std::vector<std::string> lines = crlfLines(dxf);
    const std::vector<std::string> head = {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009",
                                           "  9", "$INSUNITS", "  70", "4", "  0", "ENDSEC"};
    // Also guards the iterator arithmetic below: a shorter file would make both slices run out of
    // range.
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), (std::vector<std::string>{"  0", "ENDSEC", "  0", "EOF"}));

    const auto entities = linesOf(dxf);
    // The 7 cuts have two sides each. Seven sides carry a flap, drawn with its three free edges,
    // and seven are plain: 7 x 3 + 7 = 28.
    EXPECT_EQ(countLayer(entities, "CutLine", 8), 28);
    // The 5 folds between faces plus the 7 folds where the flaps join: 12. Together with the 28
    // cut lines that makes the 40 entities below.
    EXPECT_EQ(countLayer(entities, "MountainLine", 5), 12);
    EXPECT_EQ(entities.size(), 40u);
    EXPECT_EQ(countOf(dxf, "RegistrationMark"), 0);
    expectEzdxfAccepts(file);
}

TEST(DxfExport, CoordinateMappingOfTheThreeModes)
{
    EmptyPatternDocument d;
    patternfix::squarePart(*d.doc->pattern, d.object(), 0, 10, 100); // extent y 10 .. 110
    patternfix::squarePart(*d.doc->pattern, d.object(), 190, 20, 10);
    d.doc->pattern->updateExtent(true);
    const std::string folder = tempFolder("dxfmap");

    ExporterDXF whole(folder + "/whole.dxf", d.doc.get(), 0);
    ASSERT_EQ(whole.write(), 0);
    // Counts how many line ends meet at each point. A corner of a closed square joins two lines,
    // hence the 2 expected for each corner below.
    std::map<std::pair<double, double>, int> ends;
    for (const DxfLine& l : linesOf(readFile(folder + "/whole.dxf"))) {
        ++ends[{l.x1, l.y1}];
        ++ends[{l.x2, l.y2}];
    }
    // The whole pattern is flipped about its extent's lower edge at 110: pattern y 10 becomes 110
    // - 10 = 100, and 20 becomes 90.
    EXPECT_EQ((ends[{0.0, 100.0}]), 2); // pattern (0, 10)
    EXPECT_EQ((ends[{0.0, 0.0}]), 2);   // pattern (0, 110)
    EXPECT_EQ((ends[{190.0, 90.0}]), 2); // pattern (190, 20), x unshifted

    // Clipped sheet (1, 0): measured up from the sheet's bottom edge.
    ExporterDXF sheet(folder + "/sheet.dxf", d.doc.get(), 0);
    // The arguments are left, right, top and bottom in pattern millimetres. A4 less two 15 mm
    // margins leaves 180 x 267, so the second sheet across starts at 180.
    sheet.setClipRect(180, 360, 0, 267);
    ASSERT_EQ(sheet.write(), 0);
    const auto sheetLines = linesOf(readFile(folder + "/sheet.dxf"));
    ASSERT_EQ(sheetLines.size(), 4u); // the big square lies on sheet (0, 0)
    // The corner at pattern (190, 20) must appear as (190, 267 - 20 = 247), with x still counted
    // from the pattern's origin. Either end of a line may hold it, so the drawing direction does
    // not matter.
    bool found = false;
    for (const DxfLine& l : sheetLines)
        found |= (l.x1 == 190.0 && l.y1 == 247.0) || (l.x2 == 190.0 && l.y2 == 247.0);
    EXPECT_TRUE(found);

    // Cutting sheet (1, 0): relative to the paper's top-left corner, y negative downwards.
    ExporterDXF cutting(folder + "/cut.dxf", d.doc.get(), 1);
    cutting.setClipRect(180, 360, 0, 267);
    ASSERT_EQ(cutting.write(), 0);
    const std::string cut = readFile(folder + "/cut.dxf");
    const auto cutLines = linesOf(cut);
    // Here the margin is added and the sheet's origin removed: x is 190 - 180 + 15 = 25, y is -(20
    // + 15) = -35.
    found = false;
    for (const DxfLine& l : cutLines)
        found |= (l.layer == "CutLine" && l.x1 == 25.0 && l.y1 == -35.0) || (l.x2 == 25.0 && l.y2 == -35.0);
    EXPECT_TRUE(found);
    expectEzdxfAccepts(folder + "/cut.dxf");
}

TEST(DxfExport, RegistrationMarksOnlyInTheCuttingExport)
{
    EmptyPatternDocument d;
    // Set after the document is built, because its constructor resets the options.
    cutTomboType = 0;
    patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 10);
    d.doc->pattern->updateExtent(true);
    const std::string folder = tempFolder("dxfmarks");
    ExporterDXF cutting(folder + "/cut.dxf", d.doc.get(), 1);
    cutting.setClipRect(0, 180, 0, 267);
    ASSERT_EQ(cutting.write(), 0);
    const auto lines = linesOf(readFile(folder + "/cut.dxf"));
    std::vector<DxfLine> marks;
    for (const DxfLine& l : lines)
        if (l.layer == "RegistrationMark") {
            EXPECT_EQ(l.colour, 92);
            marks.push_back(l);
        }
    ASSERT_EQ(marks.size(), 8u); // the square as four lines, two L marks of two lines
    // The marks are compared by index, so their order counts too: entries 0 to 3 are the square, 4
    // to 7 the L marks. The first line runs 5 mm down from (15.88, -15.88).
    EXPECT_DOUBLE_EQ(marks[0].x1, 15.88);
    EXPECT_DOUBLE_EQ(marks[0].y1, -15.88);
    EXPECT_DOUBLE_EQ(marks[0].y2, -20.88);
    // On paper 210 mm wide the mirrored inset is 210 - 15.88 = 194.12, and the leg starts 20 mm
    // before it. The next mark line ends 20 mm below -15.88.
    EXPECT_DOUBLE_EQ(marks[4].x1, 174.12);
    EXPECT_DOUBLE_EQ(marks[5].y2, -35.88);

    // The same clip rectangle in mode 0 gives no marks, so they depend on the mode and not on the
    // clipping.
    ExporterDXF clipped(folder + "/clip.dxf", d.doc.get(), 0);
    clipped.setClipRect(0, 180, 0, 267);
    ASSERT_EQ(clipped.write(), 0);
    EXPECT_EQ(countOf(readFile(folder + "/clip.dxf"), "RegistrationMark"), 0);
    // The mark type is a global option and would otherwise carry over into later tests.
    resetOptionsToDefaults();
}

TEST(DxfExport, LabelsAndTheirHeights)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    cube.doc->settings.showEdgeIds = true;
    cube.doc->settings.showFoldAngles = true;
    const std::string folder = tempFolder("dxflabels");
    ExporterDXF whole(folder + "/whole.dxf", cube.doc.get(), 0);
    ASSERT_EQ(whole.write(), 0);
    auto texts = textsOf(readFile(folder + "/whole.dxf"));
    int ids = 0, folds = 0;
    for (const DxfText& t : texts) {
        if (t.layer == "Edge ID") {
            ++ids;
            EXPECT_DOUBLE_EQ(t.height, 1.2);
        } else if (t.layer == "Fold Angle") {
            ++folds;
            EXPECT_DOUBLE_EQ(t.height, 1.2);
            EXPECT_EQ(t.text, "m90.0");
        }
    }
    // One ID on both sides of each of the 7 cuts, and one angle on each of the 12 folds.
    EXPECT_EQ(ids, 14);
    EXPECT_EQ(folds, 12);
    expectEzdxfAccepts(folder + "/whole.dxf");

    ExporterDXF cutting(folder + "/cut.dxf", cube.doc.get(), 1);
    cutting.setClipRect(0, 180, 0, 267);
    ASSERT_EQ(cutting.write(), 0);
    texts = textsOf(readFile(folder + "/cut.dxf"));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(texts.empty());
    // In the cutting mode fold angles shrink to a twentieth, 1.2 x 0.05 = 0.06, while other labels
    // keep 1.2.
    for (const DxfText& t : texts)
        EXPECT_DOUBLE_EQ(t.height, t.layer == "Fold Angle" ? 1.2 * 0.05 : 1.2) << t.layer;
}

TEST(CuttingExport, OneFilePerUsedSheetAndTheNoneQuestionOnce)
{
    EmptyPatternDocument d;
    d.doc->pagesAcross = 2;
    d.doc->pagesDown = 1;
    patternfix::squarePart(*d.doc->pattern, d.object(), 10, 10, 10);
    // Sheets are 180 mm wide, so x = 200 puts this square on the second one and both sheets count
    // as used.
    patternfix::squarePart(*d.doc->pattern, d.object(), 200, 10, 10);
    d.doc->pattern->updateExtent(true);
    const std::string folder = tempFolder("cutting");

    RecordingCoreUi ui;
    // The given name is only a pattern: the stem keeps its case, the sheet number is added and the
    // extension becomes lower case.
    EXPECT_TRUE(exportDxfForCutting(*d.doc, folder + "/Cat.DXF"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Cat_001.dxf"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Cat_002.dxf"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Cat.DXF"));
    EXPECT_TRUE(ui.messages.empty()); // no style is None: no question
    EXPECT_NE(countOf(readFile(folder + "/Cat_002.dxf"), "RegistrationMark"), 0);

    d.doc->settings.valleyLineStyle = 1;
    // Two answers are queued although one question is expected; asking again for the second sheet
    // would show up as a second message.
    ui.answers = {MsgResult::Yes, MsgResult::No};
    EXPECT_TRUE(exportDxfForCutting(*d.doc, folder + "/Cat.dxf"));
    ASSERT_EQ(ui.messages.size(), 1u); // one question for both sheets
    EXPECT_EQ(ui.messages[0].text, "There are lines whose style is set to NONE.\n Export these unvisible edges?");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);

    ui.messages.clear();
    // An extension other than DXF is refused with a message before any sheet is written.
    EXPECT_FALSE(exportDxfForCutting(*d.doc, folder + "/Cat.svg"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 189);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Cat_001.svg"));

    ui.messages.clear();
    // The valley style is still 1, so the question comes again and needs an answer before the
    // write into the missing folder can fail.
    ui.answers = {MsgResult::No};
    EXPECT_FALSE(exportDxfForCutting(*d.doc, folder + "/missing/Cat.dxf"));
    // Two sheets are in use, but the failure is reported once.
    EXPECT_EQ(ui.count(203), 1);
}

TEST(CuttingExport, PerSheetFileNames)
{
    // The number is padded to three digits, and the extension is put in lower case while the stem
    // is left alone.
    EXPECT_EQ(perSheetFileName("/out/cat.svg", 1), "/out/cat_001.svg");
    EXPECT_EQ(perSheetFileName("/out/CAT.PNG", 12), "/out/CAT_012.png");
    EXPECT_EQ(perSheetFileName("/out/name.DXF", 2), "/out/name_002.dxf");
}
