#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Material.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/FileFilter.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "patternview/ImageElements.h"
#include "patternview/PatternViewState.h"
#include "patternview/ui/ImageSizeDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "patternview/ui/VuzovuduViewPane.h"
#include "platform/Strings.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/TestEnv.h"

namespace {

// The unfolded cube in an 800 x 600 view state fitted to the sheet.
class ImageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setClientSize(800, 600);
        view.fitToPaper();
        setModifiedFlag(false);
    }
    void TearDown() override { resetOptionsToDefaults(); }

    std::string pictureFile(int w, int h, const char* name = "p.png")
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(10, 20, 30));
        const std::string path = (makeTempFolder() / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    TKimage* picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        return addImageElementFromBitmap(view, {}, &image, nullptr);
    }
    qvx::Vec2 visibleCentre()
    {
        return (view.screenToPage(QPoint(0, 0)) + view.screenToPage(QPoint(800, 600))) * 0.5;
    }

    pvfix::UnfoldedDocument doc;
    PatternViewState view;
};

TEST_F(ImageView, SizedAtSeventyTwoDotsPerInchWithinThePrintableWidth)
{
    doc->settings.paper.marginSide = 10; // A4: 190 mm printable
    struct Case {
        int w, h;
        double mmW, mmH;
    };
    for (const Case& c : {Case{360, 180, 127.0, 63.5}, Case{1440, 720, 190.0, 95.0}}) {
        SCOPED_TRACE(c.w);
        TKimage* image = picture(c.w, c.h);
        ASSERT_NE(image, nullptr);
        EXPECT_NEAR(image->width, c.mmW, 1e-9);
        EXPECT_NEAR(image->height, c.mmH, 1e-9);
    }
}

TEST_F(ImageView, AFileBecomesTheOnlySelectionCentredInTheVisiblePartWithOneUndoStep)
{
    view.zoom *= 3.0;
    view.panX += 40.0;
    view.panY -= 25.0;
    doc->addToSelection(doc.pattern().parts[0], false);
    const std::size_t undoBefore = doc->undoList.size();
    TKimage* image = addImageElementFromBitmap(view, pictureFile(72, 36), nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_NEAR(image->centre().x, visibleCentre().x, 1e-9);
    EXPECT_NEAR(image->centre().y, visibleCentre().y, 1e-9);
    EXPECT_NEAR(image->width, 25.4, 1e-9);
    EXPECT_EQ(doc.pattern().imagesInFront.back(), image);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{image});
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(image->material->textureImage->pixels[0], 10);
}

TEST_F(ImageView, UnreadableOrOversizedPicturesChangeNothing)
{
    doc->addToSelection(doc.pattern().parts[0], false);
    const std::size_t undoBefore = doc->undoList.size();
    const std::string notAPicture = (makeTempFolder() / "x.png").string();
    std::FILE* f = std::fopen(notAPicture.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_EQ(addImageElementFromBitmap(view, notAPicture, nullptr, nullptr), nullptr);
    EXPECT_EQ(addImageElementFromBitmap(view, pictureFile(32769, 1), nullptr, nullptr), nullptr);
    QImage wide(32769, 1, QImage::Format_RGB32);
    EXPECT_EQ(addImageElementFromBitmap(view, {}, &wide, nullptr), nullptr);
    EXPECT_TRUE(doc.pattern().imagesInFront.empty());
    EXPECT_TRUE(doc.pattern().imageMaterials.empty());
    EXPECT_EQ(doc->undoList.size(), undoBefore);
    EXPECT_EQ(doc->selection.size(), 1u);
    EXPECT_FALSE(isModified());
}

TEST_F(ImageView, PixelsGivenLeaveUndoAndSelectionToTheCaller)
{
    const std::size_t undoBefore = doc->undoList.size();
    auto pixels = std::make_unique<CRGBImage>(4, 2);
    TKimage* image = addImageElementFromBitmap(view, {}, nullptr, std::move(pixels));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(doc->undoList.size(), undoBefore);
    EXPECT_TRUE(doc->selection.empty());
}

TEST_F(ImageView, ListOperationsOnTheSelectedImage)
{
    TKimage* a = picture(10, 10);
    TKimage* b = picture(10, 10);
    TKimage* c = picture(10, 10);
    auto& front = doc.pattern().imagesInFront;
    auto& back = doc.pattern().imagesBehind;
    using List = std::vector<TKimage*>;
    struct Step {
        TKimage* target;
        int operation;
        bool changes;
        List front, back;
    };
    const Step steps[] = {
        {c, kImageUp, false, {a, b, c}, {}},        // already on top: nothing recorded
        {c, kImageTop, true, {a, b, c}, {}},        // a step even though nothing moves
        {a, kImageDown, false, {a, b, c}, {}},
        {a, kImageUp, true, {b, a, c}, {}},
        {b, kImageTop, true, {a, c, b}, {}},
        {b, kImageBottom, true, {b, a, c}, {}},
        {a, kImageMoveInFront, false, {b, a, c}, {}}, // not behind: stays
        {a, kImageMoveBehind, true, {b, c}, {a}},
        {b, kImageMoveBehind, true, {c}, {a, b}},
        {a, kImageTop, true, {c}, {b, a}},
        {b, kImageMoveInFront, true, {c, b}, {a}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.operation);
        doc->selectOnly(s.target);
        const std::size_t undoBefore = doc->undoList.size();
        EXPECT_EQ(moveImageInList(view, s.operation), s.changes);
        EXPECT_EQ(front, s.front);
        EXPECT_EQ(back, s.back);
        EXPECT_EQ(doc->undoList.size(), undoBefore + (s.changes ? 1 : 0));
    }
    doc->selectOnly(doc.pattern().parts[0]);
    EXPECT_FALSE(moveImageInList(view, kImageTop)); // the first selected element is no image
    doc->selectOnly(c);
    EXPECT_FALSE(moveImageInList(view, 7));
    EXPECT_EQ(imageOperationOfCommand(32801), kImageDelete);
    EXPECT_EQ(imageOperationOfCommand(32803), kImageMoveBehind);
    EXPECT_EQ(imageOperationOfCommand(32922), -1);
}

TEST_F(ImageView, DeletingOneOfTwoGroupMembersDissolvesTheGroup)
{
    TKimage* a = picture(10, 10);
    TKimage* b = picture(10, 10);
    doc->clearSelection(false);
    doc->addToSelection(a, false);
    doc->addToSelection(b, false);
    doc->groupSelection();
    ASSERT_EQ(doc.pattern().groups.size(), 1u);
    doc->selectOnly(a);
    const std::size_t undoBefore = doc->undoList.size();
    ASSERT_TRUE(moveImageInList(view, kImageDelete));
    EXPECT_TRUE(doc.pattern().groups.empty());
    EXPECT_EQ(b->owner, nullptr);
    EXPECT_EQ(doc.pattern().imagesInFront, std::vector<TKimage*>{b});
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);
}

TEST_F(ImageView, PropertiesFormKeepsTheAspectRatioByTheHundredthTest)
{
    struct Case {
        int pw, ph;
        double w, h;
        bool keep;
    };
    for (const Case& c : {Case{210, 100, 100, 50, false}, Case{2001, 1000, 100, 50, true}}) {
        TKimage* image = picture(c.pw, c.ph);
        image->width = c.w;
        image->height = c.h;
        const ImageSizeForm form = imageSizeFormOf(*image);
        EXPECT_EQ(form.pixelWidth, c.pw);
        EXPECT_EQ(form.keepAspect, c.keep) << c.pw;
    }
}

TEST_F(ImageView, PropertiesDialogInInches)
{
    iLengthUnitID = 1;
    TKimage* image = picture(100, 50);
    image->width = 25.4;
    image->height = 12.7;
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        CImageSizeDialog dialog(imageSizeFormOf(*image));
        auto* width = dialog.findChild<QLineEdit*>("ctl_1016");
        auto* height = dialog.findChild<QLineEdit*>("ctl_1021");
        auto* box = dialog.findChild<QCheckBox*>("ctl_1152");
        EXPECT_EQ(width->text(), "1");
        EXPECT_EQ(height->text(), "0.5");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl_1026")->text(), "100");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl_1030")->text(), "50");
        ASSERT_TRUE(box->isChecked());
        if (!keep)
            box->click();
        width->clear();
        QTest::keyClicks(width, "2");
        EXPECT_EQ(height->text(), keep ? "1" : "0.5");
        EXPECT_NEAR(dialog.form().width, 2.0, 1e-12);
        EXPECT_NEAR(dialog.form().height, keep ? 1.0 : 0.5, 1e-12);
    }
}

TEST_F(ImageView, ApplyingSizesRecordsOneStepAndRefusesEmptySizes)
{
    TKimage* image = picture(100, 50);
    const double x = image->x;
    ImageSizeForm form = imageSizeFormOf(*image);
    const std::size_t undoBefore = doc->undoList.size();
    for (auto [w, h] : {std::pair{0.0, 5.0}, {5.0, -1.0}, {std::nan(""), 5.0}}) {
        form.width = w;
        form.height = h;
        EXPECT_FALSE(applyImageSize(view, *image, form));
    }
    EXPECT_EQ(doc->undoList.size(), undoBefore);
    form.width = 40;
    form.height = 30;
    EXPECT_TRUE(applyImageSize(view, *image, form));
    EXPECT_EQ(image->width, 40.0);
    EXPECT_EQ(image->height, 30.0);
    EXPECT_EQ(image->x, x);
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);
}

TEST_F(ImageView, TheViewsMenuCommandsReachTheImageAndTextOperations)
{
    CVuzovuduView pane(nullptr);
    pane.state().setClientSize(800, 600);
    TKimage* a = picture(10, 10);
    TKimage* b = picture(10, 10);
    doc->selectOnly(a);
    EXPECT_TRUE(pane.runViewCommand(32797)); // "&Top"
    EXPECT_EQ(doc.pattern().imagesInFront, (std::vector<TKimage*>{b, a}));
    EXPECT_TRUE(pane.runViewCommand(32803)); // "Move Behi&nd the Pattern"
    EXPECT_EQ(doc.pattern().imagesBehind, std::vector<TKimage*>{a});
    EXPECT_TRUE(pane.runViewCommand(32801)); // "&Delete"
    EXPECT_TRUE(doc.pattern().imagesBehind.empty());

    auto* text = new TKstring;
    text->lines = {"t"};
    doc.pattern().texts.push_back(text);
    doc->selectOnly(text);
    EXPECT_TRUE(pane.runViewCommand(32905)); // "D&uplicate"
    EXPECT_EQ(doc.pattern().texts.size(), 2u);
    EXPECT_EQ(doc.pattern().texts[1]->x, text->x + 5);
}

TEST_F(ImageView, DroppedFilesReachThePatternView)
{
    registerVuzovuduViewPane();
    CVuzovuduView pane(nullptr);
    pane.resize(800, 600);
    pane.state().setClientSize(800, 600);
    const std::string text = (makeTempFolder() / "drop.txt").string();
    std::ofstream(text) << "one\n\ntwo\n";
    EXPECT_TRUE(insertDroppedImage(pictureFile(36, 36)));
    EXPECT_TRUE(insertDroppedText(text));
    EXPECT_EQ(doc.pattern().imagesInFront.size(), 1u);
    EXPECT_EQ(doc.pattern().texts.size(), 2u);
    setViewPaneFactory(ViewPane::Pattern2D, {});
    setToolWindowFactory(479, {});
    setImageDropHandler({});
    setTextDropHandler({});
}

TEST(InsertImageDialog, TheFilterOfString114InQtsForm)
{
    EXPECT_EQ(qtFilterFromTable(loadString(114)), "Texture Files (*.bmp *.jpg *.jpeg *.png *.tif *.tiff *.tga)");
    EXPECT_EQ(qtFilterFromTable("A|*.a|B (*.b;*.c)|*.b;*.c||"), "A (*.a);;B (*.b *.c)");
}

} // namespace
