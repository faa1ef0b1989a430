/*
 * Serialises a document into the binary work format, either to a file put in place by a final
 * commit or to a memory buffer. Both routes go through writeAll, which first stamps list positions
 * into the model and pattern and then emits header, lock, model, pattern and settings in a fixed
 * order. Records refer to each other by those positions, so the lists must not change during a
 * write. The string shift, minor number and element numbers are shared by the record writers, and
 * an element needs its number before a group can name it.
 */
#include "workfile/ZdkWriter.h"

#include <clocale>
#include <limits>
#include <zlib.h>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "platform/AtomicFile.h"
#include "platform/Format.h"
#include "workfile/Lock.h"

namespace {

constexpr size_t kMaxLocaleLength = 255;

// The records of a large model lie all over memory and the writer follows several pointers per
// record; asking for the records a few steps ahead keeps it from waiting on each in turn.
constexpr size_t kAheadFar = 16;
// The near distance serves the second hop: a record should have arrived from the far request
// before its own pointers are read.
constexpr size_t kAheadNear = 6;

// Only a hint to the processor, so a null address does not fault. The expression that yields the
// address is still evaluated, so the pointers followed to get there must be valid.
inline void prefetch(const void* p)
{
    __builtin_prefetch(p);
}

void prefetchCornerTargets(const CHalfEdge* corner)
{
    if (corner) {
        prefetch(corner->face);
        prefetch(corner->vertex);
    }
}

// The file-name part of a texture path stored with either separator.
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ZdkWriter::ZdkWriter(GFdoc& doc, std::filesystem::path path) : doc_(doc), path_(std::move(path)) {}

// Returns 0 on success and 1 on failure. Commit is reached only after the records were written and
// finish() succeeded, so an earlier failure never puts a partial file in place.
int ZdkWriter::write()
{
    AtomicFileWriter file(path_);
    if (!file.open())
        return 1;
    BinaryWriter out([&file](const std::uint8_t* data, size_t size) { return file.write(data, size); });
    if (!writeAll(out) || !out.finish())
        return 1;
    return file.commit() ? 0 : 1;
}

bool ZdkWriter::writeToMemory(GFdoc& doc, std::vector<std::uint8_t>& out)
{
    ZdkWriter writer(doc, {});
    BinaryWriter buffer;
    if (!writer.writeAll(buffer) || !buffer.ok())
        return false;
    // Assigned only on success, so a failed write leaves the caller's bytes as they were.
    out = buffer.takeBytes();
    return true;
}

// Stores list positions in the items themselves, so a reference can be written without searching a
// list. An object's position goes into partCount and a part's into workMark, replacing what they
// held. Vertex and face numbers restart at 0 in each object, so they mean something only together
// with their object. Element numbers are cleared so that a second run starts from 1 again.
void ZdkWriter::assignScratchNumbers()
{
    if (CModel* model = doc_.model) {
        for (size_t i = 0; i < model->objects.size(); ++i) {
            CModelObject* object = model->objects[i];
            object->partCount = int(i);
            for (size_t v = 0; v < object->vertices.size(); ++v)
                object->vertices[v]->number = int(v);
            for (size_t f = 0; f < object->faces.size(); ++f)
                object->faces[f]->number = int(f);
        }
    }
    if (CPattern* pattern = doc_.pattern)
        for (size_t i = 0; i < pattern->parts.size(); ++i)
            pattern->parts[i]->workMark = std::uint32_t(i);
    elementNumbers_.clear();
    elementCounter_ = 0;
}

bool ZdkWriter::writeAll(BinaryWriter& out)
{
    assignScratchNumbers();
    CModel* model = doc_.model;
    CPattern* pattern = doc_.pattern;

    // The minor number goes into the header and later decides whether the model scale ends the
    // settings.
    minor_ = pattern ? kZdkMinorWithPattern : kZdkMinorWithoutPattern;
    out.raw("version 3\n", 10);
    out.i32(kZdkFormatVersion);
    out.i32(minor_);
    out.i32(kZdkBuildNumber);

    // The program name is written with shift 0 because the shift itself is stored only after it;
    // later strings use the stored shift.
    shift_ = 0;
    writeString(out, kZdkProgramName);
    size_t faceCount = 0;
    if (model)
        for (const CModelObject* object : model->objects)
            faceCount += object->faces.size();
    // Gives a shift from 1 to 255, never 0: 300 faces give 45 + 1 = 46, 254 faces give 255, and
    // 255 faces or no model give 1.
    shift_ = int(faceCount % 255) + 1;
    out.i32(shift_);

    const char* locale = std::setlocale(LC_ALL, nullptr);
    std::string localeName = locale ? locale : "";
    if (localeName.size() > kMaxLocaleLength)
        localeName.resize(kMaxLocaleLength);
    writeString(out, localeName);
    codePage_ = doc_.codePage != 0 ? doc_.codePage : kSystemCodePage;
    writeString(out, std::to_string(codePage_));

    writeLockRecord(out);

    if (model) {
        out.f64(model->size);
        out.f64(model->centre.x);
        out.f64(model->centre.y);
        out.f64(model->centre.z);
        out.i32(std::int32_t(model->objects.size()));
        for (const CModelObject* object : model->objects)
            writeObject(out, *object);
        out.i32(std::int32_t(model->materials.size()));
        // A texture that cannot be packed ends the whole write. Failures of the plain number
        // writes are picked up by out.ok() at the end.
        for (const CMaterial* material : model->materials)
            if (!writeMaterial(out, *material))
                return false;
    } else {
        // Stands for the size and the centre; with the two zero counts after it the layout is the
        // same as for a model with empty lists.
        for (int i = 0; i < 4; ++i)
            out.f64(0.0);
        out.i32(0);
        out.i32(0);
    }

    out.flag(pattern != nullptr);
    if (pattern) {
        out.f64(pattern->patternScale);
        out.flag(pattern->mirrored);
        out.f64(pattern->extent.x);
        out.f64(pattern->extent.y);
        out.f64(pattern->extent.width);
        out.f64(pattern->extent.height);
        out.i32(std::int32_t(pattern->parts.size()));
        for (TKpart* part : pattern->parts)
            writePart(out, *part);
        out.i32(std::int32_t(pattern->texts.size()));
        for (TKstring* text : pattern->texts)
            writeText(out, *text);
        for (const auto* list : {&pattern->imagesInFront, &pattern->imagesBehind}) {
            out.i32(std::int32_t(list->size()));
            for (TKimage* image : *list)
                if (!writeImage(out, *image))
                    return false;
        }
        // Every group gets its number first, so a group may name a group later in the list.
        for (const TKgroup* group : pattern->groups)
            numberElement(group);
        out.i32(std::int32_t(pattern->groups.size()));
        for (const TKgroup* group : pattern->groups)
            writeGroup(out, *group);
    }

    writeSettings(out);
    return out.ok();
}

void ZdkWriter::writeString(BinaryWriter& out, const std::string& text)
{
    out.string(text, shift_);
}

void ZdkWriter::writeLockRecord(BinaryWriter& out)
{
    const int state = doc_.lockState;
    out.i32(state);
    out.flag(doc_.lockHasPassword);
    out.flag(doc_.lockShowsAuthor);
    // An unlocked file never carries a digest made from a typed password.
    writeString(out, lockPasswordDigest(state != kLockNone ? doc_.lockPassword : std::string(), state));
    if (state == kLockNone) {
        out.i32(0);
        return;
    }
    out.i32(kLockFillerCount);
    std::vector<double> coordinates;
    if (doc_.model)
        for (const CModelObject* object : doc_.model->objects)
            for (const CVertex* vertex : object->vertices)
                if (coordinates.size() < size_t(kLockFillerCount)) {
                    coordinates.push_back(vertex->x);
                    coordinates.push_back(vertex->y);
                    coordinates.push_back(vertex->z);
                }
    // A small model repeats its coordinates: a single vertex gives three, so value 4 takes index 4
    // % 3 = 1, the y again. Without vertices the values are 0, 0.1, 0.2 and so on, which also
    // avoids a remainder by zero.
    for (int i = 0; i < kLockFillerCount; ++i)
        out.f64(coordinates.empty() ? i * 0.1 : coordinates[size_t(i) % coordinates.size()]);
}

// The edge records name faces and vertices by their numbers within this object, so both lists are
// stored ahead of the edges.
void ZdkWriter::writeObject(BinaryWriter& out, const CModelObject& object)
{
    writeString(out, object.name);
    out.flag(object.visible);
    out.i32(std::int32_t(object.vertices.size()));
    for (const CVertex* vertex : object.vertices) {
        out.f64(vertex->x);
        out.f64(vertex->y);
        out.f64(vertex->z);
    }
    const std::vector<CFace*>& faces = object.faces;
    out.i32(std::int32_t(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) {
        if (f + kAheadNear < faces.size())
            for (const CHalfEdge* corner : faces[f + kAheadNear]->corners)
                prefetch(corner->vertex);
        writeFace(out, *faces[f]);
    }
    const std::vector<CEdge*>& edges = object.edges;
    out.i32(std::int32_t(edges.size()));
    for (size_t e = 0; e < edges.size(); ++e) {
        if (e + kAheadFar < edges.size()) {
            const CEdge* ahead = edges[e + kAheadFar];
            prefetch(ahead->halfEdgeA);
            prefetch(ahead->halfEdgeB);
            prefetch(ahead->vertexA);
            prefetch(ahead->vertexB);
        }
        if (e + kAheadNear < edges.size()) {
            const CEdge* near = edges[e + kAheadNear];
            if (near->halfEdgeA)
                prefetch(near->halfEdgeA->face);
            if (near->halfEdgeB)
                prefetch(near->halfEdgeB->face);
        }
        const CEdge* edge = edges[e];
        const CHalfEdge* a = edge->halfEdgeA;
        const CHalfEdge* b = edge->halfEdgeB;
        // -1 marks a missing half-edge or vertex, as 0 is a valid number. A half-edge that is
        // present must have a face.
        out.i32(a ? a->face->number : -1);
        out.i32(b ? b->face->number : -1);
        out.i32(edge->vertexA ? edge->vertexA->number : -1);
        out.i32(edge->vertexB ? edge->vertexB->number : -1);
        out.flag(a && a->joined);
        out.flag(edge->subdivMark);
        out.i32(std::int32_t(edge->kind));
    }
}

void ZdkWriter::writeFace(BinaryWriter& out, const CFace& face)
{
    out.i32(face.materialIndex);
    out.i32(face.part ? std::int32_t(face.part->workMark) : -1);
    out.f64(face.normal.x);
    out.f64(face.normal.y);
    out.f64(face.normal.z);
    out.f64(face.planeOffset);
    out.i32(std::int32_t(face.corners.size()));
    for (const CHalfEdge* c : face.corners) {
        out.i32(c->vertex->number);
        out.f64(c->pos2D.x);
        out.f64(c->pos2D.y);
        out.f64(c->u);
        out.f64(c->v);
        out.flag(c->hasFlap);
        out.f64(c->flapHeight);
        out.f64(c->flapAngleEnd);
        out.f64(c->flapAngleStart);
        const RGBf flap = c->flapColour();
        const RGBf line = c->lineColour();
        for (float f : {flap.r, flap.g, flap.b, line.r, line.g, line.b})
            out.f32(f);
    }
}

bool ZdkWriter::writeMaterial(BinaryWriter& out, const CMaterial& material)
{
    writeString(out, material.name);
    for (const float* colour : {material.ambient, material.diffuse, material.emission, material.specular})
        for (int i = 0; i < 4; ++i)
            out.f32(colour[i]);
    out.f32(material.shininess);
    for (float f : material.displayColour)
        out.f32(f);
    const bool hasTexture = material.powerOfTwoImage && material.textureImage;
    out.flag(hasTexture);
    return !hasTexture || writeTextureBlock(out, material.textureImage.get());
}

bool ZdkWriter::writeTextureBlock(BinaryWriter& out, const CRGBImage* image)
{
    // An absent or empty picture still gives width, height and byte count, all zero, so the block
    // can be read like any other.
    if (!image || image->width <= 0 || image->height <= 0) {
        out.i32(0);
        out.i32(0);
        out.i32(0);
        return true;
    }
    // Three bytes per pixel: 100 x 50 gives 15000. Widening before the multiplication keeps large
    // sides from overflowing int.
    const size_t raw = size_t(image->width) * size_t(image->height) * 3;
    // compress reads `raw` bytes, so a shorter pixel buffer would be read past its end.
    if (image->pixels.size() < raw)
        return false;
    // compressBound gives the largest size the result can have, so the buffer suffices. compress
    // then replaces packedSize with the actual size, which has to fit the int32 byte count.
    uLongf packedSize = compressBound(uLong(raw));
    std::vector<Bytef> packed(packedSize);
    const int result = compress(packed.data(), &packedSize, image->pixels.data(), uLong(raw));
    if (result != Z_OK || packedSize > uLongf(std::numeric_limits<std::int32_t>::max())) {
        coreUi().message(0, formatMessage("compress error %d", {result}), MsgButtons::Ok);
        return false;
    }
    out.i32(image->width);
    out.i32(image->height);
    out.i32(std::int32_t(packedSize));
    out.raw(packed.data(), packedSize);
    return true;
}

// Numbers run from 1 in the order elements are first seen, and a known element gets its old number
// back. Two parts, one text and one image take 1 to 4, so the first group is 5.
int ZdkWriter::numberElement(const TKelement* element)
{
    auto [it, inserted] = elementNumbers_.try_emplace(element, elementCounter_ + 1);
    if (inserted)
        ++elementCounter_;
    return it->second;
}

void ZdkWriter::writePart(BinaryWriter& out, TKpart& part)
{
    numberElement(&part);
    // At this point partCount holds the object's list position, not a count.
    out.i32(part.sourceObject ? part.sourceObject->partCount : -1);
    out.f64(part.x);
    out.f64(part.y);
    out.f64(part.width);
    out.f64(part.height);
    writeString(out, part.name);
    const std::vector<CPartEdge*>& edges = part.edges;
    out.i32(std::int32_t(edges.size()));
    for (size_t e = 0; e < edges.size(); ++e) {
        // Three hops at three distances: the edge record 32 steps ahead, its sides 16 ahead, their
        // faces and vertices 6 ahead. Each request reads only what an earlier one asked for.
        if (e + 2 * kAheadFar < edges.size())
            prefetch(edges[e + 2 * kAheadFar]);
        if (e + kAheadFar < edges.size()) {
            prefetch(edges[e + kAheadFar]->thisSide);
            prefetch(edges[e + kAheadFar]->joinedSide);
        }
        if (e + kAheadNear < edges.size()) {
            prefetchCornerTargets(edges[e + kAheadNear]->thisSide);
            prefetchCornerTargets(edges[e + kAheadNear]->joinedSide);
        }
        const CPartEdge* edge = edges[e];
        out.flag(edge->forcedFlat);
        out.i32(edge->openEdgeStyle);
        for (const CHalfEdge* side : {edge->thisSide, edge->joinedSide}) {
            // A missing side is the flag alone, so the length of a record varies. The two numbers
            // count within the object that owns the face.
            out.flag(side != nullptr);
            if (side) {
                out.i32(side->face->number);
                out.i32(side->vertex->number);
            }
        }
    }
}

void ZdkWriter::writeText(BinaryWriter& out, TKstring& text)
{
    numberElement(&text);
    out.f64(text.x);
    out.f64(text.y);
    out.f64(text.width);
    out.f64(text.height);
    out.f64(double(text.lineSpacing));
    out.i32(std::int32_t(text.colour));
    out.i32(text.fontSize);
    writeString(out, text.fontFace);
    out.i32(std::int32_t(text.lines.size()));
    for (const std::string& line : text.lines)
        writeString(out, line);
}

bool ZdkWriter::writeImage(BinaryWriter& out, TKimage& image)
{
    numberElement(&image);
    out.f64(image.x);
    out.f64(image.y);
    out.f64(image.width);
    out.f64(image.height);
    return writeTextureBlock(out, image.material ? image.material->powerOfTwoImage.get() : nullptr);
}

void ZdkWriter::writeGroup(BinaryWriter& out, const TKgroup& group)
{
    // The members are resolved before the count is written, so a member without a number
    // cannot leave the count and the numbers out of step.
    std::vector<int> numbers;
    numbers.reserve(group.members.size());
    for (const TKelement* member : group.members) {
        // Looked up rather than numbered here, since a new number would name an element that has
        // no record.
        auto it = elementNumbers_.find(member);
        if (it == elementNumbers_.end())
            coreUi().message(0, "Error: no element", MsgButtons::Ok);
        else
            numbers.push_back(it->second);
    }
    out.i32(std::int32_t(numbers.size()));
    for (int number : numbers)
        out.i32(number);
}

void ZdkWriter::writeSettings(BinaryWriter& out)
{
    const DocumentSettings& s = doc_.settings;
    out.flag(s.drawFlaps);
    out.flag(s.showEdgeIds);
    out.byte(0);
    out.flag(g_faceDrawMode == 0);
    out.flag(s.omitFlatEdges);
    out.i32(s.flatEdgeAngle);
    out.flag(s.drawWhiteLineBefore);
    out.i32(s.mountainLineStyle);
    out.i32(s.valleyLineStyle);
    out.i32(s.cutLineStyle);
    out.i32(0);
    out.i32(s.paper.paperType);
    // The size is stored only for custom paper, so a reader has to look at the type first.
    if (s.paper.paperType == kPaperTypeCustom) {
        out.f64(s.paper.customWidth);
        out.f64(s.paper.customHeight);
    }
    out.i32(s.paper.landscape);
    out.i32(s.paper.marginSide);
    out.i32(s.paper.marginTop);
    for (double v : s.mountainDash)
        out.f64(v);
    for (double v : s.valleyDash)
        out.f64(v);
    out.flag(s.bleed);
    out.f64(s.defaultFlapHeightMM);
    writeString(out, doc_.author);
    writeString(out, doc_.comment);
    out.flag(g_autoMergeFlaps);
    out.i32(kZdkSettingsMarker);

    const CModel* model = doc_.model;
    // Without a model the identity matrix and three false flags are written, which keeps the later
    // fields in place.
    const qvx::Mat3 orientation = model ? model->orientation : qvx::Mat3::identity();
    for (double v : orientation.m)
        out.f64(v);
    out.flag(model && model->invertedFaces);
    out.flag(model && model->uFlipped);
    out.flag(model && model->vFlipped);

    out.flag(bExportTextureFileName);
    out.i32(0);
    if (bExportTextureFileName) {
        const size_t count = model ? model->materials.size() : 0;
        // Entries follow the order of the material records and are matched by position, so a
        // material without a path still takes a false flag.
        out.i32(std::int32_t(count));
        for (size_t i = 0; i < count; ++i) {
            const std::string& path = model->materials[i]->texturePath;
            out.flag(!path.empty());
            if (!path.empty())
                writeString(out, fileNameOf(path));
        }
    }
    // The scale belongs to the document, so writing it does not need a model.
    if (minor_ >= kZdkMinorWithoutPattern)
        out.f64(doc_.modelScale);
}
