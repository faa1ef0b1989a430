/*
 * Checks how openNativeByVersion picks a reader from the first line and the format number, and
 * what it reports when it picks none. The helpers build whole files or bare headers as bytes, and
 * `open` writes them to a temporary file, opens it into a new document and returns the result with
 * the reader kind. In these tests 0 means read, 1 refused and 3 a format that is too new. A
 * RecordingCoreUi collects the messages, so tests can tell silent refusals from reported ones.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/workfile/LegacyFileBuilder.h"
#include "tests/workfile/WorkfileFixtures.h"
#include "workfile/LoaderWorkInfoV2.h"
#include "workfile/LoaderWorkInfoV3.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/OpenByVersion.h"

namespace {

// Put into `kind` before a call; finding it afterwards shows that no reader was chosen.
constexpr int kUnset = -7;

struct Opened {
    int result;
    int kind;
};

Opened open(const std::vector<std::uint8_t>& bytes, std::unique_ptr<GFdoc>& doc)
{
    // The locale belongs to the whole process, so it is set here and the result does not depend on
    // what ran before.
    std::setlocale(LC_ALL, "C");
    doc = std::make_unique<GFdoc>();
    const auto path = legacy::writeFile(makeTempFolder("dispatch") / "file.zdk", bytes);
    int kind = kUnset;
    const int result = openNativeByVersion(path, doc.get(), false, &kind);
    return {result, kind};
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A binary header: the first line, then the format and the minor version.
std::vector<std::uint8_t> header(const std::string& line, int version)
{
    legacy::Bytes b;
    b.raw(line);
    b.i32(version);
    b.i32(0);
    return b.data;
}

// The file with its first line ("version 3\n") replaced.
std::vector<std::uint8_t> withFirstLine(std::vector<std::uint8_t> bytes, const std::string& line)
{
    // Ten is the length of "version 3\n" with its line end. The input must start with that line
    // and hold at least ten bytes.
    bytes.erase(bytes.begin(), bytes.begin() + 10);
    bytes.insert(bytes.begin(), line.begin(), line.end());
    return bytes;
}

} // namespace

TEST(Dispatch, FirstLineAndFormatChooseTheReader)
{
    legacy::Format45 format4;
    format4.version = 4;
    legacy::Format45 format5;
    auto cube = makeCubeDocument();
    const auto format6 = saveToBytes(*cube);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int result;
        int kind;
        std::size_t objects; // objects read (when the result is 0)
    };
    // Text after "version 3" on the first line does not change the choice, while another version
    // line leads to the text form. The short first line also reaches the text reader, which then
    // refuses, so the kind is set although the result is 1. Formats 0 and 3 and incomplete headers
    // are refused before a reader is chosen. The header without a minor version is given its
    // length, 10 + 4 = 14, because the string contains zero bytes.
    const Case cases[] = {
        {"format 4", legacy::format45File(format4), 0, kReaderKindFormat45, 1},
        {"format 5", legacy::format45File(format5), 0, kReaderKindFormat45, 1},
        {"format 6", format6, 0, kReaderKindFormat6, 1},
        {"format 5, more on the first line", withFirstLine(legacy::format45File(format5), "version 3xyz\n"), 0,
         kReaderKindFormat45, 1},
        {"format 6, more on the first line", withFirstLine(format6, "version 3 (binary)\n"), 0, kReaderKindFormat6, 1},
        {"text form", bytesOf(legacy::textFormFile({})), 0, kReaderKindTextForm, 1},
        {"text form behind another version line", bytesOf("version 2\n" + legacy::textFormFile({})), 0,
         kReaderKindTextForm, 1},
        {"shorter first line", bytesOf("version\n"), 1, kReaderKindTextForm, 0},
        {"format 3", header("version 3\n", 3), 1, kUnset, 0},
        {"format 0", header("version 3\n", 0), 1, kUnset, 0},
        {"header line only", bytesOf("version 3\n"), 1, kUnset, 0},
        {"format without minor version", bytesOf(std::string("version 3\n\x05\0\0\0", 14)), 1, kUnset, 0},
        {"empty file", {}, 1, kUnset, 0},
    };
    for (const Case& c : cases) {
        RecordingCoreUi ui;
        std::unique_ptr<GFdoc> doc;
        const Opened opened = open(c.bytes, doc);
        EXPECT_EQ(opened.result, c.result) << c.what;
        EXPECT_EQ(opened.kind, c.kind) << c.what;
        if (c.result == 0) {
            ASSERT_NE(doc->model, nullptr) << c.what;
            EXPECT_EQ(doc->model->objects.size(), c.objects) << c.what;
        }
        // Refusals with result 1 show no message; a newer format does, as the next test checks.
        EXPECT_TRUE(ui.messages.empty()) << c.what;
    }
}

TEST(Dispatch, NewerFormatIsRefusedWithItsMessage)
{
    // Seven is the first number after the newest format read here.
    for (int version : {7, 100}) {
        RecordingCoreUi ui;
        std::unique_ptr<GFdoc> doc;
        const Opened opened = open(header("version 3\n", version), doc);
        EXPECT_EQ(opened.result, 3);
        EXPECT_EQ(opened.kind, kUnset);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, 207);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    }
}

TEST(Dispatch, MissingFileCannotBeOpened)
{
    RecordingCoreUi ui;
    GFdoc doc;
    int kind = kUnset;
    EXPECT_EQ(openNativeByVersion(makeTempFolder("none") / "missing.zdk", &doc, false, &kind), 1);
    EXPECT_EQ(kind, kUnset);
    // The kind pointer is optional, so a null one has to be accepted.
    EXPECT_EQ(openNativeByVersion(makeTempFolder("none") / "missing.zdk", &doc, false, nullptr), 1);
}

TEST(Dispatch, PipesDevicesAndFoldersAreRefusedAtOnce)
{
    // Opening a pipe that nobody writes to would wait for ever; the alarm ends a hung run.
    const auto folder = makeTempFolder("special");
    const auto pipe = folder / "pipe.zdk";
    // Comes before the alarm is set, so a failure here leaves no alarm pending. The alarm is
    // cancelled after the loop, since its signal would otherwise end whatever test is running a
    // minute later.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(60);
    // Besides the pipe, the device would deliver bytes without end, and the folder exists but is
    // not a file.
    for (const std::filesystem::path& path : {pipe, std::filesystem::path("/dev/zero"), folder}) {
        for (bool merge : {false, true}) {
            RecordingCoreUi ui;
            GFdoc doc;
            int kind = kUnset;
            EXPECT_EQ(openNativeByVersion(path, &doc, merge, &kind), 1) << path;
            EXPECT_EQ(kind, kUnset);
        }
        // The readers refuse them as well when called directly.
        GFdoc doc;
        EXPECT_EQ(loadWorkFileV2(path, &doc, false), 1) << path;
        EXPECT_EQ(loadWorkFileV3(path, &doc, false), 1) << path;
        EXPECT_EQ(loadWorkFileV4(path, &doc, 0), 1) << path;
    }
    ::alarm(0);
}

TEST(Dispatch, MergeFlagReachesEveryReader)
{
    legacy::Format45 format5;
    auto cube = makeCubeDocument();
    // One file goes through the reader for formats 4 and 5, the other through the one for format
    // 6.
    const std::vector<std::vector<std::uint8_t>> files = {legacy::format45File(format5), saveToBytes(*cube)};
    for (const auto& bytes : files) {
        RecordingCoreUi ui;
        GFdoc doc;
        const GFdoc fresh;
        const auto path = legacy::writeFile(makeTempFolder("merge") / "file.zdk", bytes);
        ASSERT_EQ(openNativeByVersion(path, &doc, true, nullptr), 0);
        // The cube was saved with an angle of 170, custom paper and an author. Merging reads the
        // file successfully, yet these values must stay as in a new document.
        EXPECT_EQ(doc.settings.flatEdgeAngle, fresh.settings.flatEdgeAngle);
        EXPECT_EQ(doc.settings.paper.paperType, fresh.settings.paper.paperType);
        EXPECT_EQ(doc.author, "");
    }
}
