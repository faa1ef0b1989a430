/*
 * Builds documents in code and passes them through the work-file writer and reader as bytes. The
 * cube is put together in layers that depend on one another: first the model with its linked
 * corners, then materials and the fold, then the pattern, whose parts, images and groups point
 * back to objects made before them. A fold has to be joined before its faces go into a part,
 * because the joined corners then share one part-edge record. The values are fixed, so tests can
 * compare a loaded document with known numbers.
 */
#include "tests/workfile/WorkfileFixtures.h"

#include <gtest/gtest.h>

#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/pictures/RGBImage.h"
#include "tests/support/ModelFixtures.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/ZdkWriter.h"

namespace {

// Faces are lists of numbers into `points`. The numbers are not checked, so each must be at least
// 0 and below the number of points. The object is put into the model before it is filled, and the
// returned pointer serves for further changes.
CModelObject* addObject(CModel& model, const char* name, const std::vector<qvx::Vec3>& points,
                        const std::vector<std::vector<int>>& faces)
{
    auto* object = new CModelObject(&model);
    model.objects.push_back(object);
    object->name = name;
    for (const auto& p : points)
        object->vertices.push_back(new CVertex(p.x, p.y, p.z));
    for (const auto& corners : faces) {
        auto* face = new CFace(object);
        object->faces.push_back(face);
        for (int index : corners)
            face->corners.push_back(new CHalfEdge(object->vertices[size_t(index)], face));
        face->linkCorners();
        face->computePlane();
    }
    // Linking waits until the last face exists, because the partner of a corner can lie in a face
    // that comes later in the list.
    linkHalfEdgesByVertices(*object);
    return object;
}

// The tint is spread over several fields at different scales: 0.25 gives a red diffuse value of
// 0.25, a blue ambient value of 0.125 and a shininess of 2.5. The texture is copied, so the caller
// keeps its image; null leaves the material without one.
CMaterial* addMaterial(std::vector<CMaterial*>& list, const char* name, float tint, const CRGBImage* texture)
{
    auto* material = new CMaterial();
    list.push_back(material);
    material->name = name;
    material->diffuse[0] = tint;
    material->ambient[2] = tint / 2;
    material->shininess = tint * 10;
    material->displayColour[1] = tint;
    if (texture)
        material->setTextureImage(std::make_unique<CRGBImage>(*texture));
    return material;
}

// A part-edge record for the corner, shared with its joined partner.
void addPartEdge(TKpart& part, CHalfEdge* corner)
{
    // The corner may already have its record from the joined side. Returning here keeps a fold at
    // one record: two quads with one fold between them have eight corners but give seven records.
    if (corner->partEdge)
        return;
    auto* record = new CPartEdge();
    part.edges.push_back(record);
    record->thisSide = corner;
    record->modelEdge = corner->edge;
    corner->partEdge = record;
    if (corner->joined) {
        record->joinedSide = corner->joined;
        // Sets the pointer on the other side too, which is what makes the check at the top stop
        // when the loop in addPart reaches that corner.
        corner->joined->partEdge = record;
    }
}

// Works in separate passes: faces are assigned first, then the corners get 2D positions, then the
// part edges are made. Fold partners must be joined before the call.
TKpart* addPart(CPattern& pattern, CModelObject* object, const std::vector<CFace*>& faces, double x, double y)
{
    auto* part = new TKpart(&pattern, object);
    pattern.parts.push_back(part);
    part->x = x;
    part->y = y;
    for (CFace* face : faces) {
        face->part = part;
        part->faces.push_back(face);
    }
    // 2D corner positions: the vertex position seen from the face's normal direction, in mm.
    for (CFace* face : faces) {
        for (CHalfEdge* corner : face->corners) {
            const qvx::Vec3 p = corner->vertex->pos();
            const qvx::Vec3 n = face->normal;
            // Drops the axis the normal points along. A normal along z keeps x and y, one along y
            // keeps x and z, one along x keeps y and z. With 20 mm per unit and an offset of 30, a
            // coordinate of 0 becomes 30 and 1 becomes 50. This suits faces square to an axis, as
            // the cube has.
            double a = std::abs(n.x) > 0.5 ? p.y : p.x;
            double b = std::abs(n.z) > 0.5 ? p.y : p.z;
            corner->pos2D = {a * 20.0 + 30.0, b * 20.0 + 30.0};
        }
    }
    for (CFace* face : faces)
        for (CHalfEdge* corner : face->corners)
            addPartEdge(*part, corner);
    part->updateBounds();
    return part;
}

} // namespace

std::unique_ptr<CRGBImage> makeTestImage(int w, int h, int seed)
{
    auto image = std::make_unique<CRGBImage>(w, h);
    // Seed 1 gives 11, 48, 85 and so on. As 251 is prime, the pattern repeats after 251 bytes and
    // not at row ends, so shifted or swapped rows show up in a comparison.
    for (size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = std::uint8_t((i * 37 + size_t(seed) * 11) % 251);
    return image;
}

std::unique_ptr<GFdoc> makeEmptyDocument()
{
    auto doc = std::make_unique<GFdoc>();
    doc->codePage = 1252;
    return doc;
}

std::unique_ptr<GFdoc> makeCubeDocument()
{
    auto doc = makeEmptyDocument();
    doc->model = new CModel(doc.get());
    CModel& model = *doc->model;
    // Neighbouring quads run along their shared edge in opposite directions: face 0 closes from
    // vertex 1 to vertex 0, face 2 starts from 0 to 1. Keep this when changing the lists, or the
    // normals no longer all point outwards.
    CModelObject* cube = addObject(model, "Cube",
                                   {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                                   {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    updateAllEdges(model);
    model.computeBoundingBox();
    model.orientation.m[1] = 0.5;
    model.uFlipped = true;

    auto texture = makeTestImage(3, 2, 1);
    addMaterial(model.materials, "Paint", 0.25f, texture.get());
    // The name ends in a two-byte UTF-8 character, so it also exercises text conversion.
    addMaterial(model.materials, "Plain \xC3\xA9", 0.75f, nullptr);
    model.materials[0]->texturePath = "C:\\textures\\paint.png";
    for (size_t f = 0; f < cube->faces.size(); ++f) {
        CFace* face = cube->faces[f];
        // Faces 0 and 3 get the first material, 1 and 4 the second, 2 and 5 the index -1, which
        // refers to no entry in the list.
        face->materialIndex = f % 3 == 0 ? 0 : f % 3 == 1 ? 1 : -1;
        for (size_t c = 0; c < face->corners.size(); ++c) {
            CHalfEdge* corner = face->corners[c];
            // Quarters and eighths are exact in binary, so they can be compared without a
            // tolerance.
            corner->u = 0.25 * double(c);
            corner->v = 1.0 - 0.125 * double(f);
        }
    }

    // Faces 0 and 2 share the edge from vertex 0 to vertex 1; fold them into one part.
    CHalfEdge* fold = nullptr;
    for (CHalfEdge* corner : cube->faces[0]->corners)
        if (corner->partner && corner->partner->face == cube->faces[2])
            fold = corner;
    // The expectation marks the test as failed but does not leave the function, hence the separate
    // check before the pointer is used.
    EXPECT_NE(fold, nullptr);
    if (fold) {
        fold->joined = fold->partner;
        fold->partner->joined = fold;
    }
    CHalfEdge* flapped = cube->faces[1]->corners[2];
    flapped->hasFlap = true;
    flapped->flapHeight = 4.5;
    flapped->flapAngleEnd = 0.5;
    flapped->flapAngleStart = 0.625;
    flapped->setFlapColour({0.5f, 0.25f, 1.0f});
    flapped->setLineColour({1.0f, 0.0f, 0.5f});
    cube->edges[3]->kind = 1;
    cube->edges[4]->subdivMark = true;
    cube->edges[5]->kind = 2;

    doc->pattern = new CPattern();
    CPattern& pattern = *doc->pattern;
    pattern.patternScale = 20.0;
    pattern.mirrored = true;
    // Relies on the fold being joined above: faces 0 and 2 then share one record on their common
    // edge.
    TKpart* first = addPart(pattern, cube, {cube->faces[0], cube->faces[2]}, 10, 15);
    first->name = "Bottom and front";
    addPart(pattern, cube, {cube->faces[1]}, 70, 15);
    addPart(pattern, cube, {cube->faces[3], cube->faces[4]}, 10, 90);
    addPart(pattern, cube, {cube->faces[5]}, 90, 90);
    // This part holds a single quad without a fold, so its records 0 to 3 follow the corners of
    // face 1.
    pattern.parts[1]->edges[0]->forcedFlat = true;
    pattern.parts[1]->edges[1]->openEdgeStyle = 2;

    auto* text = new TKstring();
    pattern.texts.push_back(text);
    text->x = 5;
    text->y = 150;
    text->width = 40;
    text->height = 12;
    text->lines = {"Glue here", "\xE2\x86\x92 then fold"};
    text->fontFace = "DejaVu Sans";
    text->fontSize = 12;
    text->lineSpacing = 3;
    text->colour = 0x00123456;

    // The front picture is made first, so it owns entry 0 of imageMaterials (4 x 2 pixels, seed 7)
    // and the one behind owns entry 1 (2 x 2, seed 9).
    for (bool inFront : {true, false}) {
        auto* material = new CMaterial();
        pattern.imageMaterials.push_back(material);
        auto picture = makeTestImage(inFront ? 4 : 2, inFront ? 2 : 2, inFront ? 7 : 9);
        material->setTextureImage(std::move(picture));
        auto* image = new TKimage();
        image->material = material;
        image->x = inFront ? 100 : 120;
        image->y = 150;
        image->width = 30;
        image->height = 15;
        (inFront ? pattern.imagesInFront : pattern.imagesBehind).push_back(image);
    }

    // The outer group comes first in the list and contains the inner one.
    auto* outer = new TKgroup();
    auto* inner = new TKgroup();
    pattern.groups = {outer, inner};
    // Membership is stored twice, in the member list of the group and in the owner pointer of the
    // member; both have to be set together.
    inner->members = {text, pattern.imagesInFront[0]};
    text->owner = inner;
    pattern.imagesInFront[0]->owner = inner;
    outer->members = {first, inner};
    first->owner = outer;
    inner->owner = outer;
    // The inner group comes first because it is itself a member of the outer one.
    inner->updateBounds();
    outer->updateBounds();
    pattern.updateExtent(false);
    doc->modelScale = 20.0;

    doc->author = "Ann Author";
    doc->comment = "Line one\nLine two \xE6\x97\xA5\xE6\x9C\xAC";
    DocumentSettings& s = doc->settings;
    s.drawFlaps = false;
    s.showEdgeIds = true;
    s.flatEdgeAngle = 170;
    s.mountainLineStyle = 2;
    s.paper.paperType = kPaperTypeCustom;
    s.paper.customWidth = 300;
    s.paper.customHeight = 400;
    s.paper.landscape = 1;
    s.paper.marginSide = 12;
    s.paper.marginTop = 9;
    s.bleed = true;
    s.defaultFlapHeightMM = 4.0;
    return doc;
}

// Texture t uses t as its seed, so the images differ from one another. A textureSize of 0 or less
// gives materials without images, and a textureCount of 0 gives no materials.
std::unique_ptr<GFdoc> makeLargeDocument(int faceCount, int textureSize, int textureCount)
{
    auto doc = makeEmptyDocument();
    doc->model = new CModel(doc.get());
    CModel& model = *doc->model;
    fixtures::addTriangleStrip(model, faceCount);
    for (int t = 0; t < textureCount; ++t) {
        auto* material = new CMaterial();
        model.materials.push_back(material);
        material->name = "Texture " + std::to_string(t);
        if (textureSize > 0)
            material->setTextureImage(makeTestImage(textureSize, textureSize, t));
    }
    return doc;
}

std::vector<std::uint8_t> saveToBytes(GFdoc& doc)
{
    std::vector<std::uint8_t> bytes;
    // A failed write is recorded as a test failure, but the caller still gets the bytes and goes
    // on.
    EXPECT_TRUE(ZdkWriter::writeToMemory(doc, bytes));
    return bytes;
}

int loadFromBytes(const std::vector<std::uint8_t>& bytes, std::unique_ptr<GFdoc>& doc, int mergeFlag)
{
    // The old document is released before reading starts, so the caller is left with the new one
    // even when the read fails.
    doc = std::make_unique<GFdoc>();
    CLoaderWorkInfoV4 loader(doc.get(), {}, mergeFlag);
    return loader.readFromMemory(bytes.data(), bytes.size());
}
