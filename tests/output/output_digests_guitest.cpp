// Every output of a table of small patterns keeps its bytes: the pattern's line segments, Print
// to PDF, printing, the single-file and per-sheet SVG and DXF, the cutting-plotter DXF, EPS, EMF,
// the whole-pattern picture (as the clipboard and the texture-editing export draw it), picture
// files in tiles and per sheet. The digests were taken from the outputs as they were written
// before the clipping of pattern lines went through an index of each part; a change of any of
// them is a change of what the user gets and must be looked at, not re-pinned on sight.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>
#include <QPrinter>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/pictures/RGBImage.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEMF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterPDF.h"
#include "output/ExporterSVG.h"
#include "output/PatternExport.h"
#include "output/RasterExport.h"
#include "output/SheetFiles.h"
#include "output/ui/PatternPrinting.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/ImageDigest.h"
#include "tests/support/TestDoubles.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

using namespace outtest;

namespace {

std::string md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

std::string md5OfFile(const std::string& path)
{
    return md5(QByteArray::fromStdString(readFile(path)));
}

// Names and bytes of the folder's files, in name order.
std::string md5OfFolder(const std::string& folder)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const std::string& name : filesIn(folder)) {
        // The name counts as well as the bytes, so a sheet that gets another number or extension
        // changes the digest even when its contents stay the same.
        hash.addData(QByteArray::fromStdString(name));
        hash.addData(QByteArray::fromStdString(readFile(folder + "/" + name)));
    }
    return hash.result().toHex().toStdString();
}

// Every field of every segment, in order.
std::string md5OfLines(const PatternLineList& lines)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const auto& line : lines) {
        // The values are copied into plain arrays, so padding inside the segment's type stays out
        // of the hash. The doubles go in as raw bytes: a coordinate that differs in its last bit
        // gives another digest.
        const double coordinates[4] = {line->start.x, line->start.y, line->end.x, line->end.y};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(coordinates), sizeof coordinates));
        // Six 32-bit numbers, whatever the fields' own widths; a field added to this array changes
        // the pinned "lines" digests.
        const std::int32_t fields[6] = {line->style, line->isFlapOutline, line->r, line->g, line->b, line->lineKind};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
    }
    return hash.result().toHex().toStdString();
}

// Pages of a PDF as pdftoppm draws them at 40 pixels per inch.
std::string md5OfPdfPictures(const std::string& pdf)
{
    // pdftoppm adds a page number and an extension to this stem, so printer.pdf gives files that
    // begin with printer.pdf_page. Qt stamps a PDF with its creation time, so the printed file's
    // own bytes differ from run to run and its pages are compared as pictures.
    const std::string stem = pdf + "_page";
    const ToolResult r = runTool("pdftoppm", {"-r", "40", pdf, stem});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    QCryptographicHash hash(QCryptographicHash::Md5);
    const std::filesystem::path folder = std::filesystem::path(pdf).parent_path();
    // The folder holds other outputs too; the prefix test at position 0 picks the page pictures
    // and leaves out the PDF itself. The page numbers are padded to equal width, so name order is
    // page order.
    for (const std::string& name : filesIn(folder.string()))
        if (name.rfind(std::filesystem::path(stem).filename().string(), 0) == 0)
            hash.addData(QByteArray::fromStdString(readFile((folder / name).string())));
    return hash.result().toHex().toStdString();
}

// A 64 x 64 picture of colour stripes as material of a pattern image.
CMaterial* stripedImageMaterial(CPattern& pattern)
{
    auto* material = new CMaterial();
    auto image = std::make_unique<CRGBImage>(64, 64);
    // Three bytes make a pixel: i / 3 % 64 is the column and i % 3 the channel. Column 10, channel
    // 2 gives 40 + 120 = 160; column 63, channel 2 gives 252 + 120 = 372, which the cast wraps to
    // 116. Each row is the same, hence upright stripes.
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = static_cast<std::uint8_t>((i / 3 % 64) * 4 + (i % 3) * 60);
    material->textureImage = std::move(image);
    pattern.imageMaterials.push_back(material);
    return material;
}

// Adds one text of two lines, one image in front of the parts and one behind them, both images
// sharing one material. The extent is not updated here; overlappingCutCube does that after the
// call.
void addTextsAndImages(CPattern& pattern)
{
    auto* text = new TKstring;
    text->lines = {"Plivota", "two lines"};
    text->fontFace = "Helvetica";
    text->fontSize = 12;
    text->colour = 0x00204080;
    text->x = 12;
    text->y = 6;
    text->width = 30;
    text->height = 12;
    pattern.texts.push_back(text);
    CMaterial* material = stripedImageMaterial(pattern);
    auto* front = new TKimage;
    front->material = material;
    front->x = 40;
    front->y = 30;
    front->width = 25;
    front->height = 15;
    pattern.imagesInFront.push_back(front);
    auto* behind = new TKimage;
    behind->material = material;
    behind->x = 5;
    behind->y = 40;
    behind->width = 30;
    behind->height = 30;
    pattern.imagesBehind.push_back(behind);
}

// The icosphere of 320 faces, radius 80 mm, with a texture wrapped around it, unfolded with the
// fast join method into the current document on A4: parts whose flaps reach under their own
// faces and under other parts, over several sheets.
struct TexturedSphere {
    TexturedSphere()
    {
        // The reset comes first, since after the next line it would undo the chosen unfold method.
        resetOptionsToDefaults();
        iUnfoldMethod = 1;
        doc->modelScale = 80.0;
        // release() gives the raw pointer to the document, and the next line gives the model its
        // way back to it.
        doc->model = unfoldfix::buildModel(unfoldfix::icosphere(2)).release();
        doc->model->document = doc.get();
        for (CModelObject* o : doc->model->objects)
            for (CFace* f : o->faces) {
                f->materialIndex = 0;
                for (CHalfEdge* h : f->corners) {
                    // Wraps the texture once round the y axis: atan2 gives -pi to pi, so u runs
                    // from 0 to 1, while v runs from 0 at the top (y = 1) to 1 at the bottom. The
                    // point (1, 0, 0) gets u = 0.5 and v = 0.5.
                    h->u = 0.5 + std::atan2(h->vertex->z, h->vertex->x) / 6.283185307179586;
                    // The clamp matters when rounding puts y just past 1, where asin would give
                    // NaN.
                    h->v = 0.5 - std::asin(std::clamp(h->vertex->y, -1.0, 1.0)) / 3.141592653589793;
                }
            }
        auto* material = new CMaterial();
        auto image = std::make_unique<CRGBImage>(128, 128);
        // Gives 0, 31, 62 and so on up to 248, then 28, and repeats after 251 bytes. A row of 384
        // bytes is no multiple of that, so neighbouring rows differ and a shifted texture can be
        // told from the right one.
        for (std::size_t i = 0; i < image->pixels.size(); ++i)
            image->pixels[i] = static_cast<std::uint8_t>(i * 31 % 251);
        material->textureImage = std::move(image);
        doc->model->materials.push_back(material);
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(true);
    }
    patternfix::CurrentDocument doc;
};

// One pattern of the table, made current; `doc` is the current document while it lives.
struct PatternCase {
    // makeFixture picks the fixture by this exact text, and a name it does not list falls through
    // to the textured sphere.
    const char* name;
    std::map<std::string, std::string> digests; // output -> MD5 as pinned
};

// Lets the test hold different kinds of document holders through one pointer type. The virtual
// destructor is needed because the holder is destroyed through this base.
class Fixture {
public:
    virtual ~Fixture() = default;
    virtual GFdoc& doc() = 0;
};

// Owns a holder and passes its constructor arguments on. Holder needs a member doc that
// dereferences to a GFdoc, and the reference from doc() is good as long as the fixture lives.
template <typename Holder>
class HolderFixture : public Fixture {
public:
    template <typename... Args>
    explicit HolderFixture(Args&&... args) : holder(std::forward<Args>(args)...) {}
    GFdoc& doc() override { return *holder.doc; }
    Holder holder;
};

// The six parts of the cut cube pushed together so that each one's flaps lie under its
// neighbours, with edge IDs and fold angles shown, texts and pictures, over sheets of 70 mm.
std::unique_ptr<Fixture> overlappingCutCube()
{
    CPaper paper;
    paper.paperType = kPaperTypeCustom;
    paper.customWidth = 70.0;
    paper.customHeight = 70.0;
    // true asks for flaps, where the fixture without flaps passes false.
    auto f = std::make_unique<HolderFixture<CutCube>>(true, paper);
    GFdoc& doc = f->doc();
    const double places[6][2] = {{3, 3}, {28, 5}, {52, 2}, {5, 27}, {31, 30}, {60, 58}};
    // The second bound keeps i inside the table of six places.
    for (std::size_t i = 0; i < doc.pattern->parts.size() && i < 6; ++i) {
        TKpart* part = doc.pattern->parts[i];
        // move takes a distance, not a target: a part at x = 10 meant for 28 moves by 18.
        part->move(places[i][0] - part->x, places[i][1] - part->y);
    }
    doc.settings.showEdgeIds = true;
    doc.settings.showFoldAngles = true;
    addTextsAndImages(*doc.pattern);
    // Both updates follow the moves and the added texts and pictures, since earlier values would
    // describe the old layout.
    doc.pattern->updateExtent(true);
    doc.updatePageCount(true);
    return f;
}

std::unique_ptr<Fixture> makeFixture(const std::string& name)
{
    if (name == "cube with flaps") {
        auto f = std::make_unique<HolderFixture<UnfoldedCube>>();
        f->doc().updatePageCount(true);
        return f;
    }
    if (name == "cut cube without flaps") {
        auto f = std::make_unique<HolderFixture<CutCube>>(false);
        f->doc().updatePageCount(true);
        return f;
    }
    if (name == "overlapping parts, texts and pictures")
        return overlappingCutCube();
    auto f = std::make_unique<HolderFixture<TexturedSphere>>();
    // A white underlay under dashed lines and every kind of page furniture.
    f->doc().settings.drawWhiteLineBefore = true;
    // Set after the fixture is built, because the sphere's constructor resets the options; the
    // test resets them again before the next pattern.
    bPrintPageNumber = true;
    bPrintTombo = true;
    return f;
}

// Writes every output of the current document into `folder` and gives each one's digest.
std::map<std::string, std::string> outputDigests(GFdoc& doc, const std::string& folder)
{
    // The keys are the names used in kCases, so a renamed output needs its pinned entries renamed
    // as well.
    std::map<std::string, std::string> digests;
    RecordingCoreUi ui;
    {
        PatternLineList lines;
        EXPECT_TRUE(buildPatternLines(doc.pattern->parts, lines, true));
        digests["lines"] = md5OfLines(lines);
    }
    const std::string pdf = folder + "/print.pdf";
    // The writers return 0 on success. This file is hashed by its bytes, which works as long as
    // the writer puts in nothing that varies from run to run, such as the time.
    EXPECT_EQ(ExporterPDF(pdf, &doc).write(), 0);
    digests["pdf"] = md5OfFile(pdf);
    {
        const std::string printed = folder + "/printer.pdf";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printed));
        // Resolution and paper are set here so that the machine's default printer has no say in
        // the pages.
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_GT(preparePrinting(doc, false), 0);
        EXPECT_TRUE(printPatternPages(printer, doc, false));
        digests["printing"] = md5OfPdfPictures(printed);
    }
    const std::string svg = folder + "/single.svg";
    EXPECT_EQ(ExporterSVG(svg, &doc).write(), 0);
    digests["svg"] = md5OfFile(svg);
    const std::string dxf = folder + "/single.dxf";
    EXPECT_EQ(ExporterDXF(dxf, &doc, 0).write(), 0);
    digests["dxf"] = md5OfFile(dxf);
    const std::string eps = folder + "/single.eps";
    EXPECT_EQ(ExporterEPS(eps, doc.pattern).write(), 0);
    digests["eps"] = md5OfFile(eps);
    const std::string emf = folder + "/single.emf";
    EXPECT_EQ(ExporterEMF(emf, &doc).write(), 0);
    digests["emf"] = md5OfFile(emf);

    for (const auto& [name, output] : {std::pair{"svg sheets", PatternOutput::Svg}, {"dxf sheets", PatternOutput::Dxf}}) {
        // Sheet files get a folder of their own, because md5OfFolder hashes whatever lies in it;
        // the name is both the folder and the digest's key.
        const std::string sheets = folder + "/" + name;
        std::filesystem::create_directories(sheets);
        EXPECT_TRUE(exportPatternSheets(doc, sheets + "/sheet" + (output == PatternOutput::Svg ? ".svg" : ".dxf"), output));
        digests[name] = md5OfFolder(sheets);
    }
    {
        const std::string cutting = folder + "/cutting";
        std::filesystem::create_directories(cutting);
        EXPECT_TRUE(exportDxfForCutting(doc, cutting + "/cut.dxf"));
        digests["cutting dxf"] = md5OfFolder(cutting);
    }
    const PictureArea area = wholePatternArea(doc);
    digests["picture"] = md5OfImage(renderPatternPicture(doc, 640, 480, area));
    {
        const std::string tiles = folder + "/tiles";
        std::filesystem::create_directories(tiles);
        // 40 pixels more than one tile side gives two tiles, a full one and one 40 wide, so the
        // seam between files is covered.
        EXPECT_TRUE(exportPatternImageTiled(doc, tiles + "/pattern.png", kExportTileSide + 40, 200, area));
        QCryptographicHash hash(QCryptographicHash::Md5);
        // The pictures are read back and hashed as images, so a different PNG compression does not
        // count. File names do not enter this hash, but their order does.
        for (const std::string& name : filesIn(tiles))
            hash.addData(QByteArray::fromStdString(md5OfImage(QImage(QString::fromStdString(tiles + "/" + name)))));
        digests["picture tiles"] = hash.result().toHex().toStdString();
    }
    {
        const std::string sheets = folder + "/picture sheets";
        std::filesystem::create_directories(sheets);
        EXPECT_TRUE(exportPatternImagePerSheet(doc, sheets + "/sheet.png", 300, 420));
        QCryptographicHash hash(QCryptographicHash::Md5);
        for (const std::string& name : filesIn(sheets))
            hash.addData(QByteArray::fromStdString(md5OfImage(QImage(QString::fromStdString(sheets + "/" + name)))));
        digests["picture sheets"] = hash.result().toHex().toStdString();
    }
    return digests;
}

// One row for each pattern, with a digest for each of the 13 outputs. The test walks the digests
// it has computed, so an output removed from outputDigests must lose its entries here by hand. The
// position in this array also numbers the working folder.
const PatternCase kCases[] = {
    {"cube with flaps",
     {
        {"cutting dxf", "7d7b21d34bd982eca36ac410978e216c"},
        {"dxf", "7162d268ccd7d83f31a2b53e60429cc9"},
        {"dxf sheets", "6a2b2b87105f53ce894e9f6c288adc34"},
        {"emf", "2ab5f135c9687b2c814a5e3676c9c0b5"},
        {"eps", "ee2b893b1c05dfd34f1d7ffd090d8cd9"},
        {"lines", "67a38295c2ecad3e8b894e16f612d786"},
        {"pdf", "c478ef32546192d6644cfa0bae58f00e"},
        {"picture", "187836b28c75c0bc5c8cd01b1fd1a68e"},
        {"picture sheets", "66548ccfd855f46f167d9967ef43c5cd"},
        {"picture tiles", "c7ea2e5cfd98ebcdf510d97164207b0b"},
        {"printing", "23845e217f065ed9f41ca65bb666e985"},
        {"svg", "1bb243c308e5cf51595d0ea6e888da34"},
        {"svg sheets", "b895acfd54ebd57002955992ec8d50b9"},
     }},
    {"cut cube without flaps",
     {
        {"cutting dxf", "6d373f5b647151a093b11e6e41e31eec"},
        {"dxf", "40378ac71f88e789543ad1286d05a338"},
        {"dxf sheets", "6833d5fd224cede0230a2d6fd9c2a4e4"},
        {"emf", "ea2f541e0cde4d27d748f40d54683f2e"},
        {"eps", "6383fd8cc44cdeecee5554c60208d508"},
        {"lines", "55905443f2b3342adb10c83997f82c38"},
        {"pdf", "9928d31708e5d7dcca8cb58a6130e60b"},
        {"picture", "144162e459ef2ce7d59c66aec536347a"},
        {"picture sheets", "7575b3eb19f9f90b8bdb61736d8253d7"},
        {"picture tiles", "039a2c175a74fafff83164aab0059fea"},
        {"printing", "a3c4ab84a9df5c0313ad43e3ef672c31"},
        {"svg", "de49b4e8ef2f6fb6c9c5c1d14b488a01"},
        {"svg sheets", "fcdefd8a59b5c39fe821d3865a30f765"},
     }},
    {"overlapping parts, texts and pictures",
     {
        {"cutting dxf", "aa7e3a5f5ab9ed9825f9b5ed4a811398"},
        {"dxf", "f3fbb65b10a5481aa893fd1d2933006c"},
        {"dxf sheets", "07054196e0b504ad4e4ffc966f209459"},
        {"emf", "5dfae7fe5b464ae25f857bce81e83cf7"},
        {"eps", "74426a1fec2e2cca0107d9cf1bd67b02"},
        {"lines", "f8ece6c34266c8f6d15ac403205d002c"},
        {"pdf", "9ca99af7ea5bdb7105672fcf404e5171"},
        {"picture", "4435d10af0fa8bfdaeffc71112d07212"},
        {"picture sheets", "6afb7f2d31831c12c93e9343dfe51eed"},
        {"picture tiles", "7f8cbc7b8abe03e015bea6ac6aef5b65"},
        {"printing", "ac4b87927fd449dc333167bc9d32993a"},
        {"svg", "76145c6e562707b40d392418885ce888"},
        {"svg sheets", "c600095b133bbbb045aab04b91e3c3f0"},
     }},
    {"textured sphere over several sheets",
     {
        {"cutting dxf", "f1493e3331c5ef403bac8122fec2cd5a"},
        {"dxf", "d9d45c94b7dc8347b862bb4259a1aed6"},
        {"dxf sheets", "ed0d71fe3487894c3ffee05ad7ac33af"},
        {"emf", "c28cf07c424a83220bfffb0347c3605b"},
        {"eps", "4f762c0cee688e8a37564df378bc0131"},
        {"lines", "2a871dc8879c7b8ed6668f35f4265dbb"},
        {"pdf", "a2bae179c6734213e9ebec459bd49105"},
        {"picture", "01fe403483fae0d17f1080b30751c89f"},
        {"picture sheets", "dd03900a9406801b7c8416858b7252b6"},
        {"picture tiles", "c7e0c36918f0ae3dd80d1d7efb54e65c"},
        {"printing", "e475d434679d2013aba2bb0f92d048fb"},
        {"svg", "47100094605b5c0a5a50d1d379081eaa"},
        {"svg sheets", "2fdb63b603594dd57e85e157ffc1e35f"},
     }},
};

} // namespace

TEST(OutputDigests, EveryOutputKeepsItsBytes)
{
    for (const PatternCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Fixtures set global options, so each pattern starts from the defaults and the result
        // does not depend on the order of the table.
        resetOptionsToDefaults();
        const std::unique_ptr<Fixture> fixture = makeFixture(c.name);
        GFdoc& doc = fixture->doc();
        // The outputs are drawn through this pointer, so without a pattern the test stops here.
        ASSERT_NE(doc.pattern, nullptr);
        ASSERT_FALSE(doc.pattern->parts.empty());
        // c refers into kCases, so the difference of addresses is its index: digests_0 to
        // digests_3.
        const std::string folder = tempFolder(std::string("digests_") + std::to_string(&c - kCases));
        const std::map<std::string, std::string> digests = outputDigests(doc, folder);
        for (const auto& [output, digest] : digests) {
            // An output without an entry fails and prints its digest instead of passing unseen.
            const auto pinned = c.digests.find(output);
            if (pinned == c.digests.end())
                ADD_FAILURE() << output << ": no pinned digest (now " << digest << ")";
            else
                EXPECT_EQ(digest, pinned->second) << output;
        }
        std::filesystem::remove_all(folder);
    }
}
