// The single-file vector exports (SVG, DXF, EPS, EMF) under the progress window: one step per
// part, Cancel leaves no file and no temporary file, and the file written without a Cancel is
// the same, byte for byte, as the one written without a window.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "core/document/Document.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEMF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterSVG.h"
#include "output/OutputProgress.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"
#include "unfold/Unfolder.h"

using namespace outtest;

namespace {

using WriteFile = int (*)(const std::string& path, GFdoc* doc, OutputProgress* progress);

struct Format {
    const char* extension;
    WriteFile write;
    // MD5 of the cut cube's file with and without flaps, as the exporter wrote it before it had
    // a progress window.
    const char* withFlaps;
    const char* withoutFlaps;
};

const Format kFormats[] = {
    {".svg", [](const std::string& path, GFdoc* doc, OutputProgress* p) { return ExporterSVG(path, doc).write(p); },
     "89ae9f2a5d42f8543eb6ffc0a26aa794", "060dcb247a6c6e89117dc9506c750aeb"},
    {".dxf", [](const std::string& path, GFdoc* doc, OutputProgress* p) { return ExporterDXF(path, doc, 0).write(p); },
     "f0f5ac3029b9ad22c26f2a9c5106f423", "40378ac71f88e789543ad1286d05a338"},
    {".eps",
     [](const std::string& path, GFdoc* doc, OutputProgress* p) { return ExporterEPS(path, doc->pattern).write(p); },
     "8e1484246c1f2988215ea2b4d46d9ec1", "6383fd8cc44cdeecee5554c60208d508"},
    {".emf", [](const std::string& path, GFdoc* doc, OutputProgress* p) { return ExporterEMF(path, doc).write(p); },
     "68efdfb1d8b59adfddb4480f185afa12", "ea2f541e0cde4d27d748f40d54683f2e"},
};

std::string md5Of(const std::string& path)
{
    const std::string bytes = readFile(path);
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

} // namespace

// Without a Cancel: one step per part (in the flap outlines' pass, or in the part-edge pass when
// no flaps are drawn), the file alone in its folder, and the same bytes as before the window.
TEST(VectorExportProgress, OneStepPerPartAndTheSameBytes)
{
    for (const bool drawFlaps : {true, false}) {
        CutCube cube(drawFlaps);
        const int parts = static_cast<int>(cube.doc->pattern->parts.size());
        ASSERT_EQ(parts, 6);
        std::vector<int> everyPart(parts);
        std::iota(everyPart.begin(), everyPart.end(), 0);
        for (const Format& format : kFormats) {
            SCOPED_TRACE(std::string(format.extension) + (drawFlaps ? " with flaps" : " without flaps"));
            RecordingCoreUi ui;
            const std::string folder = tempFolder("vectorprogress");
            const std::string file = folder + "/cube" + format.extension;
            {
                OutputProgress progress(kExportingProgressTitle, 0);
                EXPECT_EQ(format.write(file, cube.doc.get(), &progress), 0);
            }
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{std::string("cube") + format.extension});
            EXPECT_EQ(md5Of(file), drawFlaps ? format.withFlaps : format.withoutFlaps);
            ASSERT_EQ(ui.progressLogs.size(), 1u);
            const RecordingProgress::Log& log = ui.progressLogs.front();
            EXPECT_EQ(log.title, kExportingProgressTitle);
            EXPECT_EQ(log.beginModalCalls, 1);
            EXPECT_EQ(log.upper, parts);
            EXPECT_EQ(log.positions, everyPart);
            EXPECT_EQ(log.messages.front(), "1/6");
            EXPECT_EQ(log.messages.back(), "6/6");
            EXPECT_TRUE(log.destroyed);
            EXPECT_TRUE(ui.messages.empty());

            // Without a window (the per-sheet files): the same bytes.
            const std::string quiet = folder + "/quiet" + format.extension;
            EXPECT_EQ(format.write(quiet, cube.doc.get(), nullptr), 0);
            EXPECT_EQ(readFile(quiet), readFile(file));
        }
    }
}

// A Cancel at the first report (the first part), at a later part, or once the lines are built
// (the seventh pump: the first while the lines are written, or the one after the build): 2, no
// file, no temporary file, an existing file unchanged, nothing said.
TEST(VectorExportProgress, CancelLeavesNoFileAndNoTemporaryFile)
{
    CutCube cube(true);
    for (const Format& format : kFormats) {
        for (const int cancelAfterPumps : {1, 3, 7}) {
            SCOPED_TRACE(std::string(format.extension) + " cancelled after " + std::to_string(cancelAfterPumps));
            RecordingCoreUi ui;
            ui.cancelProgressAfterPumps = cancelAfterPumps;
            const std::string folder = tempFolder("vectorcancel");
            {
                OutputProgress progress(kExportingProgressTitle, 0);
                EXPECT_EQ(format.write(folder + "/new" + format.extension, cube.doc.get(), &progress), 2);
            }
            EXPECT_TRUE(filesIn(folder).empty());
            ASSERT_EQ(ui.progressLogs.size(), 1u);
            ASSERT_FALSE(ui.progressLogs.front().positions.empty());
            EXPECT_EQ(ui.progressLogs.front().positions.back(), std::min(cancelAfterPumps, 6) - 1); // the last part shown

            const std::string old = folder + "/old" + format.extension;
            std::ofstream(old) << "old";
            {
                OutputProgress progress(kExportingProgressTitle, 0);
                EXPECT_EQ(format.write(old, cube.doc.get(), &progress), 2);
            }
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{std::string("old") + format.extension});
            EXPECT_EQ(readFile(old), "old");
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}
