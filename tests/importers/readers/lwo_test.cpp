/*
 * Builds LightWave files in memory from nested chunks and checks what `loadLWO` makes of them. A
 * test puts together a byte string, `loadLwoBytes` writes it to a folder as `m.lwo` and loads it,
 * and the test reads the materials, objects and faces from the result. Pictures must be in that
 * folder before the load, and a `RecordingCoreUi` must be alive during it to catch messages. Three
 * conversions run through the expected values: positions are multiplied by 10 with z negated, the
 * corners of a polygon are reversed, and v becomes 1 - v. The last tests load installed sample
 * files and are skipped where these are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BinaryModelFiles.h"
#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/readers/LoaderLWO.h"
#include "platform/Strings.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

using Loaded = LoadedDocument;

// The default folder is made anew for each call, so a load that passes none cannot pick up
// pictures from another test.
Loaded loadLwoBytes(const std::string& bytes, const std::filesystem::path& folder = makeTempFolder())
{
    return loadWithEntry(loadLWO, bytes, folder, "m.lwo");
}

// The point numbers of a face's corners, in corner order.
std::vector<int> cornerPoints(const CModelObject& object, const CFace& face)
{
    // Vertices are matched by address, and their place in the object is taken as the point number,
    // so this holds while the loader keeps the points in file order. A corner whose vertex is not
    // in the object adds nothing, and the shorter list then fails the comparison.
    std::vector<int> out;
    for (const CHalfEdge* c : face.corners)
        for (std::size_t i = 0; i < object.vertices.size(); ++i)
            if (object.vertices[i] == c->vertex)
                out.push_back(static_cast<int>(i));
    return out;
}

// Twice the signed area of a triangle face in the model's x-y plane.
double signedArea2(const CFace& face)
{
    // Uses the first three corners. For (0,0), (1,0), (0,1) it gives 1, and for the same points in
    // reverse -1. The loader reverses corners but keeps x and y upright, so a polygon written
    // counterclockwise comes out negative.
    const CVertex &a = *face.corners[0]->vertex, &b = *face.corners[1]->vertex, &c = *face.corners[2]->vertex;
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

std::string rgbPad(unsigned r, unsigned g, unsigned b)
{
    // The fourth byte is filler that brings the colour record to four bytes.
    return Bytes(true).u8(r).u8(g).u8(b).u8(0).str();
}

// A quad of points 0..3 in the x-y plane and two spare points.
const std::vector<Point3f> kQuadPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};

std::string lwo2Clip(std::uint32_t number, const std::string& file)
{
    // The number is part of the clip's data, so a surface finds its clip by this value and not by
    // the order of the chunks.
    return lwoChunk("CLIP", Bytes(true).u32(number).raw(lwoSubChunk("STIL", lwoString(file))).str());
}

// An "LWO2" surface whose texture blocks name the given clips.
std::string lwo2ImageSurface(const std::string& name, const std::vector<std::uint32_t>& clips)
{
    // Blocks are written in the order of `clips`. The order matters, because a later block whose
    // picture is found replaces the picture of an earlier one.
    std::string blocks;
    for (std::uint32_t clip : clips)
        blocks += lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) + lwoSubChunk("IMAG", lwoIndex(clip)));
    return lwoChunk("SURF", lwoString(name) + lwoString("") + blocks);
}

// A chunk inside an "LWO3" form: u32 length, and a pad byte after data of odd length.
std::string lwo3Chunk(std::string_view id, std::string_view content)
{
    // The pad byte is added after `lwoChunk` has written the length, so the length does not count
    // it: the content `x` has length 1 and takes two bytes. A reader that forgets the pad is one
    // byte off for the next chunk.
    std::string chunk = lwoChunk(id, content);
    if (content.size() % 2 == 1)
        chunk += '\0';
    return chunk;
}

std::string lwo3Form(std::string_view type, std::string_view chunks)
{
    // The four letters of the type are part of the form's content and count in its length.
    return lwo3Chunk("FORM", std::string(type) + std::string(chunks));
}

std::string lwo3Clip(std::uint32_t number, const std::string& file)
{
    // Unlike in LWO2, the number and the file name each sit in a chunk of their own, whose id is
    // four blanks, and the still image is a form inside the clip's form.
    return lwo3Form("CLIP", lwo3Chunk("    ", Bytes(true).u32(number).str()) +
                                lwo3Form("STIL", lwo3Chunk("    ", lwoString(file))));
}

// An "LWO3" surface with one image block naming `clip` and the UV map `uvMap`.
std::string lwo3ImageSurface(const std::string& name, std::uint32_t clip, const std::string& uvMap)
{
    // The channel chunk belongs to the inner `IMAP` form, while the projection, clip and UV map
    // stand beside that form in the block.
    const std::string header = lwo3Form("IMAP", lwoString("\x80") + lwo3Chunk("CHAN", "COLR"));
    const std::string block = lwo3Form("BLOK", header + lwo3Chunk("PROJ", Bytes(true).u16(5).str()) +
                                                   lwo3Chunk("IMAG", lwoIndex(clip)) + lwo3Chunk("VMAP", lwoString(uvMap)));
    // The name chunk comes right after the form's type. A test below relies on this when it
    // overwrites the length at byte 16.
    return lwo3Form("SURF", lwo3Chunk("    ", lwoString(name) + lwoString("")) + lwo3Chunk("VERS", Bytes(true).u32(4).str()) +
                                block);
}

} // namespace

// In the older layout the `SRFS` list decides which materials exist and in what order; `SURF`
// chunks merely fill them in.
TEST(LwoLoader, OlderLayoutSurfaces)
{
    // The name is in capitals while the list says `Red`, so the two are matched without regard to
    // case and the material keeps the list's spelling. The records after the colour, among them
    // one with an unknown id, must be stepped over without harm.
    const std::string surface = lwoString("RED") + lwoSubChunk("COLR", rgbPad(255, 128, 0)) +
                                lwoSubChunk("DIFF", Bytes(true).u16(100).str()) +
                                lwoSubChunk("VDIF", Bytes(true).f32(0.25f).str()) +
                                lwoSubChunk("TIMG", lwoString("x.tga")) + lwoSubChunk("XXXX", "ab");
    // `Blue` is listed but has no `SURF` chunk, and `Unknown` has a chunk but is not listed. The
    // first stays a material and the second makes none, so two are expected.
    const std::string file =
        lwoForm("LWOB", lwoChunk("SRFS", lwoString("Red") + lwoString("Blue")) + lwoChunk("SURF", surface) +
                            lwoChunk("SURF", lwoString("Unknown") + lwoSubChunk("COLR", rgbPad(1, 2, 3))));
    Loaded l = loadLwoBytes(file);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 2u);
    const CMaterial& red = *l.model().materials[0];
    EXPECT_EQ(red.name, "Red");
    // Bytes are divided by 255, so 128 becomes about 0.502.
    const float rgb[3] = {1.0f, 128.0f / 255.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(red.ambient[k], rgb[k]);
        EXPECT_FLOAT_EQ(red.diffuse[k], rgb[k]) << "DIFF changes nothing";
        EXPECT_FLOAT_EQ(red.displayColour[k], rgb[k]);
        EXPECT_FLOAT_EQ(red.specular[k], 0.0f);
        EXPECT_FLOAT_EQ(red.emission[k], 0.0f);
    }
    EXPECT_FLOAT_EQ(red.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(red.specular[3], 1.0f);
    EXPECT_FLOAT_EQ(red.shininess, 0.0f);
    // A fresh material gives the values to expect where the file says nothing, so the test does
    // not depend on what the defaults are.
    CMaterial defaults;
    EXPECT_EQ(l.model().materials[1]->name, "Blue");
    EXPECT_FLOAT_EQ(l.model().materials[1]->diffuse[0], defaults.diffuse[0]);
}

// Surface numbers count from 1 in this layout, so 2 becomes material 1. Zero, a number past the
// list and a negative one all give -1, no material, and the polygon is still kept.
TEST(LwoLoader, OlderLayoutPolygons)
{
    // Points 0..5: a convex hexagon; 6..9: a quad; 10..15: an L shape whose first corner
    // cannot see all the others, so a fan from it would fold over.
    std::vector<Point3f> points;
    // The step 1.0471976 is a sixth of a full turn in radians, which puts the points on a circle
    // of radius 1.
    for (int i = 0; i < 6; ++i)
        points.push_back({std::cos(i * 1.0471976f), std::sin(i * 1.0471976f), 0});
    // Stops at ten points, so of the six quad points the first four become points 6 to 9 and the
    // two spare ones are left out.
    for (const Point3f& p : kQuadPoints)
        if (points.size() < 10)
            points.push_back(p);
    for (Point3f p : std::vector<Point3f>{{2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}})
        points.push_back(p);
    // 0xFFFF is -1 when read as a signed 16-bit number. Point 99 does not exist, so that polygon
    // is dropped while the one after it is still read.
    const std::string polygons = lwobPolygons({{{6, 7, 8, 9}, 2},
                                               {{0, 1, 2, 3, 4, 5}, 0},
                                               {{6, 7, 8}, 3},
                                               {{7, 8, 9}, 0xFFFF},
                                               {{6, 7, 99}, 1},
                                               {{10, 11, 12, 13, 14, 15}, 1}});
    Loaded l = loadLwoBytes(lwoForm("LWOB", lwoChunk("SRFS", lwoString("A") + lwoString("B")) + lwoPoints(points) + polygons));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 1u);
    const CModelObject& object = *l.model().objects[0];
    // The quad stays whole (1), the hexagon gives 6 - 2 = 4 triangles, the two triangles count 2,
    // and the six-cornered L gives 4.
    ASSERT_EQ(object.faces.size(), 1u + 4u + 2u + 4u) << "the polygon naming point 99 is left out";

    EXPECT_EQ(cornerPoints(object, *object.faces[0]), (std::vector<int>{9, 8, 7, 6}));
    EXPECT_EQ(object.faces[0]->materialIndex, 1);
    for (int k = 0; k < 4; ++k) {
        const CFace& t = *object.faces[static_cast<std::size_t>(1 + k)];
        // The fan starts at point 0 and each triangle is reversed: k = 0 gives 0, 2, 1 and k = 3
        // gives 0, 5, 4.
        EXPECT_EQ(cornerPoints(object, t), (std::vector<int>{0, k + 2, k + 1}));
        EXPECT_EQ(t.materialIndex, -1) << "surface 0";
    }
    EXPECT_EQ(object.faces[5]->materialIndex, -1) << "surface 3 of 2";
    EXPECT_EQ(object.faces[6]->materialIndex, -1) << "negative surface";

    double area = 0;
    // Faces 7 to 10 are those of the L. The sign is checked for each, because in the sum alone a
    // triangle folded over could cancel part of another.
    for (std::size_t i = 7; i < 11; ++i) {
        EXPECT_EQ(object.faces[i]->materialIndex, 0);
        EXPECT_LT(signedArea2(*object.faces[i]), 0) << "every triangle of the L turns the reversed way";
        area += signedArea2(*object.faces[i]);
    }
    // The function gives twice the area, and lengths grow by 10 and areas by 100: 2 * 3 * 100 =
    // 600, negative because of the reversed corners.
    EXPECT_NEAR(area, -2 * 300.0, 1e-6) << "the triangles cover the L (area 3, scaled by 10) once";
}

TEST(LwoLoader, LayersMapsAndSurfaces)
{
    // The block names a UV map but no picture, so the coordinates have to arrive even without a
    // texture image.
    const std::string surface =
        lwoString("Skin") + lwoString("") +
        lwoSubChunk("COLR", Bytes(true).f32(0.5f).f32(1.0f).f32(0.25f).raw(lwoIndex(0)).str()) +
        lwoSubChunk("DIFF", Bytes(true).f32(0.8f).raw(lwoIndex(0)).str()) +
        lwoSubChunk("SPEC", Bytes(true).f32(0.3f).raw(lwoIndex(0)).str()) +
        lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80") + lwoSubChunk("CHAN", "COLR")) +
                                lwoSubChunk("PROJ", Bytes(true).u16(5).str()) + lwoSubChunk("VMAP", lwoString("uvA")));
    // The file mixes usable records with some that point at nothing: a map value for point 99, a
    // tag for polygon 7, and tag 9 for polygon 0. The last must not undo the valid tag 0 given to
    // that polygon before. The surface stands after both layers, so materials can be filled in
    // only once the whole file is read.
    const std::string file = lwoForm(
        "LWO2",
        lwo2Tags({"Skin", "Plain"}) + lwo2Layer(0, "Front") +
            lwoPoints({{1, 2, 3}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
            lwo2UvMap("uvA", {{1, {0.25f, 0.75f}}, {2, {0.5f, 0.5f}}, {99, {0.1f, 0.1f}}}) +
            lwo2Polygons({{1, 2, 3}, {1, 3, 4}, {2, 3, 4}}) + lwo2PolygonTags({{0, 0}, {1, 0}, {2, 1}, {7, 0}, {0, 9}}) +
            lwo2DiscontinuousUvMap("uvA", {{1, 1}}, {{0.9f, 0.1f}}) + lwo2Layer(1, "Back") +
            lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2Polygons({{0, 1, 2}}) + lwo2PolygonTags({{0, 0}}) +
            lwoChunk("SURF", surface));
    Loaded l = loadLwoBytes(file);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 2u);
    const CModelObject& front = *l.model().objects[0];
    const CModelObject& back = *l.model().objects[1];
    EXPECT_EQ(front.name, "Front");
    EXPECT_EQ(back.name, "Back");
    // The point (1, 2, 3) is scaled by 10 and its z is negated.
    EXPECT_EQ(front.vertices[0]->pos(), qvx::Vec3(10, 20, -30));

    const CMaterial& skin = *l.model().materials[0];
    EXPECT_FLOAT_EQ(skin.displayColour[0], 0.5f);
    // The diffuse factor multiplies the colour, 0.5 * 0.8 = 0.4, while `displayColour` above keeps
    // the undimmed 0.5.
    EXPECT_FLOAT_EQ(skin.diffuse[0], 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(skin.diffuse[1], 0.8f);
    EXPECT_FLOAT_EQ(skin.diffuse[2], 0.25f * 0.8f);
    // The fourth component is multiplied along with the others: 1 * 0.8.
    EXPECT_FLOAT_EQ(skin.diffuse[3], 0.8f);
    CMaterial defaults;
    // Ambient and specular keep their defaults here, although the surface states a `SPEC` value.
    // The older layout differs: there the colour is written to ambient as well.
    EXPECT_FLOAT_EQ(skin.ambient[0], defaults.ambient[0]);
    EXPECT_FLOAT_EQ(skin.specular[0], defaults.specular[0]);

    ASSERT_EQ(front.faces.size(), 3u);
    // With the corners reversed, point 1 sits at corner 2, point 2 at corner 1 and point 3 at
    // corner 0. The coordinate checks below follow this order.
    EXPECT_EQ(cornerPoints(front, *front.faces[0]), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(front.faces[0]->materialIndex, 0);
    EXPECT_EQ(front.faces[2]->materialIndex, 1);
    // Polygon 0: point 1 from the map, point 2 too, point 3 has no value.
    const CFace& p0 = *front.faces[0];
    EXPECT_DOUBLE_EQ(p0.corners[2]->u, 0.25);
    // The file's v of 0.75 is turned over to 1 - 0.75 = 0.25.
    EXPECT_DOUBLE_EQ(p0.corners[2]->v, 0.25);
    EXPECT_DOUBLE_EQ(p0.corners[1]->u, 0.5);
    EXPECT_DOUBLE_EQ(p0.corners[0]->u, 0.0);
    // Polygon 1: the discontinuous record replaces point 1's value there only.
    const CFace& p1 = *front.faces[1];
    // Compared with a tolerance because 0.9 has no exact float, unlike 0.25 and 0.5 above. The v
    // comes from 1 - 0.1. Point 1 has another value in polygon 0, so coordinates are kept by
    // corner and not by vertex.
    EXPECT_NEAR(p1.corners[2]->u, 0.9, 1e-6);
    EXPECT_NEAR(p1.corners[2]->v, 0.9, 1e-6);
    // Polygon 2 has another surface, without a texture block.
    EXPECT_DOUBLE_EQ(front.faces[2]->corners[1]->u, 0.0);

    ASSERT_EQ(back.faces.size(), 1u);
    // Tags belong to the whole file, so tag 0 names the same surface in the second layer, whereas
    // polygon numbers start again from 0 there.
    EXPECT_EQ(back.faces[0]->materialIndex, 0);
    for (const CHalfEdge* c : back.faces[0]->corners) {
        EXPECT_DOUBLE_EQ(c->u, 0.0) << "the first layer's map does not reach the second";
        EXPECT_DOUBLE_EQ(c->v, 0.0);
    }
}

// Polygon numbers run on through several `POLS` chunks of a layer: the ring is polygon 0 and the
// three of the second chunk are 1 to 3.
TEST(LwoLoader, PolygonCornerCountsAndWideIndices)
{
    std::vector<Point3f> points;
    std::vector<int> ring;
    for (int i = 0; i < 1000; ++i) {
        // The step is a full turn divided by 1000, so the ring is a closed convex outline.
        points.push_back({std::cos(i * 0.006283185f), std::sin(i * 0.006283185f), 0});
        ring.push_back(i);
    }
    // Corners written as four-byte indices; then one polygon naming a point beyond the layer.
    const std::string wide = Bytes(true)
                                 .raw("FACE")
                                 .u16(3)
                                 .raw(lwoIndex(0, true))
                                 .raw(lwoIndex(5, true))
                                 .raw(lwoIndex(7, true))
                                 .u16(3)
                                 .raw(lwoIndex(0))
                                 .raw(lwoIndex(1))
                                 .raw(lwoIndex(70000))
                                 .u16(3)
                                 .raw(lwoIndex(1))
                                 .raw(lwoIndex(2))
                                 .raw(lwoIndex(3))
                                 .str();
    // The mask fills the upper six bits of the corner count: 1000 is 0x3E8 and is written as
    // 0xFFE8. A reader that does not mask them off would take 65512 corners. The tag for polygon 2
    // points at the one that is dropped for naming point 70000.
    const std::string file = lwoForm("LWO2", lwo2Tags({"S"}) + lwoPoints(points) + lwo2Polygons({ring}, 0xFC00) +
                                                 lwoChunk("POLS", wide) + lwo2PolygonTags({{3, 0}, {2, 0}}));
    Loaded l = loadLwoBytes(file);
    ASSERT_EQ(l.result, 0);
    const CModelObject& object = *l.model().objects[0];
    ASSERT_EQ(object.faces.size(), 3u);
    EXPECT_EQ(object.faces[0]->corners.size(), 1000u) << "one face, corners from the low 10 bits";
    EXPECT_EQ(cornerPoints(object, *object.faces[1]), (std::vector<int>{7, 5, 0}));
    EXPECT_EQ(object.faces[2]->materialIndex, 0) << "polygon 3 keeps its number after polygon 2 was left out";
    // The tag of the dropped polygon 2 must not slide to its neighbour, polygon 1, which has no
    // tag of its own.
    EXPECT_EQ(object.faces[1]->materialIndex, -1);
}

// Both clips stand before the surfaces, and their numbers, 1 and 5, do not follow the order of the
// two surfaces.
TEST(LwoLoader, ClipImageBesideTheModel)
{
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "wood.tga", tgaImage(2, 2, 200, 100, 0));
    // The folder has no `images` subfolder, so the picture can be found only by its bare name
    // beside the model, after the backslash is taken as a separator.
    const std::string clip = lwoChunk("CLIP", Bytes(true).u32(1).raw(lwoSubChunk("STIL", lwoString("images\\wood.tga"))).str());
    const std::string lateClip = lwoChunk("CLIP", Bytes(true).u32(5).raw(lwoSubChunk("STIL", lwoString("wood.tga"))).str());
    const std::string surface = [](const char* name, int clipNumber) {
        return lwoChunk("SURF", lwoString(name) + lwoString("") +
                                    lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) +
                                                            lwoSubChunk("IMAG", lwoIndex(static_cast<std::uint32_t>(clipNumber)))));
    }("Wood", 1);
    // This block has no `IMAP` header, and its clip number alone is enough to give the surface a
    // picture.
    const std::string unknownClip = lwoChunk(
        "SURF", lwoString("Bare") + lwoString("") + lwoSubChunk("BLOK", lwoSubChunk("IMAG", lwoIndex(5))));
    RecordingCoreUi ui;
    Loaded l = loadLwoBytes(lwoForm("LWO2", lwo2Tags({"Wood", "Bare"}) + clip + lateClip + surface + unknownClip), folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 2u);
    ASSERT_TRUE(l.model().materials[0]->textureImage);
    EXPECT_EQ(l.model().materials[0]->textureImage->width, 2);
    ASSERT_TRUE(l.model().materials[1]->textureImage) << "clip 5 is kept whatever the count of surfaces";
    EXPECT_EQ(l.model().materials[1]->textureImage->width, 2);
    // A picture found by a second way of looking is no reason for a message.
    EXPECT_TRUE(ui.messages.empty());
}

// Clips are numbered from 1 and are kept by their number wherever they stand in the file: before
// or after the surfaces that name them, and whatever the count of surfaces.
TEST(LwoLoader, ClipsAreFoundByTheirNumber)
{
    const std::filesystem::path folder = makeTempFolder("lwo-clips");
    // The two pictures differ in width, so the width tells which clip a material received.
    writeTestFile(folder, "two.tga", tgaImage(2, 2, 200, 100, 0));
    writeTestFile(folder, "three.tga", tgaImage(3, 3, 0, 100, 200));
    const std::string quad = lwo2Layer(0, "L") + lwoPoints(kQuadPoints) + lwo2Polygons({{0, 1, 2, 3}}) + lwo2PolygonTags({{0, 0}});
    // The number 70000 does not fit in two bytes, so it also exercises the long form of an index.
    // In the last two cases one surface names two clips: a missing second picture leaves the first
    // in place, a found one takes over.
    const struct {
        const char* name;
        std::string chunks;
        std::vector<int> widths; // of each material's picture, 0 for none
    } cases[] = {
        {"one surface, clip 1", lwo2Tags({"A"}) + quad + lwo2Clip(1, "two.tga") + lwo2ImageSurface("A", {1}), {2}},
        {"clip 2 of two surfaces",
         lwo2Tags({"A", "B"}) + quad + lwo2Clip(1, "two.tga") + lwo2Clip(2, "three.tga") + lwo2ImageSurface("A", {1}) +
             lwo2ImageSurface("B", {2}),
         {2, 3}},
        {"clip after its surface", lwo2Tags({"A"}) + quad + lwo2ImageSurface("A", {1}) + lwo2Clip(1, "three.tga"), {3}},
        {"clip numbered far beyond the surfaces", lwo2Tags({"A"}) + lwo2Clip(70000, "three.tga") + lwo2ImageSurface("A", {70000}), {3}},
        {"clip that is not in the file", lwo2Tags({"A"}) + lwo2Clip(1, "two.tga") + lwo2ImageSurface("A", {9}), {0}},
        {"later block naming a missing picture",
         lwo2Tags({"A"}) + lwo2Clip(1, "two.tga") + lwo2Clip(2, "missing.tga") + lwo2ImageSurface("A", {1, 2}), {2}},
        {"later block naming a found picture",
         lwo2Tags({"A"}) + lwo2Clip(1, "two.tga") + lwo2Clip(2, "three.tga") + lwo2ImageSurface("A", {1, 2}), {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        Loaded l = loadLwoBytes(lwoForm("LWO2", c.chunks), folder);
        ASSERT_EQ(l.result, 0);
        // The count of materials follows the tags, and their order is that of `widths`.
        ASSERT_EQ(l.model().materials.size(), c.widths.size());
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            const CMaterial& material = *l.model().materials[i];
            EXPECT_EQ(material.textureImage ? material.textureImage->width : 0, c.widths[i]) << material.name;
        }
        // Silence is expected here for `missing.tga` too, whose surface already has the picture of
        // its first block, and for clip 9, which names no file at all.
        EXPECT_TRUE(ui.messages.empty());
    }
}

// A clip is found where LightWave finds it: LightWave keeps models in Objects/ and names clips
// relative to the content folder above it (or, without one, the model's folder's parent), a
// volume's path by its path after the colon, an image sequence by its first frame; a clip found
// nowhere is named, as the model names it.
TEST(LwoLoader, ClipsAreFoundWhereLightWaveFindsThem)
{
    // The tree has a content folder with `Objects/Cars` for the model, and a second branch,
    // `Loose/Models`, without an `Objects` folder. The pictures have different widths, so the
    // width shows which file was taken. `above.tga` lies one level above where the search should
    // stop in both branches.
    const std::filesystem::path root = makeTempFolder("lwo-content");
    const std::filesystem::path content = root / "Content";
    const std::filesystem::path models = content / "Objects" / "Cars";
    std::filesystem::create_directories(models);
    std::filesystem::create_directories(content / "Images" / "Seq");
    std::filesystem::create_directories(root / "Loose" / "Models");
    writeTestFile(content / "Images", "wood.tga", tgaImage(2, 2, 200, 100, 0));
    writeTestFile(content / "Images" / "Seq", "fire007.tga", tgaImage(4, 1, 250, 80, 0));
    writeTestFile(models, "stone.tga", tgaImage(3, 3, 90, 90, 90));
    writeTestFile(root, "above.tga", tgaImage(5, 1, 0, 0, 0));
    writeTestFile(root / "Loose", "loose.tga", tgaImage(6, 1, 0, 0, 0));
    const std::string quad = lwo2Layer(0, "L") + lwoPoints(kQuadPoints) + lwo2Polygons({{0, 1, 2, 3}}) + lwo2PolygonTags({{0, 0}});
    // A sequence of `digits`-digit frames numbered from start + offset, between prefix and suffix.
    const auto sequence = [](int digits, int offset, int start, const std::string& prefix, const std::string& suffix) {
        const std::string numbers = Bytes(true).u8(static_cast<unsigned>(digits)).u8(0).u16(static_cast<unsigned>(offset) & 0xFFFF)
                                        .u16(0).u16(static_cast<unsigned>(start)).u16(static_cast<unsigned>(start + 20)).str();
        return lwoChunk("CLIP", Bytes(true).u32(1).raw(lwoSubChunk("ISEQ", numbers + lwoString(prefix) + lwoString(suffix))).str());
    };
    // The name is cut at the colon in the two volume cases, and what follows is searched like a
    // plain clip name: from the content folder in the first, beside the model in the second. The
    // two `above.tga` cases set the upper bound of the search.
    const struct {
        const char* name;
        std::filesystem::path folder; // of the model
        std::string clip;
        int width;            // of the picture found, 0 for none
        std::string named;    // the picture named as found nowhere
    } cases[] = {
        {"relative to the content folder", models, lwo2Clip(1, "Images/wood.tga"), 2, ""},
        {"in other separators and case", models, lwo2Clip(1, "images\\WOOD.TGA"), 2, ""},
        {"beside the model", models, lwo2Clip(1, "stone.tga"), 3, ""},
        {"relative to the model", models, lwo2Clip(1, "../../Images/wood.tga"), 2, ""},
        {"from the content folder to the model's", models, lwo2Clip(1, "Objects/Cars/stone.tga"), 3, ""},
        {"a volume's path", models, lwo2Clip(1, "Content:Images/wood.tga"), 2, ""},
        {"a volume's file", models, lwo2Clip(1, "Textures:stone.tga"), 3, ""},
        {"above the content folder", models, lwo2Clip(1, "above.tga"), 0, "above.tga"},
        {"without Objects: the model's folder's parent", root / "Loose" / "Models", lwo2Clip(1, "loose.tga"), 6, ""},
        {"without Objects: not above the parent", root / "Loose" / "Models", lwo2Clip(1, "above.tga"), 0, "above.tga"},
        {"a sequence's first frame", models, sequence(3, 2, 5, "Images/Seq/fire", ".tga"), 4, ""},
        {"a sequence found nowhere", models, sequence(3, 0, 5, "Images/Seq/fire", ".tga"), 0, "Images/Seq/fire005.tga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        Loaded l = loadLwoBytes(lwoForm("LWO2", lwo2Tags({"A"}) + quad + c.clip + lwo2ImageSurface("A", {1})), c.folder);
        ASSERT_EQ(l.result, 0);
        const CMaterial& material = *l.model().materials.at(0);
        EXPECT_EQ(material.textureImage ? material.textureImage->width : 0, c.width);
        std::vector<std::string> texts;
        for (const auto& message : ui.messages)
            texts.push_back(message.text);
        // The message gives the clip's name joined to the model's folder, with a sequence named by
        // its first frame (5 + 0, hence `fire005.tga`). Comparing whole lists also checks that a
        // found picture brings no message.
        EXPECT_EQ(texts, c.named.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{formatString(880, {(c.folder / c.named).string()})});
    }
}

// An "LWO3" file keeps LWO2's layers, points, polygons, tags and UV maps; its surfaces and clips
// are forms of chunks with four-byte lengths.
TEST(LwoLoader, Lwo3FilesAreRead)
{
    const std::filesystem::path folder = makeTempFolder("lwo3");
    writeTestFile(folder, "skin.tga", tgaImage(3, 3, 200, 100, 0));
    // The LWO2 builders are reused as they are. Polygon 0 takes tag 1, `Skin`, and polygon 1 tag
    // 0, `Plain`, so material numbers that ignored the tags would show.
    const std::string geometry = lwo2Tags({"Plain", "Skin"}) + lwo2Layer(0, "Front") + lwoPoints(kQuadPoints) +
                                 lwo2UvMap("uv", {{0, {0.25f, 0.75f}}}) + lwo2Polygons({{0, 1, 2, 3}, {1, 4, 5, 2}}) +
                                 lwo2PolygonTags({{0, 1}, {1, 0}});
    // The surface stands before the clip it names, so the link can be made only after the whole
    // file is read. The `OTAG` chunk at the end has to be skipped.
    const std::string file = lwoForm("LWO3", geometry + lwo3ImageSurface("Skin", 1, "uv") + lwo3Clip(1, "skin.tga") +
                                                 lwoChunk("OTAG", Bytes(true).raw("XXXX").raw(lwoString("x")).str()));
    RecordingCoreUi ui;
    Loaded l = loadLwoBytes(file, folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 1u);
    const CModelObject& object = l.object(0);
    EXPECT_EQ(object.name, "Front");
    ASSERT_EQ(object.faces.size(), 2u);
    EXPECT_EQ(cornerPoints(object, *object.faces[0]), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(object.vertices[2]->pos(), qvx::Vec3(10, 10, 0));
    EXPECT_EQ(object.faces[0]->materialIndex, 1);
    EXPECT_EQ(object.faces[1]->materialIndex, 0);
    ASSERT_EQ(l.model().materials.size(), 2u);
    const CMaterial& skin = *l.model().materials[1];
    ASSERT_TRUE(skin.textureImage) << "the clip of the surface's image block";
    EXPECT_EQ(skin.textureImage->width, 3);
    EXPECT_FALSE(l.model().materials[0]->textureImage);
    // The corners are reversed to 3, 2, 1, 0, so point 0 is at corner 3. Its v is 1 - 0.75.
    const CHalfEdge& corner = *object.faces[0]->corners[3];
    ASSERT_EQ(corner.vertex, object.vertices[0]);
    EXPECT_DOUBLE_EQ(corner.u, 0.25) << "the UV map the image block names";
    EXPECT_DOUBLE_EQ(corner.v, 0.25);
    EXPECT_TRUE(ui.messages.empty());

    // Chunks cut short or declaring more than their form holds cost the surface's picture, not
    // the faces.
    std::string longName = lwo3ImageSurface("Skin", 1, "uv");
    // Bytes 0 to 15 hold `FORM`, its length, `SURF` and the four blanks of the chunk id, so the
    // name chunk's length starts at 16. With 100000 it reaches far beyond the form.
    longName.replace(16, 4, Bytes(true).u32(100000).str()); // the name chunk's length
    // The inner form declares 100 bytes, but only the four of its type follow before the clip's
    // form ends.
    const std::string cutStill = lwo3Form("CLIP", lwo3Chunk("    ", Bytes(true).u32(1).str()) + "FORM" +
                                                       Bytes(true).u32(100).str() + "STIL");
    // Each case takes the picture away in a different place: in the surface's name, in the clip's
    // file, in the surface's type, in the clip's number or in the block's clip index.
    const std::pair<const char*, std::string> damaged[] = {
        {"name chunk longer than its surface form", geometry + lwo3Clip(1, "skin.tga") + longName},
        {"still image form cut short", geometry + lwo3ImageSurface("Skin", 1, "uv") + cutStill},
        {"surface form without a type", geometry + lwoChunk("FORM", "SU")},
        {"clip number chunk too short", geometry + lwo3ImageSurface("Skin", 1, "uv") +
                                            lwo3Form("CLIP", lwo3Chunk("    ", "ab") + lwo3Form("STIL", lwo3Chunk("    ", lwoString("skin.tga"))))},
        {"image chunk too short", geometry + lwo3Clip(1, "skin.tga") +
                                      lwo3Form("SURF", lwo3Chunk("    ", lwoString("Skin")) + lwo3Form("BLOK", lwo3Chunk("IMAG", "x")))},
    };
    for (const auto& [what, chunks] : damaged) {
        SCOPED_TRACE(what);
        Loaded d = loadLwoBytes(lwoForm("LWO3", chunks), folder);
        EXPECT_EQ(d.result, 0);
        // Object and faces are checked before the material, as the damage must stay within the
        // surface or clip where it lies.
        ASSERT_EQ(d.model().objects.size(), 1u);
        EXPECT_EQ(d.object(0).faces.size(), 2u);
        ASSERT_EQ(d.model().materials.size(), 2u);
        EXPECT_FALSE(d.model().materials[1]->textureImage);
    }
}

// Names that are not UTF-8 are read in the encoding found from all the file's names, whatever
// the interface language; a clip's picture is found under its name in UTF-8 or in the file's own
// bytes. Names in UTF-8 stay as they are.
TEST(LwoLoader, NamesInTheEncodingOfTheFile)
{
    // Shift-JIS "木目" and "表" (whose second byte is a backslash), and the layer "立方体".
    const std::string wood = "\x96\xD8\x96\xDA", woodUtf8 = "\xE6\x9C\xA8\xE7\x9B\xAE";
    // The second byte of this name is 0x5C. If separators were replaced in the raw bytes, the name
    // would be split there, so the text has to be decoded before a path is made of it.
    const std::string table = "\x95\x5C", tableUtf8 = "\xE8\xA1\xA8";
    std::filesystem::path folder = makeTempFolder();
    // With the interface in English the Japanese encoding can come only from the names in the
    // file.
    InterfaceLanguage english(LangEnglish, folder);
    writeTestFile(folder, woodUtf8 + ".tga", tgaImage(2, 2, 200, 100, 0));
    // Stored on disk under the raw bytes, while the wood picture above is stored under its UTF-8
    // name, so the two ways of finding a file are tested apart.
    writeTestFile(folder, table + ".png", bandedPng(4, 4, false));
    auto clip = [](std::uint32_t number, const std::string& file) {
        return lwoChunk("CLIP", Bytes(true).u32(number).raw(lwoSubChunk("STIL", lwoString(file))).str());
    };
    auto surface = [](const std::string& name, std::uint32_t clipNumber) {
        return lwoChunk("SURF", lwoString(name) + lwoString("") +
                                    lwoSubChunk("BLOK", lwoSubChunk("IMAG", lwoIndex(clipNumber))));
    };
    // The surfaces stand in the opposite order to the tags, and polygon 0 takes tag 1. Matching
    // surfaces to tags therefore depends on both names being decoded alike. The clips are numbered
    // from 0 here, which must work as well.
    const std::string file =
        lwoForm("LWO2", lwo2Tags({wood, table}) + lwo2Layer(0, "\x97\xA7\x95\xFB\x91\xCC") + lwoPoints(kQuadPoints) +
                            lwo2Polygons({{0, 1, 2}, {0, 2, 3}}) + lwo2PolygonTags({{0, 1}, {1, 0}}) +
                            clip(0, wood + ".tga") + clip(1, table + ".png") + surface(table, 1) + surface(wood, 0));
    RecordingCoreUi ui;
    Loaded l = loadLwoBytes(file, folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 1u);
    const CModelObject& object = *l.model().objects[0];
    EXPECT_EQ(object.name, "\xE7\xAB\x8B\xE6\x96\xB9\xE4\xBD\x93");
    ASSERT_EQ(object.faces.size(), 2u);
    EXPECT_EQ(object.faces[0]->materialIndex, 1);
    EXPECT_EQ(object.faces[1]->materialIndex, 0);
    ASSERT_EQ(l.model().materials.size(), 2u);
    const CMaterial& woodMaterial = *l.model().materials[0];
    const CMaterial& tableMaterial = *l.model().materials[1];
    EXPECT_EQ(woodMaterial.name, woodUtf8);
    EXPECT_EQ(tableMaterial.name, tableUtf8);
    ASSERT_TRUE(woodMaterial.textureImage) << "found under its name in UTF-8";
    EXPECT_EQ(woodMaterial.textureImage->width, 2);
    ASSERT_TRUE(tableMaterial.textureImage) << "found under its name in the file's bytes";
    EXPECT_EQ(tableMaterial.textureImage->width, 4);
    // The file is opened under its raw bytes, yet the path kept in the material is in UTF-8.
    EXPECT_EQ(std::filesystem::path(tableMaterial.texturePath).filename().string(), tableUtf8 + ".png");
    EXPECT_TRUE(ui.messages.empty());

    // These names have bytes above 0x7F too, but they are valid UTF-8 and must not be converted a
    // second time.
    Loaded utf8 = loadLwoBytes(lwoForm("LWO2", lwo2Tags({"Caf\xC3\xA9"}) + lwo2Layer(0, "\xE7\xAB\x8B")));
    ASSERT_EQ(utf8.result, 0);
    EXPECT_EQ(utf8.model().materials.at(0)->name, "Caf\xC3\xA9");
    EXPECT_EQ(utf8.model().objects.at(0)->name, "\xE7\xAB\x8B");
}

TEST(LwoLoader, RecordsWithoutALayerAndPointsAtNoNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Polygons, tags and maps that come before the first points have nothing to refer to and are
    // left out. After the points, the polygon naming the NaN point is dropped too, so one face
    // remains.
    const std::string file =
        lwoForm("LWO2", lwo2Polygons({{0, 1, 2}}) + lwo2PolygonTags({{0, 0}}) + lwo2UvMap("m", {{0, {1, 1}}}) +
                            lwo2DiscontinuousUvMap("m", {{0, 0}}, {{1, 1}}) +
                            lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}}) + lwo2Polygons({{0, 1, 3}, {0, 1, 2}}));
    Loaded l = loadLwoBytes(file);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 1u);
    // Points without a layer record still make an object, and it has an empty name.
    EXPECT_EQ(l.model().objects[0]->name, "");
    EXPECT_EQ(l.model().objects[0]->faces.size(), 1u);
}

TEST(LwoLoader, Failures)
{
    // The good file is the base of most damaged ones. Its layout is 12 bytes of form header, then
    // `PNTS` at byte 12 and that chunk's length at byte 16.
    const std::string good = lwoForm("LWO2", lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2Polygons({{0, 1, 2}}));
    std::string pastTheEnd = good;
    // The chunk's data begins at byte 20, and 20 + 0xFFFFFFF8 wraps to 12 in 32 bits, which looks
    // like a place inside the file. The length has to be compared with the bytes left and not
    // added to the position first.
    pastTheEnd.replace(16, 4, Bytes(true).u32(0xFFFFFFF8u).str()); // the PNTS length
    // Cutting at 12 + 5 leaves the chunk's id and one byte of its length. The older file is 32
    // bytes long (12 for the form, 8 for the chunk header, 12 for one point), so 30 bytes end
    // inside the last coordinate.
    const std::pair<const char*, std::string> cases[] = {
        {"LWLO", lwoForm("LWLO", lwoPoints({{0, 0, 0}}))},
        {"cut inside a chunk", good.substr(0, good.size() - 3)},
        {"cut inside a chunk header", good.substr(0, 12 + 5)},
        {"no FORM", "FORX" + good.substr(4)},
        {"unknown type", lwoForm("LWOX", "")},
        {"empty", ""},
        {"chunk past the end", pastTheEnd},
        {"older layout cut short", lwoForm("LWOB", lwoPoints({{0, 0, 0}})).substr(0, 30)},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(loadLwoBytes(bytes).result, 1) << what;
    // Shows that the failures above come from the damage and not from the file they start from.
    EXPECT_EQ(loadLwoBytes(good).result, 0);
    // The declared FORM length may run past the file: the walk ends with the file.
    std::string longForm = good;
    // Bytes 4 to 7 hold the length of the whole form. Unlike a chunk's length, it may be too large
    // without making the file fail.
    longForm.replace(4, 4, Bytes(true).u32(100000).str());
    EXPECT_EQ(loadLwoBytes(longForm).result, 0);
    // An empty form of a known type is a valid file without content, while the empty form of an
    // unknown type above fails.
    EXPECT_EQ(loadLwoBytes(lwoForm("LWOB", "")).result, 0);

    GFdoc doc;
    doc.model = new CModel(&doc);
    // A missing file gives the same result as a damaged one.
    EXPECT_EQ(loadLWO(makeTempFolder() / "missing.lwo", &doc), 1);
}

// A concave polygon comes in as triangles inside its outline, in both layouts: drawn, painted and
// unfolded it keeps its own shape (a whole concave face would be laid flat as a fan from its
// first corner). Its surface and its per-polygon texture coordinates reach every triangle; a
// convex polygon stays whole.
TEST(LwoLoader, ConcavePolygonsComeInAsTrianglesInsideTheirOutline)
{
    // A U of 8 corners (area 7) and an arrow head of 4 (area 1), in the x-y plane.
    const std::vector<Point3f> u = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
    // The area is that of the triangle (0,0), (2,1), (0,2), which is 2, less the notch at (1,1),
    // which is 1.
    const std::vector<Point3f> arrow = {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}};
    auto withSquare = [](std::vector<Point3f> points) {
        // The square is moved 10 units along x, clear of the concave outline. The two spare points
        // come along and are used by no polygon.
        for (const Point3f& p : kQuadPoints)
            points.push_back({p[0] + 10, p[1], p[2]});
        return points;
    };
    // Gives consecutive point numbers: for the square after the U, first 8 and count 4 make 8, 9,
    // 10, 11.
    auto numbers = [](std::size_t first, std::size_t count) {
        std::vector<int> out(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<int>(first + i);
        return out;
    };
    // Point 0 has two values: 0.5, 0.5 for the point and 0.25, 0.75 for polygon 0 alone. The test
    // can thus tell whether the triangles cut from the polygon kept its own coordinates or fell
    // back to the point's.
    auto lwo2 = [&](const std::vector<Point3f>& outline) {
        const std::vector<Point3f> points = withSquare(outline);
        const std::string surface = lwoString("Skin") + lwoString("") + lwoSubChunk("BLOK", lwoSubChunk("VMAP", lwoString("uv")));
        return lwoForm("LWO2", lwo2Tags({"Skin", "Back"}) + lwo2Layer(0, "L") + lwoPoints(points) +
                                   lwo2UvMap("uv", {{0, {0.5f, 0.5f}}}) +
                                   lwo2Polygons({numbers(0, outline.size()), numbers(outline.size(), 4)}) +
                                   lwo2PolygonTags({{0, 0}, {1, 1}}) +
                                   lwo2DiscontinuousUvMap("uv", {{0, 0}}, {{0.25f, 0.75f}}) + lwoChunk("SURF", surface));
    };
    // Surfaces count from 1 here, so the numbers 1 and 2 give the same material indices as tags 0
    // and 1 in the other layout.
    auto lwob = [&](const std::vector<Point3f>& outline) {
        const std::vector<Point3f> points = withSquare(outline);
        return lwoForm("LWOB", lwoChunk("SRFS", lwoString("Skin") + lwoString("Back")) + lwoPoints(points) +
                                   lwobPolygons({{numbers(0, outline.size()), 1}, {numbers(outline.size(), 4), 2}}));
    };
    // A polygon of n corners gives n - 2 triangles: 6 for the U and 2 for the arrow head. Areas
    // grow by 10 * 10, so 7 becomes 700.
    const struct {
        const char* name;
        std::string bytes;
        double area; // of the concave polygon, in model units (10 per file unit)
        std::size_t triangles;
        bool uvs;
    } cases[] = {
        {"LWO2 U of 8 corners", lwo2(u), 700, 6, true},
        {"LWO2 arrow head of 4", lwo2(arrow), 100, 2, true},
        {"LWOB U of 8 corners", lwob(u), 700, 6, false},
        {"LWOB arrow head of 4", lwob(arrow), 100, 2, false},
    };
    const std::filesystem::path folder = makeTempFolder("lwo-concave");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        Loaded l = loadLwoBytes(c.bytes, folder);
        ASSERT_EQ(l.result, 0);
        const CModelObject& object = l.object(0);
        ASSERT_EQ(object.faces.size(), c.triangles + 1) << "the triangles and the square";
        // The square is written second, so it follows the triangles of the first polygon.
        const CFace& square = *object.faces.back();
        EXPECT_EQ(square.corners.size(), 4u) << "a convex polygon stays whole";
        EXPECT_EQ(square.materialIndex, 1);
        double area = 0;
        for (std::size_t i = 0; i < c.triangles; ++i) {
            const CFace& t = *object.faces[i];
            ASSERT_EQ(t.corners.size(), 3u);
            EXPECT_LT(signedArea2(t), 0) << "the reversed winding of every face of the file";
            // Halves the doubled area and turns its negative sign, so the sum is positive and can
            // be compared with `c.area`.
            area -= signedArea2(t) / 2;
            EXPECT_EQ(t.materialIndex, 0);
            for (const CHalfEdge* corner : t.corners)
                if (c.uvs && corner->vertex == object.vertices[0]) {
                    // Several triangles can meet at point 0, and each such corner must have the
                    // value. Here v is 1 - 0.75; the point's own map would have given 0.5 for
                    // both.
                    EXPECT_NEAR(corner->u, 0.25, 1e-6) << "the polygon's own coordinates";
                    EXPECT_NEAR(corner->v, 0.25, 1e-6);
                }
        }
        EXPECT_NEAR(area, c.area, 1e-9);
        EXPECT_TRUE(ui.messages.empty());

        flatfaces::Cover inSpace;
        // Loads the same bytes from a file of its own and compares two areas: the faces drawn as
        // fans from their first corner, and the parts laid flat. The added 100 is the square, 1 by
        // 1 in file units.
        const double unfolded = flatfaces::unfoldedArea(writeTestFile(folder, "again.lwo", c.bytes), &inSpace);
        EXPECT_NEAR(inSpace.fanArea, c.area + 100, 1e-3) << "each face drawn from its corners covers its outline";
        EXPECT_NEAR(unfolded, c.area + 100, 1e-3) << "the unfolded parts have the faces' area";
    }
}

// Debian's sample of a concave LightWave polygon: its faces keep their area when drawn from their
// corners and laid flat.
TEST(LwoLoader, SampleConcavePolygonKeepsItsAreaWhenLaidFlat)
{
    const std::filesystem::path sample = "/usr/share/assimp/models/LWO/LWO2/concave_polygon.lwo";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << sample << " is not installed (assimp-testmodels)";
    RecordingCoreUi ui;
    flatfaces::Cover inSpace;
    const double unfolded = flatfaces::unfoldedArea(sample, &inSpace);
    // Without this an empty model would pass, as the tolerances below are shares of the area and 0
    // is near 0.
    ASSERT_GT(inSpace.area, 0);
    // A fan over a concave face covers more than its outline, so equal areas mean that what was
    // loaded can be drawn as fans.
    EXPECT_NEAR(inSpace.fanArea, inSpace.area, 1e-3 * inSpace.area);
    EXPECT_NEAR(unfolded, inSpace.area, 1e-3 * inSpace.area);
}

// Debian's sample of a LightWave polygon bent out of its plane (thirteen corners in one plane,
// five in another across it): it comes in as triangles over all its eighteen points, with no word
// of normalization, and keeps its area when laid flat.
TEST(LwoLoader, SampleNonplanarPolygonKeepsEveryCorner)
{
    const std::filesystem::path sample = "/usr/share/assimp/models/LWO/LWO2/nonplanar_polygon.lwo";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << sample << " is not installed (assimp-testmodels)";
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    ASSERT_EQ(loadLWO(sample, &doc), 0);
    ASSERT_EQ(doc.model->objects.size(), 1u);
    EXPECT_EQ(doc.model->objects[0]->vertices.size(), 18u);
    // Eighteen corners give 18 - 2 = 16 triangles, so none of the corners was dropped.
    EXPECT_EQ(doc.model->objects[0]->faces.size(), 16u);
    // Fails once per message and shows its text, which tells more than a count would.
    for (const auto& message : ui.messages)
        ADD_FAILURE() << message.text;
    flatfaces::Cover inSpace;
    const double unfolded = flatfaces::unfoldedArea(sample, &inSpace);
    ASSERT_GT(inSpace.area, 0);
    EXPECT_NEAR(unfolded, inSpace.area, 1e-6 * inSpace.area);
}

// Debian's sample of one surface textured from clip 1: its picture beside it is loaded.
TEST(LwoLoader, SampleBoxOpensWithItsPicture)
{
    const std::filesystem::path sample = "/usr/share/assimp/models/LWO/LWO2/boxuv.lwo";
    // Both files are needed: without the picture the test could not tell a loader that misses it
    // from an installation that lacks it.
    if (!std::filesystem::exists(sample) || !std::filesystem::exists(sample.parent_path() / "boxuv.png"))
        GTEST_SKIP() << sample << " is not installed (assimp-testmodels)";
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = sample.string();
    ASSERT_EQ(loadLWO(sample, &doc), 0);
    ASSERT_EQ(doc.model->objects.size(), 1u);
    // One face for each side of the box, so its four-cornered polygons are not split.
    EXPECT_EQ(doc.model->objects[0]->faces.size(), 6u);
    ASSERT_EQ(doc.model->materials.size(), 1u);
    const CMaterial& box = *doc.model->materials[0];
    ASSERT_TRUE(box.textureImage);
    EXPECT_EQ(std::filesystem::path(box.texturePath).filename(), "boxuv.png");
    EXPECT_TRUE(ui.messages.empty());
}
