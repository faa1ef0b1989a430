/*
 * Merges a second cube document into the current one and checks what moves, where it lands and
 * when the merge is refused. The receiver is the global current document, which the tests set with
 * CurrentDocument before calling mergeImportedDocument. Objects, materials, parts, texts, images
 * and groups move over as the same pointers, and the imported document is left without them. A
 * refusal must leave both sides unchanged and show one message. The last two tests cover the
 * reading step before a merge, which turns away files that stay locked, and the replacement of
 * fonts that are not installed.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/workfile/LegacyFileBuilder.h"
#include "tests/workfile/WorkfileFixtures.h"
#include "workfile/LoaderWorkInfoV3.h"
#include "workfile/Lock.h"
#include "workfile/Merge.h"

namespace {

// Makes a document the current one for the lifetime of the guard.
class CurrentDocument {
public:
    // mergeImportedDocument is given just the imported document, so the receiver has to be set
    // here. The guard does not own the document.
    explicit CurrentDocument(GFdoc* doc) : previous_(g_pGFdoc) { g_pGFdoc = doc; }
    ~CurrentDocument() { g_pGFdoc = previous_; }

private:
    // Restored on destruction, so guards may be nested as long as they end in reverse order.
    GFdoc* previous_;
};

// Writes a cube in the older format and reads it back, with merge passed on to the loader. A
// failed load is recorded, but the document is still returned, because ASSERT cannot be used in a
// function that returns a value.
std::unique_ptr<GFdoc> readCube(const legacy::Format45& options, bool merge)
{
    std::setlocale(LC_ALL, "C");
    auto doc = std::make_unique<GFdoc>();
    const auto path = legacy::writeFile(makeTempFolder("merge") / "cube.zdk", legacy::format45File(options));
    EXPECT_EQ(loadWorkFileV3(path, doc.get(), merge), 0);
    return doc;
}

std::unique_ptr<GFdoc> cubeWithPattern(bool merge)
{
    return readCube(legacy::Format45{}, merge);
}

std::unique_ptr<GFdoc> cubeWithoutPattern(bool merge)
{
    legacy::Format45 options;
    options.withPattern = false;
    return readCube(options, merge);
}

// Searches by text because this message is not identified by a string number in these tests,
// unlike 210 or 186.
bool cannotMergeShown(const RecordingCoreUi& ui)
{
    for (const auto& m : ui.messages)
        if (m.text == "This file cannot be merged.")
            return true;
    return false;
}

} // namespace

TEST(Merge, WithoutPatternsOnlyObjectsAndMaterialsAreAppended)
{
    RecordingCoreUi ui;
    auto current = cubeWithoutPattern(false);
    auto imported = cubeWithoutPattern(true);
    // Declared after current, so it is destroyed first and the global does not outlive the
    // document it points to.
    CurrentDocument guard(current.get());
    // The pointers are kept from before the merge to show that the objects themselves are moved
    // and not copied.
    CModelObject* added = imported->model->objects[0];
    CMaterial* addedMaterial = imported->model->materials[0];

    ASSERT_TRUE(mergeImportedDocument(imported.get()));
    CModel& model = *current->model;
    ASSERT_EQ(model.objects.size(), 2u);
    EXPECT_EQ(model.objects[1], added);
    // The back pointer has to follow the object, or it would still name the imported model.
    EXPECT_EQ(added->model, &model);
    ASSERT_EQ(model.materials.size(), 4u);
    EXPECT_EQ(model.materials[2], addedMaterial);
    // The receiver already has 2 materials, so imported index 0 becomes 2 and 1 becomes 3. A face
    // without a material keeps -1 and must not be shifted to 1.
    const int expected[6] = {2, 3, -1, 2, 3, -1};
    for (size_t f = 0; f < 6; ++f)
        EXPECT_EQ(added->faces[f]->materialIndex, expected[f]) << f;
    EXPECT_EQ(model.objects[0]->faces[0]->materialIndex, 0);
    // Merging two documents without patterns does not create one.
    EXPECT_EQ(current->pattern, nullptr);
    // The imported lists are emptied, so that the moved items have a single holder once the
    // imported document goes away.
    EXPECT_TRUE(imported->model->objects.empty());
    EXPECT_TRUE(imported->model->materials.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Merge, ImportedElementsGoBelowAWidePatternAndRightOfATallOne)
{
    struct Case {
        PatternExtent extent;
        double dx, dy;
    };
    // An extent is left, top, width, height. If it is wider than high, the import goes below, at
    // top + height: 10 + 40 = 50 in the last row, where the left edge of -50 plays no part.
    // Otherwise it goes to the right, at left + width: 10 + 100 = 110 in the third row, which also
    // shows that a square counts as tall.
    const Case cases[] = {
        {{0, 0, 300, 200}, 0, 200},
        {{0, 0, 100, 300}, 100, 0},
        {{10, 20, 100, 100}, 110, 0},
        {{-50, 10, 300, 40}, 0, 50},
    };
    for (const Case& c : cases) {
        RecordingCoreUi ui;
        auto current = cubeWithPattern(false);
        auto imported = cubeWithPattern(true);
        CurrentDocument guard(current.get());
        // Overrides the extent that came with the file, so the expected shift follows from the row
        // alone.
        current->pattern->extent = c.extent;
        CPattern& source = *imported->pattern;
        TKpart* part = source.parts[1];
        TKstring* text = source.texts[0];
        TKimage* image = source.imagesInFront[0];
        // The merge moves these same elements in place, so their old positions have to be saved
        // first.
        const double partX = part->x, partY = part->y, textX = text->x, textY = text->y, imageX = image->x,
                     imageY = image->y;

        ASSERT_TRUE(mergeImportedDocument(imported.get()));
        CPattern& target = *current->pattern;
        ASSERT_EQ(target.parts.size(), 4u);
        // Imported parts go behind the existing 2 in their old order, so imported part 1 ends up
        // at index 3.
        EXPECT_EQ(target.parts[3], part);
        EXPECT_EQ(part->ownerPattern, &target);
        EXPECT_DOUBLE_EQ(part->x, partX + c.dx);
        EXPECT_DOUBLE_EQ(part->y, partY + c.dy);
        ASSERT_EQ(target.texts.size(), 2u);
        EXPECT_EQ(target.texts[1], text);
        EXPECT_DOUBLE_EQ(text->x, textX + c.dx);
        EXPECT_DOUBLE_EQ(text->y, textY + c.dy);
        ASSERT_EQ(target.imagesInFront.size(), 2u);
        EXPECT_DOUBLE_EQ(image->x, imageX + c.dx);
        EXPECT_DOUBLE_EQ(image->y, imageY + c.dy);
        EXPECT_EQ(target.imageMaterials.size(), 2u);
        // The material list of the images is moved separately from the images, and each image must
        // still point at its own entry.
        EXPECT_EQ(target.imageMaterials[1], image->material);
        // The moved faces point at parts of the receiving pattern.
        CModelObject* addedCube = current->model->objects[1];
        EXPECT_EQ(addedCube->faces[1]->part, part);
        EXPECT_TRUE(source.parts.empty());
        EXPECT_TRUE(source.texts.empty());
        EXPECT_TRUE(source.imagesInFront.empty());
        EXPECT_TRUE(source.imageMaterials.empty());
    }
}

TEST(Merge, ImportedPatternAtHalfTheScaleIsDoubledExceptItsImages)
{
    RecordingCoreUi ui;
    auto current = cubeWithPattern(false);
    auto imported = cubeWithPattern(true);
    CurrentDocument guard(current.get());
    // Set to a known value so that the check at the end would notice if the merge scaled this
    // setting along with the flaps.
    current->settings.defaultFlapHeightMM = 4.0;
    // Wider than high, so the import is shifted by 200 in y and by 0 in x.
    current->pattern->extent = {0, 0, 300, 200};
    CPattern& source = *imported->pattern;
    // The receiver's scale is 20, so the import has 10 and its elements are enlarged by 20 / 10 =
    // 2.
    source.patternScale = current->pattern->patternScale / 2.0;
    TKpart* part = source.parts[0];
    TKstring* text = source.texts[0];
    TKimage* image = source.imagesInFront[0];
    CHalfEdge* corner = imported->model->objects[0]->faces[1]->corners[2];
    const double width = part->width, partY = part->y, cornerX = corner->pos2D.x, flap = corner->flapHeight;
    const double textX = text->x, textY = text->y, imageWidth = image->width, imageY = image->y;
    const int fontSize = text->fontSize;

    ASSERT_TRUE(mergeImportedDocument(imported.get()));
    EXPECT_DOUBLE_EQ(part->width, 2 * width);
    // Scaling comes before the shift: 2 * y + 200, not 2 * (y + 200). The offset is already in
    // units of the receiving pattern.
    EXPECT_DOUBLE_EQ(part->y, 2 * partY + 200);
    EXPECT_DOUBLE_EQ(corner->pos2D.x, 2 * cornerX);
    EXPECT_DOUBLE_EQ(corner->flapHeight, 2 * flap);
    EXPECT_DOUBLE_EQ(text->x, 2 * textX);
    EXPECT_DOUBLE_EQ(text->y, 2 * textY + 200);
    EXPECT_EQ(text->fontSize, 2 * fontSize);
    // Images keep their size and their unscaled position and take just the shift.
    EXPECT_DOUBLE_EQ(image->width, imageWidth);
    EXPECT_DOUBLE_EQ(image->y, imageY + 200);
    // The pattern scale of the current document and its default flap height stay.
    EXPECT_DOUBLE_EQ(current->pattern->patternScale, 20.0);
    EXPECT_DOUBLE_EQ(current->settings.defaultFlapHeightMM, 4.0);
}

TEST(Merge, GroupsMoveWithTheirMembers)
{
    RecordingCoreUi ui;
    auto current = makeCubeDocument();
    std::unique_ptr<GFdoc> imported;
    // The trip through saved bytes gives a second, independent cube, read with the merge flag set.
    ASSERT_EQ(loadFromBytes(saveToBytes(*makeCubeDocument()), imported, 1), 0);
    CurrentDocument guard(current.get());
    CPattern& source = *imported->pattern;
    ASSERT_EQ(source.groups.size(), 2u);
    TKgroup* outer = source.groups[0];
    TKelement* member = outer->members[0];
    // Group and member both store their own position, so both are saved to compare how far each
    // one moves.
    const double groupX = outer->x, groupY = outer->y, memberX = member->x, memberY = member->y;

    ASSERT_TRUE(mergeImportedDocument(imported.get()));
    // 2 existing groups and 2 imported ones; the first imported group lands at index 2.
    ASSERT_EQ(current->pattern->groups.size(), 4u);
    EXPECT_EQ(current->pattern->groups[2], outer);
    // The shift is taken from a member, so the test does not depend on the cube's extent.
    const double dx = member->x - memberX, dy = member->y - memberY;
    // Without this check the comparisons below would also pass if nothing had moved at all.
    EXPECT_GT(dx + dy, 0.0);
    EXPECT_DOUBLE_EQ(outer->x, groupX + dx);
    EXPECT_DOUBLE_EQ(outer->y, groupY + dy);
    EXPECT_TRUE(source.groups.empty());
}

TEST(Merge, RefusalsChangeNothing)
{
    struct Case {
        const char* what;
        bool currentHasPattern;
        bool importedHasPattern;
        // Applied after loading, so these rows test the checks in mergeImportedDocument itself and
        // not those of the reader.
        void (*change)(GFdoc& imported);
        int stringId;        // expected message string, 0 for "This file cannot be merged."
    };
    // NaN has a row of its own because a test such as scale <= 0 is false for it. The last two
    // rows cover a pattern on one side only, which has its own message, 210.
    const Case cases[] = {
        {"locked", true, true, [](GFdoc& d) { d.lockState = kLockTextureChangesAllowed; }, 0},
        {"locked without pattern", false, false, [](GFdoc& d) { d.lockState = kLockFull; }, 0},
        {"locked text form", true, true, [](GFdoc& d) { d.lockedTextForm = true; }, 0},
        {"imported scale 0", true, true, [](GFdoc& d) { d.pattern->patternScale = 0.0; }, 0},
        {"imported scale not a number", true, true, [](GFdoc& d) { d.pattern->patternScale = std::nan(""); }, 0},
        {"only the imported has a pattern", false, true, [](GFdoc&) {}, 210},
        {"only the current has a pattern", true, false, [](GFdoc&) {}, 210},
    };
    for (const Case& c : cases) {
        RecordingCoreUi ui;
        auto current = c.currentHasPattern ? cubeWithPattern(false) : cubeWithoutPattern(false);
        auto imported = c.importedHasPattern ? cubeWithPattern(true) : cubeWithoutPattern(true);
        c.change(*imported);
        CurrentDocument guard(current.get());
        EXPECT_FALSE(mergeImportedDocument(imported.get())) << c.what;
        // The receiver keeps its 1 object, 2 materials and 2 parts, so a refusal has to be decided
        // before anything is moved.
        EXPECT_EQ(current->model->objects.size(), 1u) << c.what;
        EXPECT_EQ(current->model->materials.size(), 2u) << c.what;
        EXPECT_EQ(imported->model->objects.size(), 1u) << c.what;
        // The imported object must still point at its own model, which shows that it was not
        // partly handed over.
        EXPECT_EQ(imported->model->objects[0]->model, imported->model) << c.what;
        if (current->pattern) {
            EXPECT_EQ(current->pattern->parts.size(), 2u) << c.what;
        }
        // Stops if there is no message, since the lines below read the first one.
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        if (c.stringId == 0)
            EXPECT_TRUE(cannotMergeShown(ui)) << c.what;
        else
            EXPECT_EQ(ui.messages[0].stringId, c.stringId) << c.what;
    }
}

TEST(Merge, ReadingForMergeRefusesWhatStaysLocked)
{
    auto locked6 = makeCubeDocument();
    locked6->lockState = kLockFull;
    // Without a password there is no prompt that could release the lock, so this file is refused
    // straight away.
    locked6->lockHasPassword = false;
    const auto format6 = saveToBytes(*locked6);
    legacy::TextForm lockedText;
    lockedText.lockLevel = "1";
    lockedText.key = md5Hex("plivota-v2-key:1:2:6:22");
    legacy::Format45 locked5;
    locked5.lockState = 2;
    // The hashed text is the cube's 6 + 12 = 18, then the password "secret", then the lock state
    // 2.
    locked5.digest = md5Hex("18secret2");
    legacy::Format45 wrongDigest;
    wrongDigest.version = 4;
    // Starts with 17 where the cube's count is 18, so the digest does not belong to this model.
    wrongDigest.digest = md5Hex("170");
    const std::string unlockedText = legacy::textFormFile({});
    const std::string lockedTextFile = legacy::textFormFile(lockedText);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Scripted answers: an empty list cancels a prompt, and a single empty string chooses
        // viewing only.
        std::vector<std::string> passwords;
        int result;
        bool cannotMerge;
    };
    // Result 0 means read, 1 a digest that does not fit, and 3 a refusal. Viewing only is enough
    // to open a file but not to merge it, so it gives 3 with the message. Cancelling also gives 3,
    // but without a message.
    const Case cases[] = {
        {"unlocked text form", {unlockedText.begin(), unlockedText.end()}, {}, 0, false},
        {"locked text form", {lockedTextFile.begin(), lockedTextFile.end()}, {}, 3, true},
        {"format 6 locked without password", format6, {}, 3, true},
        {"format 5 locked, viewing only", legacy::format45File(locked5), {""}, 3, true},
        {"format 5 locked, cancelled", legacy::format45File(locked5), {}, 3, false},
        {"format 5 locked, right password", legacy::format45File(locked5), {"secret"}, 0, false},
        {"format 4 with a wrong digest", legacy::format45File(wrongDigest), {}, 1, false},
    };
    for (const Case& c : cases) {
        RecordingCoreUi ui;
        ui.passwords.assign(c.passwords.begin(), c.passwords.end());
        GFdoc scratch;
        const auto path = legacy::writeFile(makeTempFolder("scratch") / "second.zdk", c.bytes);
        EXPECT_EQ(readWorkFileForMerge(path, &scratch), c.result) << c.what;
        EXPECT_EQ(cannotMergeShown(ui), c.cannotMerge) << c.what;
        if (c.result == 0) {
            // A file that was read successfully must be unlocked, or the merge that follows would
            // refuse it.
            EXPECT_EQ(scratch.lockState, kLockNone) << c.what;
        }
    }
}

TEST(Merge, MissingFontsBecomeTheDefaultWithOneMessage)
{
    RecordingCoreUi ui;
    CPattern pattern;
    // The last name differs from an installed one just in case and is still replaced, so names are
    // compared exactly.
    for (const char* face : {"DejaVu Sans", "Missing One", "Missing Two", "dejavu sans"}) {
        auto* text = new TKstring();
        text->fontFace = face;
        pattern.texts.push_back(text);
    }
    // The replacement "Segoe UI" is not in this list, so it is used without checking that it is
    // installed.
    const std::vector<std::string> installed = {"DejaVu Sans", "Liberation Serif"};
    EXPECT_TRUE(checkTextFonts(&pattern, installed));
    EXPECT_EQ(pattern.texts[0]->fontFace, "DejaVu Sans");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(pattern.texts[i]->fontFace, "Segoe UI") << i;
    // Three texts are changed, but the message appears once for the whole pattern.
    EXPECT_EQ(ui.count(186), 1);
    EXPECT_EQ(ui.messages.size(), 1u);

    // Nothing missing: no message.
    RecordingCoreUi quiet;
    // Texts 2 and 3 still carry "Segoe UI" from the first call, so the list below has to include
    // it for nothing to be missing.
    pattern.texts[1]->fontFace = "Liberation Serif";
    EXPECT_FALSE(checkTextFonts(&pattern, {"DejaVu Sans", "Liberation Serif", "Segoe UI"}));
    EXPECT_TRUE(quiet.messages.empty());
}
