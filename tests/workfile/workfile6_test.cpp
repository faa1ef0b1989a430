/*
 * Writes documents with ZdkWriter, reads them back with CLoaderWorkInfoV4 and compares them field
 * by field, byte by byte, or both; saveToBytes and loadFromBytes do the same in short form. Tests
 * of damaged or foreign files either change the document before saving or patch the saved bytes at
 * known offsets. The fixture sets the locale, records the messages and resets the process-wide
 * settings after each test, because saving reads those settings and loading sets them. Where a
 * test checks such a setting, it changes the global between save and load, so that the value can
 * only have come from the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <zlib.h>

#include "core/hooks/LoadRefusal.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/workfile/WorkfileFixtures.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/Lock.h"
#include "workfile/ModelRecordReader.h"
#include "workfile/ZdkWriter.h"

namespace {

// A file that cannot be opened gives an empty vector, which then fails the comparison in the
// caller.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads four bytes in the byte order of the machine, which has to be little-endian to match the
// file. The caller must make sure that at + 4 lies within the buffer.
std::int32_t int32At(const std::vector<std::uint8_t>& b, size_t at)
{
    std::int32_t v;
    // Fields are not aligned, the minor version for example starts at byte 14, so the value is
    // copied instead of read through an int pointer.
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Overwrites a number in place; the length of the file and the offsets behind it stay as they are.
void putInt32(std::vector<std::uint8_t>& b, size_t at, std::int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

struct Workfile6 : ::testing::Test {
    Workfile6() { std::setlocale(LC_ALL, "C"); }
    // Runs after a failed ASSERT as well, so a test that stops halfway does not pass its settings
    // on to the next one.
    ~Workfile6() override
    {
        g_faceDrawMode = 0;
        g_autoMergeFlaps = true;
        bExportTextureFileName = false;
    }
    // Made anew for each test, so message counts and indices start at zero there, but they add up
    // over all loads within one test.
    RecordingCoreUi ui;
};

void expectSameImage(const CRGBImage* a, const CRGBImage* b)
{
    // Either both images exist or neither does. A failed ASSERT leaves only this helper, and the
    // calling comparison goes on.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->pixels, b->pixels);
}

// Compares colours as bytes, so a NaN matches itself while 0.0 and -0.0 differ. The texture path
// is left out; it is saved only when bExportTextureFileName is set.
void expectSameMaterial(const CMaterial& a, const CMaterial& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(0, std::memcmp(a.ambient, b.ambient, sizeof a.ambient));
    EXPECT_EQ(0, std::memcmp(a.diffuse, b.diffuse, sizeof a.diffuse));
    EXPECT_EQ(0, std::memcmp(a.emission, b.emission, sizeof a.emission));
    EXPECT_EQ(0, std::memcmp(a.specular, b.specular, sizeof a.specular));
    EXPECT_EQ(a.shininess, b.shininess);
    EXPECT_EQ(0, std::memcmp(a.displayColour, b.displayColour, sizeof a.displayColour));
    expectSameImage(a.textureImage.get(), b.textureImage.get());
    expectSameImage(a.powerOfTwoImage.get(), b.powerOfTwoImage.get());
}

// Turns a pointer into a position, so that references inside two separate documents can be
// compared. An element that is not listed gives -1.
int indexOf(const std::vector<TKelement*>& list, const TKelement* e)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == e)
            return int(i);
    return -1;
}

// Lists the elements of a pattern in one fixed order. The order itself does not matter, but both
// documents must be listed alike for the positions from indexOf to correspond.
std::vector<TKelement*> elementsOf(const CPattern& p)
{
    std::vector<TKelement*> all(p.parts.begin(), p.parts.end());
    all.insert(all.end(), p.texts.begin(), p.texts.end());
    all.insert(all.end(), p.imagesInFront.begin(), p.imagesInFront.end());
    all.insert(all.end(), p.imagesBehind.begin(), p.imagesBehind.end());
    all.insert(all.end(), p.groups.begin(), p.groups.end());
    return all;
}

void expectSameBox(const TKelement& a, const TKelement& b)
{
    // Exact equality is meant: the file keeps doubles in full, and a rounded value would also
    // change the bytes of the next save.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.kind, b.kind);
}

// Compares everything the work file stores.
void expectSameDocument(const GFdoc& a, const GFdoc& b)
{
    EXPECT_EQ(a.author, b.author);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.codePage, b.codePage);
    EXPECT_EQ(a.modelScale, b.modelScale);
    const DocumentSettings& s = a.settings;
    const DocumentSettings& t = b.settings;
    EXPECT_EQ(s.drawFlaps, t.drawFlaps);
    EXPECT_EQ(s.showEdgeIds, t.showEdgeIds);
    EXPECT_EQ(s.omitFlatEdges, t.omitFlatEdges);
    EXPECT_EQ(s.flatEdgeAngle, t.flatEdgeAngle);
    EXPECT_EQ(s.drawWhiteLineBefore, t.drawWhiteLineBefore);
    EXPECT_EQ(s.mountainLineStyle, t.mountainLineStyle);
    EXPECT_EQ(s.valleyLineStyle, t.valleyLineStyle);
    EXPECT_EQ(s.cutLineStyle, t.cutLineStyle);
    EXPECT_EQ(s.paper.paperType, t.paper.paperType);
    EXPECT_EQ(s.paper.landscape, t.paper.landscape);
    EXPECT_EQ(s.paper.marginSide, t.paper.marginSide);
    EXPECT_EQ(s.paper.marginTop, t.paper.marginTop);
    EXPECT_EQ(s.paper.customWidth, t.paper.customWidth);
    EXPECT_EQ(s.paper.customHeight, t.paper.customHeight);
    EXPECT_EQ(0, std::memcmp(s.mountainDash, t.mountainDash, sizeof s.mountainDash));
    EXPECT_EQ(0, std::memcmp(s.valleyDash, t.valleyDash, sizeof s.valleyDash));
    EXPECT_EQ(s.bleed, t.bleed);
    EXPECT_EQ(s.defaultFlapHeightMM, t.defaultFlapHeightMM);

    // From here on ASSERT guards what is dereferenced or indexed next, while EXPECT lets the
    // comparison go on and report further differences.
    ASSERT_TRUE(a.model && b.model);
    const CModel& m = *a.model;
    const CModel& n = *b.model;
    EXPECT_EQ(m.size, n.size);
    EXPECT_EQ(m.centre.x, n.centre.x);
    EXPECT_EQ(m.centre.z, n.centre.z);
    EXPECT_TRUE(m.orientation == n.orientation);
    EXPECT_EQ(m.invertedFaces, n.invertedFaces);
    EXPECT_EQ(m.uFlipped, n.uFlipped);
    EXPECT_EQ(m.vFlipped, n.vFlipped);
    ASSERT_EQ(m.materials.size(), n.materials.size());
    for (size_t i = 0; i < m.materials.size(); ++i)
        expectSameMaterial(*m.materials[i], *n.materials[i]);
    ASSERT_EQ(m.objects.size(), n.objects.size());
    for (size_t o = 0; o < m.objects.size(); ++o) {
        const CModelObject& p = *m.objects[o];
        const CModelObject& q = *n.objects[o];
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(p.visible, q.visible);
        ASSERT_EQ(p.vertices.size(), q.vertices.size());
        for (size_t v = 0; v < p.vertices.size(); ++v)
            EXPECT_TRUE(p.vertices[v]->pos() == q.vertices[v]->pos());
        ASSERT_EQ(p.faces.size(), q.faces.size());
        for (size_t f = 0; f < p.faces.size(); ++f) {
            const CFace& g = *p.faces[f];
            const CFace& h = *q.faces[f];
            EXPECT_EQ(g.materialIndex, h.materialIndex);
            EXPECT_TRUE(g.normal == h.normal);
            EXPECT_EQ(g.planeOffset, h.planeOffset);
            ASSERT_EQ(g.part == nullptr, h.part == nullptr);
            if (g.part) {
                // The two parts are different objects, so their positions within their own
                // patterns are compared.
                EXPECT_EQ(indexOf(elementsOf(*a.pattern), g.part), indexOf(elementsOf(*b.pattern), h.part));
            }
            ASSERT_EQ(g.corners.size(), h.corners.size());
            for (size_t c = 0; c < g.corners.size(); ++c) {
                const CHalfEdge& x = *g.corners[c];
                const CHalfEdge& y = *h.corners[c];
                EXPECT_TRUE(x.vertex->pos() == y.vertex->pos());
                EXPECT_TRUE(x.pos2D == y.pos2D);
                EXPECT_EQ(x.u, y.u);
                EXPECT_EQ(x.v, y.v);
                EXPECT_EQ(x.hasFlap, y.hasFlap);
                EXPECT_EQ(x.flapHeight, y.flapHeight);
                EXPECT_EQ(x.flapAngleEnd, y.flapAngleEnd);
                EXPECT_EQ(x.flapAngleStart, y.flapAngleStart);
                // Taken into locals so that memcmp has addresses to work on; comparing bits lets
                // NaN colours match.
                const RGBf xf = x.flapColour(), yf = y.flapColour(), xl = x.lineColour(), yl = y.lineColour();
                EXPECT_EQ(0, std::memcmp(&xf, &yf, sizeof xf));
                EXPECT_EQ(0, std::memcmp(&xl, &yl, sizeof xl));
                // Links between corners are compared only by whether they exist; the target
                // belongs to another document.
                EXPECT_EQ(x.joined == nullptr, y.joined == nullptr);
                EXPECT_EQ(x.partner == nullptr, y.partner == nullptr);
            }
        }
        ASSERT_EQ(p.edges.size(), q.edges.size());
        for (size_t e = 0; e < p.edges.size(); ++e) {
            EXPECT_EQ(p.edges[e]->kind, q.edges[e]->kind);
            EXPECT_EQ(p.edges[e]->subdivMark, q.edges[e]->subdivMark);
            // Ends are compared by coordinates, since the vertices of the two documents are
            // different objects.
            EXPECT_TRUE(p.edges[e]->vertexA->pos() == q.edges[e]->vertexA->pos());
            EXPECT_TRUE(p.edges[e]->vertexB->pos() == q.edges[e]->vertexB->pos());
            EXPECT_EQ(p.edges[e]->halfEdgeB == nullptr, q.edges[e]->halfEdgeB == nullptr);
            EXPECT_EQ(p.edges[e]->length, q.edges[e]->length);
        }
    }

    ASSERT_EQ(a.pattern == nullptr, b.pattern == nullptr);
    // The rest concerns the pattern, and the assertion above made sure that neither document has
    // one.
    if (!a.pattern)
        return;
    const CPattern& p = *a.pattern;
    const CPattern& q = *b.pattern;
    EXPECT_EQ(p.patternScale, q.patternScale);
    EXPECT_EQ(p.mirrored, q.mirrored);
    EXPECT_EQ(p.extent.x, q.extent.x);
    EXPECT_EQ(p.extent.height, q.extent.height);
    ASSERT_EQ(p.parts.size(), q.parts.size());
    for (size_t i = 0; i < p.parts.size(); ++i) {
        const TKpart& x = *p.parts[i];
        const TKpart& y = *q.parts[i];
        expectSameBox(x, y);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.faces.size(), y.faces.size());
        ASSERT_EQ(x.edges.size(), y.edges.size());
        for (size_t e = 0; e < x.edges.size(); ++e) {
            EXPECT_EQ(x.edges[e]->forcedFlat, y.edges[e]->forcedFlat);
            EXPECT_EQ(x.edges[e]->openEdgeStyle, y.edges[e]->openEdgeStyle);
            EXPECT_EQ(x.edges[e]->joinedSide == nullptr, y.edges[e]->joinedSide == nullptr);
            EXPECT_TRUE(x.edges[e]->thisSide->vertex->pos() == y.edges[e]->thisSide->vertex->pos());
            // The back references are checked in the read document alone: the corner must know its
            // part edge, and the part edge must name the same model edge as its corner.
            EXPECT_EQ(y.edges[e]->thisSide->partEdge, y.edges[e]);
            EXPECT_EQ(y.edges[e]->modelEdge, y.edges[e]->thisSide->edge);
        }
    }
    ASSERT_EQ(p.texts.size(), q.texts.size());
    for (size_t i = 0; i < p.texts.size(); ++i) {
        expectSameBox(*p.texts[i], *q.texts[i]);
        EXPECT_EQ(p.texts[i]->lines, q.texts[i]->lines);
        EXPECT_EQ(p.texts[i]->fontFace, q.texts[i]->fontFace);
        EXPECT_EQ(p.texts[i]->fontSize, q.texts[i]->fontSize);
        EXPECT_EQ(p.texts[i]->lineSpacing, q.texts[i]->lineSpacing);
        EXPECT_EQ(p.texts[i]->colour, q.texts[i]->colour);
    }
    // The two image lists are compared by the same code, reached through pointers to members.
    for (auto list : {&CPattern::imagesInFront, &CPattern::imagesBehind}) {
        ASSERT_EQ((p.*list).size(), (q.*list).size());
        for (size_t i = 0; i < (p.*list).size(); ++i) {
            expectSameBox(*(p.*list)[i], *(q.*list)[i]);
            expectSameImage((p.*list)[i]->material->powerOfTwoImage.get(), (q.*list)[i]->material->powerOfTwoImage.get());
        }
    }
    const auto all = elementsOf(p);
    const auto allRead = elementsOf(q);
    ASSERT_EQ(p.groups.size(), q.groups.size());
    for (size_t i = 0; i < p.groups.size(); ++i) {
        ASSERT_EQ(p.groups[i]->members.size(), q.groups[i]->members.size());
        for (size_t k = 0; k < p.groups[i]->members.size(); ++k) {
            EXPECT_EQ(indexOf(all, p.groups[i]->members[k]), indexOf(allRead, q.groups[i]->members[k]));
            // Membership has to be known from both sides, so each member must name the group that
            // lists it.
            EXPECT_EQ(q.groups[i]->members[k]->owner, q.groups[i]);
        }
    }
}

} // namespace

TEST_F(Workfile6, EmptyDocumentIsThe463ByteFile)
{
    auto doc = makeEmptyDocument();
    const auto bytes = saveToBytes(*doc);
    // The checks below use fixed offsets, so a file of another length ends the test before they
    // read.
    ASSERT_EQ(bytes.size(), 463u);
    // The comparison covers only these leading bytes. The last four are the major version, the
    // number that VersionChecks overwrites at offset 10.
    const std::vector<std::uint8_t> head{0x76, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x20, 0x33, 0x0A, 0x06, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_EQ(int32At(bytes, 14), 4);   // minor: no pattern
    EXPECT_EQ(int32At(bytes, 18), 337); // build
    EXPECT_EQ(int32At(bytes, 22), 38);  // "Plivota Doderore 6" in UTF-16 with terminator
    // A string is stored as its length in bytes and then its UTF-16 units with the terminator. The
    // name has 18 characters, so (18 + 1) x 2 = 38 bytes, and the next field starts at 26 + 38 =
    // 64.
    EXPECT_EQ(bytes[26], 'P');          // program name unshifted
    EXPECT_EQ(int32At(bytes, 64), 1);   // shift: no faces
    EXPECT_EQ(bytes[72], 'C' + 1);      // locale "C", shifted
    // Four digits and the terminator take 10 bytes, which puts the lock state at 80 + 10 = 90.
    EXPECT_EQ(bytes[80], '1' + 1);      // code page "1252"
    EXPECT_EQ(int32At(bytes, 90), 0);   // lock state
    EXPECT_EQ(int32At(bytes, 96), 66);  // digest: 32 digits
    std::string digest;
    // Every second byte is the low half of a UTF-16 unit; taking away the shift of 1 gives the
    // digit that was written.
    for (int i = 0; i < 32; ++i)
        digest += char(bytes[100 + 2 * i] - 1);
    EXPECT_EQ(digest, "cfcd208495d565ef66e7dff9f98764da"); // MD5("0")
    EXPECT_EQ(int32At(bytes, 166), 0);                    // filler count

    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    EXPECT_EQ(read->codePage, 1252);
    EXPECT_EQ(read->pattern, nullptr);
    EXPECT_EQ(read->modelScale, doc->modelScale);
    // Saving the read document again must give the same file, which also covers fields that are
    // not checked one by one.
    EXPECT_EQ(saveToBytes(*read), bytes);
}

TEST_F(Workfile6, CubeRoundTripIsEqualAndByteIdentical)
{
    auto doc = makeCubeDocument();
    const auto dir = makeTempFolder("cube");
    const auto path = dir / "cube.zdk";
    // Goes through a real file, so that writing to a path and loading from it are covered too.
    ASSERT_EQ(ZdkWriter(*doc, path).write(), 0);
    const auto bytes = readFile(path);
    EXPECT_EQ(int32At(bytes, 14), 3); // minor: with a pattern
    EXPECT_EQ(int32At(bytes, 64), 7); // shift: 6 faces + 1

    auto read = std::make_unique<GFdoc>();
    ASSERT_EQ(loadWorkFileV4(path, read.get(), 0), 0);
    expectSameDocument(*doc, *read);
    EXPECT_TRUE(ui.messages.empty());
    // Equal bytes catch stored fields that expectSameDocument does not look at.
    EXPECT_EQ(saveToBytes(*read), bytes);

    // The face-to-part links and the fold survived.
    const CPattern& pattern = *read->pattern;
    EXPECT_EQ(pattern.parts[0]->faces.size(), 2u);
    // A part edge with a joined side is a fold; the two faces of part 0 hang together by one.
    int folds = 0;
    for (const CPartEdge* e : pattern.parts[0]->edges)
        folds += e->joinedSide != nullptr;
    EXPECT_EQ(folds, 1);
    // The first group refers to a group whose record comes later in the file, so the reader can
    // only resolve members once it knows the later elements.
    EXPECT_EQ(pattern.groups[0]->members[1], pattern.groups[1]); // named before its own record
}

TEST_F(Workfile6, LineAndFlapColoursKeepTheirExactBits)
{
    // Colours are kept as indices into a table of bit patterns: -0.0, NaNs with payloads and
    // denormals read back and save again unchanged, as do the default and ordinary colours.
    const std::uint32_t bits[] = {0x00000000u, 0x80000000u, 0x7fc00000u, 0x7f800001u, 0xffc12345u,
                                  0x00000001u, 0x3f800000u, 0x3f000000u, 0xbf800000u, 0x7f800000u};
    constexpr size_t kBits = sizeof bits / sizeof bits[0];
    // Reads n like a decimal number, since the table has ten entries: n = 12 takes entry 2, then
    // entry 1, then entry (12 + 3) % 10 = 5. Neighbouring corners thus get different colours, with
    // special values in all three channels.
    auto colourAt = [&](size_t n) {
        return RGBf{std::bit_cast<float>(bits[n % kBits]), std::bit_cast<float>(bits[(n / kBits) % kBits]),
                    std::bit_cast<float>(bits[(n + 3) % kBits])};
    };
    // Ordinary comparison would call a NaN unequal to itself and -0.0 equal to 0.0.
    auto sameBits = [](const RGBf& a, const RGBf& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto doc = makeCubeDocument();
    size_t n = 0;
    for (CFace* face : doc->model->objects[0]->faces)
        for (CHalfEdge* c : face->corners) {
            c->setLineColour(colourAt(n));
            // A different step than for the line colour gives most corners two distinct colours,
            // so a mix-up of the two fields would be noticed.
            c->setFlapColour(colourAt(n * 7 + 1));
            ++n;
        }
    const auto bytes = saveToBytes(*doc);
    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    // Counts again from zero: the expected colours depend on visiting faces and corners in the
    // same order as above.
    n = 0;
    for (const CFace* face : read->model->objects[0]->faces)
        for (const CHalfEdge* c : face->corners) {
            EXPECT_TRUE(sameBits(c->lineColour(), colourAt(n))) << n;
            EXPECT_TRUE(sameBits(c->flapColour(), colourAt(n * 7 + 1))) << n;
            ++n;
        }
    EXPECT_EQ(saveToBytes(*read), bytes);
}

TEST_F(Workfile6, FilesReadInSmallPiecesReadAsFromMemory)
{
    // The reader holds a window of the file at a time; records, strings and texture blocks
    // that cross the window's edges read as they do from a whole buffer.
    const auto dir = makeTempFolder("window");
    std::vector<std::unique_ptr<GFdoc>> docs;
    docs.push_back(makeCubeDocument());
    // The second argument is the side of the textures in pixels and the third the number of
    // materials, so this document brings three images to be read across the windows.
    docs.push_back(makeLargeDocument(40, 16, 3));
    for (size_t d = 0; d < docs.size(); ++d) {
        const auto path = dir / ("doc" + std::to_string(d) + ".zdk");
        ASSERT_EQ(ZdkWriter(*docs[d], path).write(), 0);
        const auto bytes = readFile(path);
        // 16 bytes is smaller than many records, and 37, being odd, lets window edges fall inside
        // numbers and UTF-16 units. The largest size is 256 KiB.
        for (size_t window : {size_t(16), size_t(37), size_t(4096), size_t(1) << 18}) {
            SCOPED_TRACE(testing::Message() << "document " << d << " window " << window);
            auto read = std::make_unique<GFdoc>();
            CLoaderWorkInfoV4 loader(read.get(), path, 0);
            // The window has to be chosen before the read starts.
            loader.setReadWindow(window);
            ASSERT_EQ(loader.read(), 0);
            if (d == 0)
                expectSameDocument(*docs[d], *read);
            for (size_t m = 0; m < docs[d]->model->materials.size(); ++m)
                expectSameMaterial(*docs[d]->model->materials[m], *read->model->materials[m]);
            // For the large document this stands in for the comparison field by field, which is
            // made for the cube only.
            EXPECT_EQ(saveToBytes(*read), bytes);
        }
    }
    // A file cut short anywhere is refused, however it falls on the windows.
    const auto whole = readFile(dir / "doc0.zdk");
    // The cuts fall into the header, into the records, and just before the last byte.
    for (size_t keep : {size_t(20), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        const auto cut = dir / "cut.zdk";
        {
            // The inner block closes the stream, so the file is complete on disk before the loader
            // opens it.
            std::ofstream out(cut, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(keep));
        }
        auto read = std::make_unique<GFdoc>();
        CLoaderWorkInfoV4 loader(read.get(), cut, 0);
        loader.setReadWindow(37);
        EXPECT_EQ(loader.read(), 1) << keep;
    }
}

TEST_F(Workfile6, QuadsTurnedWhileReadingKeepTheirEdgesAndParts)
{
    // Moved corners make the bottom face's first diagonal the longer one, so reading turns that
    // face by one place; its edges and part records still find their corners.
    auto doc = makeCubeDocument();
    // Changes the model only, after the pattern was made, so the part records still refer to the
    // corners by their old order.
    CModelObject* cube = doc->model->objects[0];
    cube->vertices[0]->x = -0.5;
    cube->vertices[0]->y = -0.3;
    cube->vertices[4]->x = -0.4;
    const auto bytes = saveToBytes(*doc);
    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    const CModelObject* loaded = read->model->objects[0];
    EXPECT_NE(loaded->faces[0]->corners[0]->vertex, loaded->vertices[0]); // turned
    EXPECT_EQ(loaded->edges.size(), cube->edges.size());
    // A part edge whose corner was not found after the turn would leave the lists shorter than
    // before.
    for (size_t p = 0; p < doc->pattern->parts.size(); ++p)
        EXPECT_EQ(read->pattern->parts[p]->edges.size(), doc->pattern->parts[p]->edges.size());
    // Read again, the turned faces stay as they are.
    const auto again = saveToBytes(*read);
    // The first save is not the measure here, because turning a face changes the order of its
    // corners and with it the file. From the second save on the bytes must stay the same.
    std::unique_ptr<GFdoc> second;
    ASSERT_EQ(loadFromBytes(again, second), 0);
    EXPECT_EQ(saveToBytes(*second), again);
}

TEST_F(Workfile6, SettingsTravelWithTheFile)
{
    auto doc = makeCubeDocument();
    // Mode 2 is saved but 1 comes back below: the file does not carry the number of the mode
    // itself.
    g_faceDrawMode = 2;
    g_autoMergeFlaps = false;
    bExportTextureFileName = true;
    const auto bytes = saveToBytes(*doc);
    // Puts both globals to the opposite of what was saved, so the checks below can only succeed if
    // the load sets them.
    g_faceDrawMode = 0;
    g_autoMergeFlaps = true;

    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    EXPECT_EQ(g_faceDrawMode, 1);
    EXPECT_FALSE(g_autoMergeFlaps);
    // The path is in the file because the export option was on while saving. The second material
    // has no texture path to bring along.
    EXPECT_EQ(read->model->materials[0]->texturePath, "paint.png");
    EXPECT_EQ(read->model->materials[1]->texturePath, "");
    EXPECT_EQ(read->modelScale, 20.0); // the pattern's scale (minor 3 has no model scale field)
}

TEST_F(Workfile6, MergeModeReadsButDropsTheSettings)
{
    auto doc = makeCubeDocument();
    g_autoMergeFlaps = false;
    const auto bytes = saveToBytes(*doc);
    // The file says false; a merge must leave the true of the running program alone.
    g_autoMergeFlaps = true;

    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read, 1), 0);
    EXPECT_TRUE(g_autoMergeFlaps);
    EXPECT_EQ(read->author, "");
    EXPECT_EQ(read->settings.paper.paperType, GFdoc().settings.paper.paperType);
    // The orientation and the texture flips belong to the model and not to the settings, so a
    // merge takes them over.
    EXPECT_TRUE(read->model->orientation == doc->model->orientation);
    EXPECT_TRUE(read->model->uFlipped);
}

TEST_F(Workfile6, DamagedSettingValuesKeepTheDocumentsOwn)
{
    auto doc = makeEmptyDocument();
    // Dash patterns are judged in pairs. The 0 in slot 0 makes the pair 0 and 1 unusable, so both
    // become -1 although the 2 was fine; likewise the -2 in slot 5 takes the 3 in slot 4 along.
    // The first valley pair is whole and keeps its 2.
    doc->settings.mountainDash[0] = 0;
    doc->settings.mountainDash[1] = 2;
    doc->settings.valleyDash[4] = 3;
    doc->settings.valleyDash[5] = -2;
    doc->settings.paper.paperType = 17;
    doc->settings.paper.landscape = 5;
    doc->settings.paper.marginSide = 200;
    const auto bytes = saveToBytes(*doc);

    std::unique_ptr<GFdoc> read;
    // Unusable settings do not refuse the file: each is replaced on its own and the load succeeds.
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    const DocumentSettings fresh;
    const GFdoc defaults;
    EXPECT_EQ(read->settings.mountainDash[0], -1);
    EXPECT_EQ(read->settings.mountainDash[1], -1);
    EXPECT_EQ(read->settings.valleyDash[0], 2);
    EXPECT_EQ(read->settings.valleyDash[4], -1);
    EXPECT_EQ(read->settings.valleyDash[5], -1);
    EXPECT_EQ(read->settings.paper.paperType, defaults.settings.paper.paperType);
    EXPECT_EQ(read->settings.paper.landscape, defaults.settings.paper.landscape);
    EXPECT_EQ(read->settings.paper.marginSide, defaults.settings.paper.marginSide);
}

TEST_F(Workfile6, VersionChecks)
{
    const auto bytes = saveToBytes(*makeEmptyDocument());
    std::unique_ptr<GFdoc> read;

    auto newerMinor = bytes;
    // The known minor versions go up to 4. A higher one is still read, with a notice, whereas a
    // wrong major version ends the load with result 3.
    putInt32(newerMinor, 14, 5);
    EXPECT_EQ(loadFromBytes(newerMinor, read), 0);
    EXPECT_EQ(ui.count(165), 1);

    const struct {
        int major;
        int result;
        int message;
    } cases[] = {{7, 3, 348}, {1, 3, 204}};
    for (const auto& c : cases) {
        auto changed = bytes;
        putInt32(changed, 10, c.major);
        EXPECT_EQ(loadFromBytes(changed, read), c.result);
        EXPECT_EQ(ui.count(c.message), 1);
    }
    // Index 0 holds the notice about the minor version from the first load, so the message for
    // major version 7 comes second. Its text names the program that wrote the file.
    EXPECT_EQ(ui.messages[1].stringId, 348);
    EXPECT_NE(ui.messages[1].text.find("saved with Plivota Doderore 6"), std::string::npos);
}

TEST_F(Workfile6, TextureDecodeThreads)
{
    // One thread for each texture, but no more than the hardware offers: 20 textures on 8 cores
    // give 8. hardware_concurrency may report 0 when it does not know; that counts as 2, so 3
    // textures give 2 threads and a single one gives 1.
    const struct {
        size_t jobs;
        unsigned hardware;
        int threads;
    } cases[] = {{0, 8, 0}, {1, 8, 1}, {5, 8, 5}, {20, 8, 8}, {3, 0, 2}, {1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(textureDecodeThreadCount(c.jobs, c.hardware), c.threads) << c.jobs << " " << c.hardware;

    auto doc = makeLargeDocument(8, 16, 3);
    const auto bytes = saveToBytes(*doc);
    auto read = std::make_unique<GFdoc>();
    CLoaderWorkInfoV4 loader(read.get(), {}, 0);
    ASSERT_EQ(loader.readFromMemory(bytes.data(), bytes.size()), 0);
    // The expected number is computed from this machine's own core count, since a fixed one would
    // hold only on some machines.
    EXPECT_EQ(loader.decodeThreadCount(), textureDecodeThreadCount(3, std::thread::hardware_concurrency()));
    for (size_t i = 0; i < 3; ++i)
        expectSameMaterial(*doc->model->materials[i], *read->model->materials[i]);

    // With a texture side of 0 the materials carry no images, so there is nothing to decode and no
    // thread is started.
    auto plain = saveToBytes(*makeLargeDocument(8, 0, 2));
    read = std::make_unique<GFdoc>();
    CLoaderWorkInfoV4 again(read.get(), {}, 0);
    ASSERT_EQ(again.readFromMemory(plain.data(), plain.size()), 0);
    EXPECT_EQ(again.decodeThreadCount(), 0);
}

TEST_F(Workfile6, FailedSaveKeepsTheOldFile)
{
    const auto dir = makeTempFolder("fail");
    const auto path = dir / "doc.zdk";
    std::ofstream(path) << "previous";
    // Large enough to run into the 4096 bytes allowed below, so the write breaks off partway.
    auto doc = makeLargeDocument(2000, 64);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write call fails with an error that the writer can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = ZdkWriter(*doc, path).write();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Comes after the limit is lifted, so no write can raise the signal while the old handler is
    // back.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    // The single entry is the old file: no partly written one is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    EXPECT_EQ(ZdkWriter(*doc, dir / "missing" / "doc.zdk").write(), 1);
}

TEST_F(Workfile6, LockedDocumentWithoutVerticesWritesTenthsAsFiller)
{
    auto doc = makeEmptyDocument();
    doc->lockState = kLockFull;
    const auto bytes = saveToBytes(*doc);
    // The lock state changes no field length, so the filler count stands at byte 166 as in the
    // unlocked empty file, and the numbers start right behind it at 170.
    ASSERT_EQ(int32At(bytes, 166), kLockFillerCount);
    for (int i = 0; i < kLockFillerCount; ++i) {
        double value;
        std::memcpy(&value, bytes.data() + 170 + 8 * i, 8);
        // Exact comparison works because the expected value is the same product: 3 * 0.1 is not
        // quite the double 0.3. The number for i = 3 lies at 170 + 24 = 194.
        EXPECT_EQ(value, i * 0.1);
    }
    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    EXPECT_EQ(read->lockState, kLockFull);
    EXPECT_TRUE(ui.passwordPrompts.empty()); // no password: nothing to ask
}

TEST_F(Workfile6, GroupsReadBackWithoutCyclesOrSharedMembers)
{
    auto doc = makeCubeDocument();
    CPattern& pattern = *doc->pattern;
    TKgroup* outer = pattern.groups[0];
    TKgroup* inner = pattern.groups[1];
    // Damaged membership: the inner group names the outer one, itself and a part of the outer.
    inner->members.push_back(outer);
    inner->members.push_back(inner);
    inner->members.push_back(pattern.parts[0]);
    const auto bytes = saveToBytes(*doc);
    // Restores the two true members before the document is destroyed.
    inner->members.resize(2);

    std::unique_ptr<GFdoc> read;
    ASSERT_EQ(loadFromBytes(bytes, read), 0);
    const CPattern& p = *read->pattern;
    // The outer group comes first in the file and keeps the part it lists; the later claim of the
    // inner group is dropped, as are its references to itself and to its own owner. The sound
    // members stay in their order.
    EXPECT_EQ(p.groups[0]->members, (std::vector<TKelement*>{p.parts[0], p.groups[1]}));
    EXPECT_EQ(p.groups[1]->members, (std::vector<TKelement*>{p.texts[0], p.imagesInFront[0]}));
    EXPECT_EQ(p.groups[0]->owner, nullptr);
    EXPECT_EQ(p.groups[1]->owner, p.groups[0]);
}

TEST_F(Workfile6, ResavesOfTurnedPartsWithFlapsStayByteIdentical)
{
    // Parts turned by odd angles put their box corners on flap outlines and on rounded corner
    // positions; every later open-and-save must give the same bytes.
    auto doc = makeCubeDocument();
    const double angles[] = {0.7, 2.1, -1.3, 0.123456789};
    for (size_t i = 0; i < doc->pattern->parts.size(); ++i) {
        // Setting the flaps and the position comes before the turn, because the centre of rotation
        // is taken from the new position.
        TKpart* part = doc->pattern->parts[i];
        for (CFace* face : part->faces)
            for (CHalfEdge* corner : face->corners)
                corner->hasFlap = true;
        // Thirds and sevenths have no exact binary form, so any rounding on the way through the
        // file would show.
        part->x = 1000.0 / 3.0 * double(i);
        part->y = 100.0 / 7.0;
        part->rotate({part->x + 0.1, part->y + 0.3}, angles[i % 4]);
    }
    std::vector<std::uint8_t> bytes = saveToBytes(*doc);
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<GFdoc> read;
        ASSERT_EQ(loadFromBytes(bytes, read), 0);
        const std::vector<std::uint8_t> again = saveToBytes(*read);
        // Compares with the previous round, and as that one was equal too, with the very first
        // save. One drifting bit ends the test and names the round.
        ASSERT_EQ(again, bytes) << "round " << round;
        bytes = again;
    }
}

TEST_F(Workfile6, DeepGroupNestingLoadsInEitherListOrder)
{
    // 100,000 groups each holding the next, listed innermost-first and outermost-first; the
    // innermost holds the cube document's text.
    constexpr int kDepth = 100000;
    for (bool innermostFirst : {true, false}) {
        auto doc = makeCubeDocument();
        CPattern& pattern = *doc->pattern;
        for (TKgroup* group : pattern.groups)
            deleteElement(group);
        // The list still holds pointers to the deleted groups until it is cleared. The elements
        // also name them as owners, so those references are reset before new groups are built.
        pattern.groups.clear();
        for (TKelement* e : pattern.texts)
            e->owner = nullptr;
        for (TKelement* e : pattern.parts)
            e->owner = nullptr;
        for (TKelement* e : pattern.imagesInFront)
            e->owner = nullptr;
        fixtures::addNestedGroups(pattern, kDepth, pattern.texts[0], innermostFirst);
        const auto bytes = saveToBytes(*doc);

        std::unique_ptr<GFdoc> read;
        ASSERT_EQ(loadFromBytes(bytes, read), 0) << innermostFirst;
        const CPattern& p = *read->pattern;
        ASSERT_EQ(p.groups.size(), size_t(kDepth));
        // The list order decides at which end the outermost group lies, while the nesting itself
        // is the same in both runs.
        const TKgroup* outermost = innermostFirst ? p.groups.back() : p.groups.front();
        const TKgroup* innermost = innermostFirst ? p.groups.front() : p.groups.back();
        EXPECT_EQ(outermost->owner, nullptr);
        EXPECT_EQ(p.texts[0]->owner, innermost);
        EXPECT_EQ(p.texts[0]->topOwner(), outermost);
        for (int i = 1; i < kDepth; ++i) {
            // Neighbours in the list are neighbours in the nesting: with the innermost first,
            // group i holds group i - 1, otherwise it is held by it.
            const TKgroup* outer = p.groups[size_t(innermostFirst ? i : i - 1)];
            const TKgroup* inner = p.groups[size_t(innermostFirst ? i - 1 : i)];
            ASSERT_EQ(inner->owner, outer) << i;
            ASSERT_EQ(outer->members, (std::vector<TKelement*>{const_cast<TKgroup*>(inner)})) << i;
        }
        // Brings the boxes of the groups up to date before the move is measured.
        read->pattern->updateExtent(true);
        const double textX = p.texts[0]->x;
        // Moving the outermost group has to pass through all levels to the text. The innermost
        // group holds nothing else, so its left edge ends up where the text's does.
        const_cast<TKgroup*>(outermost)->move(3, 0);
        EXPECT_DOUBLE_EQ(p.texts[0]->x, textX + 3);
        EXPECT_DOUBLE_EQ(innermost->x, textX + 3);
    }
}

TEST_F(Workfile6, TexturesOfOneFileShareOneDecodeBudget)
{
    // Eight textures that each pass the single-texture limits (just under 1 GiB of pixels, as
    // compressed as deflate gets) would inflate to 8 GiB together; the file is refused before
    // anything is decoded.
    constexpr int kSide = 18918; // 3 * 18918^2 bytes <= 1 GiB
    const size_t raw = size_t(kSide) * kSide * 3;
    std::vector<std::uint8_t> bomb;
    {
        z_stream z{};
        ASSERT_EQ(deflateInit(&z, 9), Z_OK);
        // Zeros are fed in blocks of 1 MiB and the output is collected in blocks of 64 KiB, so the
        // gigabyte of pixels never exists in memory.
        std::vector<std::uint8_t> zeros(1 << 20, 0), out(1 << 16);
        size_t left = raw;
        int flush = Z_NO_FLUSH;
        do {
            const size_t chunk = std::min(left, zeros.size());
            left -= chunk;
            // Only the last block may finish the stream; an earlier Z_FINISH would end it short of
            // the stated size.
            flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = zeros.data();
            z.avail_in = uInt(chunk);
            // A full output buffer means that deflate may hold more, so it is called again until
            // it leaves room. By then it has consumed the whole input block.
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
                bomb.insert(bomb.end(), out.data(), out.data() + (out.size() - z.avail_out));
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&z);
    }
    // A single texture may inflate to at most 1100 times its packed size. The block has to stay
    // within that, or the refusal would come from this limit and not from the shared budget.
    ASSERT_GE(bomb.size() * 1100, raw); // within the per-texture ratio

    // A document with eight 3 x 3 textures whose blocks are then replaced by the bomb.
    auto doc = makeLargeDocument(8, 3, 8);
    const auto small = saveToBytes(*doc);
    std::vector<std::uint8_t> bytes;
    int replaced = 0;
    for (size_t at = 0; at < small.size();) {
        // Textures have no fixed offsets, so the file is searched byte by byte for their header:
        // width 3, height 3 and a small packed size. The length test comes first because int32At
        // does not check the end of the buffer.
        if (at + 12 <= small.size() && int32At(small, at) == 3 && int32At(small, at + 4) == 3 &&
            int32At(small, at + 8) > 0 && int32At(small, at + 8) < 100) {
            const size_t packed = size_t(int32At(small, at + 8));
            const size_t head = bytes.size();
            bytes.resize(head + 12);
            putInt32(bytes, head, kSide);
            putInt32(bytes, head + 4, kSide);
            putInt32(bytes, head + 8, std::int32_t(bomb.size()));
            bytes.insert(bytes.end(), bomb.begin(), bomb.end());
            // Skips the header and the old packed pixels, which the new block replaces.
            at += 12 + packed;
            ++replaced;
        } else {
            bytes.push_back(small[at++]);
        }
    }
    // Fewer would mean a missed texture, more a chance match somewhere else that has damaged the
    // file.
    ASSERT_EQ(replaced, 8);

    // The peak memory of a process never goes down, so its growth during the load is what counts.
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    auto read = std::make_unique<GFdoc>();
    CLoaderWorkInfoV4 loader(read.get(), {}, 0);
    // The reason for a refusal is kept outside the loader; clearing it makes sure that the one
    // taken below comes from this load.
    clearLoadRefusal();
    EXPECT_EQ(loader.readFromMemory(bytes.data(), bytes.size()), 1);
    // No thread was started, so the sum was judged before any decoding.
    EXPECT_EQ(loader.decodeThreadCount(), 0);
    // The refusal names its reason for the message the user sees.
    const std::optional<LoadRefusal> refusal = takeLoadRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->stringId, 577);
    EXPECT_EQ(refusal->text, "Failed to open the file.\nIts pictures would take more than 2048 MB of memory when decoded.");
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // Linux reports ru_maxrss in KiB, hence the division of the byte limit by 1024.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, long(TextureBudget::kBytesPerFile / 1024));

    // Two of them fit the budget together: the per-file limit is the only refusal above.
    EXPECT_TRUE(TextureBudget().take(kSide, kSide));
    TextureBudget budget;
    // Twice 1,073,672,172 is 2,147,344,344 bytes, which leaves only 139,304 of the 2048 MB, so a
    // third texture of this size is turned down.
    EXPECT_TRUE(budget.take(kSide, kSide) && budget.take(kSide, kSide));
    EXPECT_FALSE(budget.take(kSide, kSide));
    EXPECT_TRUE(budget.take(0, 5)); // an empty texture takes nothing
}
