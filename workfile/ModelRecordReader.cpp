/*
 * Reads the records of a work file into the model and the pattern, and applies the stored
 * settings. Records refer to each other by number, so StoredObjects keeps the raw part and corner
 * numbers until the things they name exist. The objects come first, then the pattern header, then
 * the parts, which need both, and last joinFacesToParts, which needs the complete part list. A new
 * record is put into its owner's list before its fields are read, so after a failure the partly
 * filled document still holds it. Settings are read into a separate record and applied in a second
 * step.
 */
#include "workfile/ModelRecordReader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/hooks/LoadRefusal.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "workfile/LegacyReaderSupport.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/ZdkWriter.h"

namespace {

// This cap is just the range of a 32-bit count; the tighter bound comes from the record size
// passed along with it.
constexpr int kMaxCount = std::numeric_limits<std::int32_t>::max();

// Smallest sizes of the records, used to bound counts by the bytes that are left.
constexpr size_t kObjectRecordMin = 4 + 1 + 4 + 4 + 4;
constexpr size_t kVertexRecord = 24;
// Material index, part number, four doubles of the plane and the corner count, 44 bytes in all.
// These sizes must follow the reads below: a value that is too large would refuse good files.
constexpr size_t kFaceRecordMin = 4 + 4 + 32 + 4;
// Vertex number, 2D position, u and v, flap flag, three flap doubles and two colours of three
// floats: 89 bytes.
constexpr size_t kCornerRecord = 4 + 16 + 16 + 1 + 24 + 12 + 12;
constexpr size_t kEdgeRecord = 4 * 4 + 1 + 1 + 4;
// An empty name, 17 floats for the four colours and the shininess, the display colour and the
// texture flag.
constexpr size_t kMaterialRecordMin = 4 + 68 + 12 + 1;
constexpr size_t kTextRecordMin = 32 + 8 + 4 + 4 + 4 + 4;
constexpr size_t kImageRecordMin = 32 + 12;
constexpr size_t kStringMin = 4;
// The smallest record has neither side stored, so the two side flags are not followed by numbers.
constexpr size_t kPartEdgeRecordMin = 1 + 4 + 1 + 1;

// Reads the vertices, faces with their corners, and edges of one object.
bool readObjectGeometry(BinaryReader& in, CModelObject& object, StoredObject& stored)
{
    const int vertexCount = in.count(kMaxCount, kVertexRecord);
    if (vertexCount < 0)
        return false;
    object.vertices.reserve(size_t(vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        const double x = in.f64(), y = in.f64(), z = in.f64();
        object.vertices.push_back(new CVertex(x, y, z));
    }

    const int faceCount = in.count(kMaxCount, kFaceRecordMin);
    if (faceCount < 0)
        return false;
    object.faces.reserve(size_t(faceCount));
    std::vector<int>& partNumbers = stored.partNumbers;
    // Starts as -1, which means that the face belongs to no part.
    partNumbers.assign(size_t(faceCount), -1);
    StoredCorners& corners = stored.corners;
    corners.firstOfFace.reserve(size_t(faceCount) + 1);
    // Three corners per face is the least a good file has, but the reservation is also capped by
    // the data. For 1000 faces with 44,500 bytes left it is 500 entries, not 3000.
    corners.entries.reserve(std::min(size_t(faceCount) * 3, in.remaining() / kCornerRecord));
    size_t cornerTotal = 0;
    std::vector<CHalfEdge*> created;
    std::vector<std::int32_t> vertexPlaces;
    for (int f = 0; f < faceCount; ++f) {
        auto* face = new CFace(&object);
        object.faces.push_back(face);
        face->materialIndex = in.i32();
        partNumbers[size_t(f)] = in.i32();
        face->normal.x = in.f64();
        face->normal.y = in.f64();
        face->normal.z = in.f64();
        face->planeOffset = in.f64();
        const int cornerCount = in.count(kMaxCount, kCornerRecord);
        // Also catches a negative result of count().
        if (cornerCount < 3)
            return false;
        face->corners.reserve(size_t(cornerCount));
        vertexPlaces.clear();
        for (int c = 0; c < cornerCount; ++c) {
            const int vertexNumber = in.i32();
            // Checked before the number is used as an index, and also right when the read itself
            // failed.
            if (vertexNumber < 0 || vertexNumber >= vertexCount)
                return false;
            auto* corner = new CHalfEdge(object.vertices[size_t(vertexNumber)], face, 0.0);
            face->corners.push_back(corner);
            vertexPlaces.push_back(vertexNumber);
            corner->pos2D.x = in.f64();
            corner->pos2D.y = in.f64();
            corner->u = in.f64();
            corner->v = in.f64();
            corner->hasFlap = in.flag();
            corner->flapHeight = in.f64();
            corner->flapAngleEnd = in.f64();
            corner->flapAngleStart = in.f64();
            RGBf flap;
            flap.r = in.f32();
            flap.g = in.f32();
            flap.b = in.f32();
            corner->setFlapColour(flap);
            RGBf line;
            line.r = in.f32();
            line.g = in.f32();
            line.b = in.f32();
            corner->setLineColour(line);
        }
        if (!in.ok())
            return false;
        // The corners are copied in file order before linkCorners() runs, so that they still match
        // vertexPlaces entry by entry when addFace gets them, whatever the call does to the face's
        // list.
        created.assign(face->corners.begin(), face->corners.end());
        face->linkCorners();
        corners.addFace(*face, created, vertexPlaces);
        cornerTotal += size_t(cornerCount);
    }
    // With no faces addFace was not called, so the single offset of an empty table is added here.
    if (faceCount == 0)
        corners.firstOfFace.push_back(0);

    const int edgeCount = in.count(kMaxCount, kEdgeRecord);
    if (edgeCount < 0)
        return false;
    object.edges.reserve(size_t(edgeCount));
    // Every corner takes one edge at most (a stored edge only takes corners without one), so
    // the corners all have edges exactly when the edges took as many corners as there are.
    size_t cornersWithEdges = 0;
    for (int e = 0; e < edgeCount; ++e) {
        const int faceA = in.i32(), faceB = in.i32(), vertexA = in.i32(), vertexB = in.i32();
        const bool joined = in.flag();
        const bool subdivMark = in.flag();
        const std::uint32_t kind = std::uint32_t(in.i32());
        if (!in.ok())
            return false;
        CEdge* edge = addStoredEdge(object, corners, faceA, faceB, vertexA, vertexB, joined);
        if (!edge)
            return false;
        cornersWithEdges += edge->halfEdgeB ? 2 : 1;
        edge->subdivMark = subdivMark;
        edge->kind = kind;
        edge->update();
    }
    // A closed cube has 6 x 4 = 24 corners and 12 joined edges that take two each, which fits.
    // With one edge missing the sum is 22 and the object is refused.
    return cornersWithEdges == cornerTotal;
}

// Reads the start of a part record and creates the part; null when the data is damaged.
TKpart* readPartStart(BinaryReader& in, CPattern& pattern, CModel& model, int& objectNumber)
{
    objectNumber = in.i32();
    // The object must have been read already, as the part takes a pointer to it.
    if (!in.ok() || objectNumber < 0 || size_t(objectNumber) >= model.objects.size())
        return nullptr;
    auto* part = new TKpart(&pattern, model.objects[size_t(objectNumber)]);
    pattern.parts.push_back(part);
    part->x = in.f64();
    part->y = in.f64();
    part->width = in.f64();
    part->height = in.f64();
    return part;
}

// The side of a stored part edge: a corner of face `faceNumber` starting at vertex
// `vertexNumber` that no record shows yet; of several such corners (a face passing the vertex
// more than once) the first one `fits`, else the first one. `taken` when every such corner
// already has a record.
template <typename Fits>
CHalfEdge* storedSide(const StoredCorners& corners, int faceNumber, int vertexNumber, const Fits& fits, bool& taken)
{
    const auto face = corners.ofFace(size_t(faceNumber));
    CHalfEdge* first = nullptr;
    bool any = false;
    taken = false;
    size_t candidates = 0;
    // Counts all corners at the vertex, including those that already have a record, so the fit is
    // tested only where the vertex number alone is ambiguous.
    for (const StoredCorners::Entry& entry : face)
        candidates += entry.vertex == vertexNumber;
    for (const StoredCorners::Entry& entry : face) {
        if (entry.vertex != vertexNumber)
            continue;
        any = true;
        CHalfEdge* corner = entry.corner;
        if (corner->partEdge)
            continue;
        // A single free corner is the side whether it fits or not.
        if (candidates == 1 || fits(corner))
            return corner;
        if (!first)
            first = corner;
    }
    // A null result has two meanings: no corner of the face starts at this vertex (`taken` stays
    // false), or all of them are in use (`taken` is true). The caller refuses the second case and
    // accepts the first as a side without a corner.
    taken = any && !first;
    return first;
}

// Reads a part-edge record of part number `partNumber`, cut from `object`.
bool readPartEdgeRecord(BinaryReader& in, CModelObject& object, const StoredObject& stored, int partNumber,
                        StoredPartEdge& edge)
{
    struct Numbers {
        bool stored = false;
        int face = -1, vertex = -1;
    } sides[2];
    edge.forcedFlat = in.flag();
    edge.openEdgeStyle = in.i32();
    // An unknown style falls back to 0 and does not make the file count as damaged.
    if (edge.openEdgeStyle < 0 || edge.openEdgeStyle > 3)
        edge.openEdgeStyle = 0;
    // Both sides are read and range-checked before either is looked up, because choosing this side
    // needs the numbers of the joined one.
    for (Numbers& side : sides) {
        side.stored = in.flag();
        if (!side.stored)
            continue;
        side.face = in.i32();
        side.vertex = in.i32();
        if (!in.ok() || side.face < 0 || size_t(side.face) >= object.faces.size() || side.vertex < 0 ||
            size_t(side.vertex) >= object.vertices.size())
            return false;
    }
    const std::vector<int>& partNumbers = stored.partNumbers;
    // A side belongs to a face of this part and is shown by one record only; this side is
    // preferably the corner folded onto the stored joined side.
    const Numbers& joined = sides[1];
    auto foldsOntoJoined = [&](const CHalfEdge* corner) {
        const CHalfEdge* other = corner->joined;
        // joined.stored has to be tested first: without a stored side the numbers are still -1 and
        // must not be used as indices.
        return joined.stored && other && !other->partEdge && other->face == object.faces[size_t(joined.face)] &&
               other->vertex == object.vertices[size_t(joined.vertex)];
    };
    bool taken = false;
    if (sides[0].stored) {
        edge.thisSide = storedSide(stored.corners, sides[0].face, sides[0].vertex, foldsOntoJoined, taken);
        // The raw part numbers are compared because the faces get their part pointers later, in
        // joinFacesToParts.
        if (taken || (edge.thisSide && partNumbers[size_t(sides[0].face)] != partNumber))
            return false;
    }
    if (joined.stored) {
        // Once this side is known, the corner it is folded onto is preferred, so that both sides
        // of the record belong to the same fold.
        auto isFoldOfThisSide = [&](const CHalfEdge* corner) { return edge.thisSide && edge.thisSide->joined == corner; };
        edge.joinedSide = storedSide(stored.corners, joined.face, joined.vertex, isFoldOfThisSide, taken);
        if (taken || (edge.joinedSide && partNumbers[size_t(joined.face)] != partNumber))
            return false;
    }
    return in.ok();
}

} // namespace

bool readModelObjects(BinaryReader& in, CModel& model, const StringReader& readString, StoredObjects& stored,
                      std::vector<CModelObject*>* unused)
{
    const int objectCount = in.count(kMaxCount, kObjectRecordMin);
    if (objectCount < 0)
        return false;
    model.objects.reserve(size_t(objectCount));
    stored.reserve(size_t(objectCount));
    for (int o = 0; o < objectCount; ++o) {
        auto* object = new CModelObject(&model);
        model.objects.push_back(object);
        object->name = readString(in);
        const bool flag = in.flag();
        // The meaning of the flag depends on the caller. Without `unused` it is the visibility;
        // with it, objects whose flag is off are listed there and the visibility is not touched.
        if (!unused)
            object->visible = flag;
        else if (!flag)
            unused->push_back(object);
        // One entry is added per object, so stored[o] describes model.objects[o]; later steps
        // index both with the same number.
        if (!readObjectGeometry(in, *object, stored.emplace_back()))
            return false;
    }
    return in.ok();
}

bool TextureBudget::take(int width, int height)
{
    // An empty picture costs nothing.
    if (width <= 0 || height <= 0)
        return true;
    // Widened before multiplying, as the product of two ints could overflow.
    const size_t pixels = size_t(width) * size_t(height);
    // Dividing the budget avoids an overflow in pixels x 3. A 1000 x 500 picture has 500,000
    // pixels and takes 1,500,000 bytes; a refused one leaves the budget as it was.
    if (pixels > left_ / 3) {
        noteLoadRefusal(refusal::kPictureBudget, {static_cast<unsigned long long>(kBytesPerFile >> 20)});
        return false;
    }
    left_ -= pixels * 3;
    return true;
}

bool readPackedTexture(BinaryReader& in, PackedTexture& texture)
{
    const int width = in.i32(), height = in.i32(), packedSize = in.i32();
    if (!in.ok() || width < 0 || height < 0 || packedSize < 0)
        return false;
    const std::uint8_t* packed = in.takeLasting(size_t(packedSize));
    // A null pointer is an error only when bytes were expected; a block of size 0 is accepted.
    if (!packed && packedSize > 0)
        return false;
    // The texture points into memory held by the reader, so it has to be used before the reader
    // lets go of that memory.
    texture = {width, height, packed, size_t(packedSize)};
    return true;
}

int readMaterialRecords(BinaryReader& in, CModel& model, const StringReader& readString,
                        const std::function<bool(CMaterial&, const PackedTexture&)>& takeTexture)
{
    // The result is the number of materials, so 0 is a success and -1 is the failure.
    const int materialCount = in.count(kMaxCount, kMaterialRecordMin);
    if (materialCount < 0)
        return -1;
    model.materials.reserve(size_t(materialCount));
    for (int m = 0; m < materialCount; ++m) {
        auto* material = new CMaterial();
        model.materials.push_back(material);
        material->name = readString(in);
        // The order of this list is the order in the file, four floats for each colour.
        for (float* colour : {material->ambient, material->diffuse, material->emission, material->specular})
            for (int i = 0; i < 4; ++i)
                colour[i] = in.f32();
        material->shininess = in.f32();
        for (float& f : material->displayColour)
            f = in.f32();
        if (in.flag()) {
            PackedTexture texture;
            if (!readPackedTexture(in, texture))
                return -1;
            // The packed bytes were consumed above, so a texture without pixels can be skipped and
            // the next material still starts at the right place. The callback decides what happens
            // to the others, and its refusal ends the read.
            if (texture.width > 0 && texture.height > 0 && !takeTexture(*material, texture))
                return -1;
        }
        if (!in.ok())
            return -1;
    }
    return materialCount;
}

bool readPatternHeader(BinaryReader& in, GFdoc& doc)
{
    auto* pattern = new CPattern();
    // The old pointer is overwritten and not deleted, so the document must come here without a
    // pattern.
    doc.pattern = pattern;
    pattern->patternScale = in.f64();
    doc.modelScale = pattern->patternScale;
    pattern->mirrored = in.flag();
    pattern->extent.x = in.f64();
    pattern->extent.y = in.f64();
    pattern->extent.width = in.f64();
    pattern->extent.height = in.f64();
    return in.ok();
}

// Needs doc.pattern and doc.model, and the `stored` entries made with that model's objects. The
// callbacks cover what differs between callers: how the name is read and what becomes of an edge.
bool readPartRecords(BinaryReader& in, GFdoc& doc, const StoredObjects& stored,
                     size_t minPartRecord, const std::function<void(TKpart&)>& readPartName,
                     const std::function<bool(TKpart&, const StoredPartEdge&)>& takeEdge)
{
    CPattern& pattern = *doc.pattern;
    const int partCount = in.count(kMaxCount, minPartRecord);
    if (partCount < 0)
        return false;
    pattern.parts.reserve(size_t(partCount));
    for (int p = 0; p < partCount; ++p) {
        int objectNumber = -1;
        TKpart* part = readPartStart(in, pattern, *doc.model, objectNumber);
        if (!part)
            return false;
        // The name lies between the part's box and its edge count, so the callback must consume
        // exactly its bytes.
        readPartName(*part);

        const StoredObject& object = stored[size_t(objectNumber)];
        const int edgeCount = in.count(kMaxCount, kPartEdgeRecordMin);
        if (edgeCount < 0)
            return false;
        part->edges.reserve(size_t(edgeCount));
        for (int e = 0; e < edgeCount; ++e) {
            StoredPartEdge edge;
            // The position `p` in the part list is the number that the faces stored for their
            // part.
            if (!readPartEdgeRecord(in, *part->sourceObject, object, p, edge) || !takeEdge(*part, edge))
                return false;
        }
    }
    return true;
}

bool joinFacesToParts(CModel& model, CPattern& pattern, const StoredObjects& stored,
                      const std::vector<CModelObject*>* unused)
{
    const int partCount = int(pattern.parts.size());
    for (size_t o = 0; o < model.objects.size(); ++o) {
        CModelObject* object = model.objects[o];
        // Faces of unused objects get no part, and their numbers are not checked.
        if (unused && std::find(unused->begin(), unused->end(), object) != unused->end())
            continue;
        for (size_t f = 0; f < object->faces.size(); ++f) {
            const int number = stored[o].partNumbers[f];
            // With 3 parts the values -1 to 2 are accepted and 3 is refused; -1 is a face without
            // a part.
            if (number < -1 || number >= partCount)
                return false;
            if (number < 0)
                continue;
            TKpart* part = pattern.parts[size_t(number)];
            // A part is cut from a single object, so a face of another object naming it means
            // damaged data.
            if (part->sourceObject != object)
                return false;
            // The link is made in both directions, from the face to its part and from the part to
            // its faces.
            object->faces[f]->part = part;
            part->faces.push_back(object->faces[f]);
        }
    }
    return true;
}

bool readTextRecords(BinaryReader& in, CPattern& pattern, const StringReader& readString,
                     std::vector<TKelement*>* elements)
{
    const int textCount = in.count(kMaxCount, kTextRecordMin);
    if (textCount < 0)
        return false;
    pattern.texts.reserve(size_t(textCount));
    for (int t = 0; t < textCount; ++t) {
        auto* text = new TKstring();
        pattern.texts.push_back(text);
        // The optional list collects the same pointers in reading order; the pattern's own list
        // holds them as well.
        if (elements)
            elements->push_back(text);
        text->x = in.f64();
        text->y = in.f64();
        text->width = in.f64();
        text->height = in.f64();
        const double spacing = in.f64();
        // Converting a double outside the range of the integer is undefined, so it is refused
        // first. The fraction is dropped: 4.8 gives 4, and 2147483647.5 still fits, while
        // 2147483648 does not.
        if (!in.ok() || !std::isfinite(spacing) || spacing <= double(std::numeric_limits<std::int32_t>::min()) - 1.0 ||
            spacing >= double(std::numeric_limits<std::int32_t>::max()) + 1.0)
            return false;
        text->lineSpacing = std::int32_t(spacing);
        text->colour = std::uint32_t(in.i32());
        text->fontSize = in.i32();
        text->fontFace = readString(in);
        const int lineCount = in.count(kMaxCount, kStringMin);
        if (lineCount < 0)
            return false;
        text->lines.reserve(size_t(lineCount));
        for (int l = 0; l < lineCount; ++l)
            text->lines.push_back(readString(in));
        if (!in.ok())
            return false;
    }
    return true;
}

bool readImageRecords(BinaryReader& in, CPattern& pattern, bool inFront, std::vector<TKelement*>* elements,
                      TextureBudget& budget)
{
    std::vector<TKimage*>& list = inFront ? pattern.imagesInFront : pattern.imagesBehind;
    const int imageCount = in.count(kMaxCount, kImageRecordMin);
    if (imageCount < 0)
        return false;
    list.reserve(size_t(imageCount));
    for (int i = 0; i < imageCount; ++i) {
        auto* image = new TKimage();
        list.push_back(image);
        if (elements)
            elements->push_back(image);
        // Each image gets its own material, even when it has no pixels, and the pattern lists it
        // in imageMaterials.
        auto* material = new CMaterial();
        pattern.imageMaterials.push_back(material);
        image->material = material;
        image->x = in.f64();
        image->y = in.f64();
        image->width = in.f64();
        image->height = in.f64();
        PackedTexture texture;
        if (!readPackedTexture(in, texture))
            return false;
        if (texture.width > 0 && texture.height > 0) {
            // The budget is charged before inflating, so a huge stored size is refused before
            // memory is spent on it. The caller passes the same budget on to share it between
            // several lists.
            if (!budget.take(texture.width, texture.height))
                return false;
            auto pixels = inflateTexture(texture.width, texture.height, texture.data, texture.size);
            if (!pixels)
                return false;
            material->setTextureImage(std::move(pixels));
        }
    }
    return in.ok();
}

// Reports no result, so the caller has to check the reader before it applies the record.
void readSettingsRecord(BinaryReader& in, SettingsRecord& record)
{
    DocumentSettings& read = record.read;
    read.drawFlaps = in.flag();
    read.showEdgeIds = in.flag();
    // Read and dropped to keep the following fields in place, like the integer before the paper
    // type.
    in.byte();
    record.materialsOnFaces = in.flag();
    read.omitFlatEdges = in.flag();
    read.flatEdgeAngle = in.i32();
    read.drawWhiteLineBefore = in.flag();
    read.mountainLineStyle = in.i32();
    read.valleyLineStyle = in.i32();
    read.cutLineStyle = in.i32();
    in.i32();
    record.paperType = in.i32();
    // The two sizes are in the file only for the custom type; reading them for another type would
    // shift all later fields.
    if (record.paperType == kPaperTypeCustom) {
        record.customWidth = in.f64();
        record.customHeight = in.f64();
    }
    record.layout = in.i32();
    record.marginSide = in.i32();
    record.marginTop = in.i32();
    for (double& v : read.mountainDash)
        v = in.f64();
    for (double& v : read.valleyDash)
        v = in.f64();
    read.bleed = in.flag();
    read.defaultFlapHeightMM = in.f64();
}

// The record is taken by value because its dash lengths are corrected below. `read` refers to that
// same copy, so the final copying sees the corrected values.
void applySettingsRecord(GFdoc& doc, SettingsRecord record)
{
    const DocumentSettings& read = record.read;
    DocumentSettings& s = doc.settings;
    s.drawFlaps = read.drawFlaps;
    s.showEdgeIds = read.showEdgeIds;
    s.omitFlatEdges = read.omitFlatEdges;
    s.flatEdgeAngle = read.flatEdgeAngle;
    s.drawWhiteLineBefore = read.drawWhiteLineBefore;
    s.mountainLineStyle = read.mountainLineStyle;
    s.valleyLineStyle = read.valleyLineStyle;
    s.cutLineStyle = read.cutLineStyle;
    // Page values that make no sense keep the document's own, and so do values outside the page
    // settings' limits (with a message: a paper of a few micrometres would make millions of pages).
    CPaper paper = s.paper;
    // Works on a copy of the document's paper, so each value that is skipped keeps its present
    // setting.
    if (isValidPaperType(record.paperType))
        paper.paperType = record.paperType;
    if (record.paperType == kPaperTypeCustom) {
        paper.customWidth = record.customWidth;
        paper.customHeight = record.customHeight;
    }
    if (isValidPaperLayout(record.layout))
        paper.landscape = record.layout;
    paper.marginSide = record.marginSide;
    paper.marginTop = record.marginTop;
    // Needs the document's own paper for comparison, so it must run before s.paper is replaced.
    reportRefusedPaper(validateLoadedPaper(paper, s.paper));
    s.paper = paper;
    // The six values are three pairs, and a pair is valid only when both numbers are above 0. From
    // 3, 1, 0, 2 the first pair stays and the second becomes -1, -1. The negated test also catches
    // values that are not a number.
    for (int pair = 0; pair < 3; ++pair)
        for (double* dash : {record.read.mountainDash, record.read.valleyDash})
            if (!(dash[2 * pair] > 0.0) || !(dash[2 * pair + 1] > 0.0))
                dash[2 * pair] = dash[2 * pair + 1] = -1.0;
    std::copy(std::begin(read.mountainDash), std::end(read.mountainDash), s.mountainDash);
    std::copy(std::begin(read.valleyDash), std::end(read.valleyDash), s.valleyDash);
    s.bleed = read.bleed;
    s.defaultFlapHeightMM = read.defaultFlapHeightMM;
}
