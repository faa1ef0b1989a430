#include "workfile/LegacyReaderSupport.h"

#include <algorithm>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "workfile/ZdkWriter.h"

CHalfEdge* cornerStartingAt(CFace* face, CVertex* vertex)
{
    for (CHalfEdge* corner : face->corners)
        if (corner->vertex == vertex)
            return corner;
    return nullptr;
}

namespace {

// The first corner of `face` from `from` to `to` that has no edge yet. A face may pass a vertex
// more than once; its corners then go to the stored edges in the order the edges come.
CHalfEdge* freeCornerBetween(CFace* face, CVertex* from, CVertex* to)
{
    for (CHalfEdge* corner : face->corners)
        if (corner->vertex == from && corner->next->vertex == to && !corner->edge)
            return corner;
    return nullptr;
}

// The same over a face's stored corners, by vertex places.
CHalfEdge* freeCornerBetween(std::span<const StoredCorners::Entry> face, std::int32_t from, std::int32_t to)
{
    const size_t n = face.size();
    for (size_t i = 0; i < n; ++i)
        if (face[i].vertex == from && face[(i + 1) % n].vertex == to && !face[i].corner->edge)
            return face[i].corner;
    return nullptr;
}

bool storedNumbersFit(const CModelObject& object, int faceA, int faceB, int vertexA, int vertexB)
{
    const int faceCount = int(object.faces.size());
    const int vertexCount = int(object.vertices.size());
    return faceA >= 0 && faceA < faceCount && faceB >= -1 && faceB < faceCount && vertexA >= 0 &&
           vertexA < vertexCount && vertexB >= 0 && vertexB < vertexCount;
}

// Creates the edge record between the corners found for it (see addStoredEdge).
CEdge* makeStoredEdge(CModelObject& object, CHalfEdge* a, CHalfEdge* b, int vertexA, int vertexB, bool joined)
{
    auto* edge = new CEdge(a, b, object.vertices[size_t(vertexA)], object.vertices[size_t(vertexB)]);
    object.edges.push_back(edge);
    a->edge = edge;
    if (b) {
        b->edge = edge;
        a->partner = b;
        b->partner = a;
        if (joined) {
            a->joined = b;
            b->joined = a;
        }
    }
    return edge;
}

} // namespace

CEdge* addStoredEdge(CModelObject& object, int faceA, int faceB, int vertexA, int vertexB, bool joined)
{
    if (!storedNumbersFit(object, faceA, faceB, vertexA, vertexB))
        return nullptr;
    CVertex* va = object.vertices[size_t(vertexA)];
    CVertex* vb = object.vertices[size_t(vertexB)];
    // Each corner belongs to one edge, and the edge runs between the two vertices. Side B is
    // missing when face B has no corner at vertex B at all.
    CHalfEdge* a = freeCornerBetween(object.faces[size_t(faceA)], va, vb);
    if (!a)
        return nullptr;
    CHalfEdge* b = nullptr;
    if (faceB >= 0) {
        CFace* face = object.faces[size_t(faceB)];
        b = freeCornerBetween(face, vb, va);
        if ((!b && cornerStartingAt(face, vb)) || b == a)
            return nullptr;
    }
    return makeStoredEdge(object, a, b, vertexA, vertexB, joined);
}

CEdge* addStoredEdge(CModelObject& object, const StoredCorners& corners, int faceA, int faceB, int vertexA,
                     int vertexB, bool joined)
{
    if (!storedNumbersFit(object, faceA, faceB, vertexA, vertexB))
        return nullptr;
    CHalfEdge* a = freeCornerBetween(corners.ofFace(size_t(faceA)), vertexA, vertexB);
    if (!a)
        return nullptr;
    CHalfEdge* b = nullptr;
    if (faceB >= 0) {
        const auto face = corners.ofFace(size_t(faceB));
        b = freeCornerBetween(face, vertexB, vertexA);
        const bool startsAtB =
            std::any_of(face.begin(), face.end(), [&](const StoredCorners::Entry& e) { return e.vertex == vertexB; });
        if ((!b && startsAtB) || b == a)
            return nullptr;
    }
    return makeStoredEdge(object, a, b, vertexA, vertexB, joined);
}

void StoredCorners::addFace(const CFace& face, const std::vector<CHalfEdge*>& created,
                            const std::vector<std::int32_t>& vertices)
{
    if (firstOfFace.empty())
        firstOfFace.push_back(0);
    for (size_t i = 0; i < face.corners.size(); ++i) {
        CHalfEdge* corner = face.corners[i];
        // Linking the corners may have turned the face: find each corner's place of creation.
        size_t at = i;
        if (at >= created.size() || created[at] != corner)
            at = size_t(std::find(created.begin(), created.end(), corner) - created.begin());
        entries.push_back({corner, at < vertices.size() ? vertices[at] : -1});
    }
    firstOfFace.push_back(std::uint32_t(entries.size()));
}

bool everyCornerHasEdge(const CModelObject& object)
{
    for (const CFace* face : object.faces)
        for (const CHalfEdge* corner : face->corners)
            if (!corner->edge)
                return false;
    return true;
}

bool foldsStayInTheirParts(const CModel& model)
{
    for (const CModelObject* object : model.objects)
        for (const CFace* face : object->faces)
            for (const CHalfEdge* corner : face->corners)
                if (corner->joined && face->part && corner->joined->face->part != face->part)
                    return false;
    return true;
}

void clampMaterialIndices(CModel& model, int materialCount)
{
    for (CModelObject* object : model.objects)
        for (CFace* face : object->faces)
            if (face->materialIndex < -1 || face->materialIndex >= materialCount)
                face->materialIndex = -1;
}

void completePartEdges(GFdoc& doc)
{
    if (!doc.model)
        return;
    for (CModelObject* object : doc.model->objects)
        for (CFace* face : object->faces) {
            if (!face->part)
                continue;
            for (CHalfEdge* corner : face->corners) {
                if (corner->partEdge)
                    continue;
                auto* record = new CPartEdge();
                face->part->edges.push_back(record);
                record->thisSide = corner;
                record->modelEdge = corner->edge;
                corner->partEdge = record;
                if (corner->joined) {
                    record->joinedSide = corner->joined;
                    corner->joined->partEdge = record;
                }
            }
        }
}

bool removeUnusedObjects(GFdoc& doc, const std::vector<CModelObject*>& unused)
{
    if (unused.empty() || !doc.model)
        return true;
    if (doc.pattern)
        for (const TKpart* part : doc.pattern->parts)
            if (std::find(unused.begin(), unused.end(), part->sourceObject) != unused.end())
                return false;
    for (CModelObject* object : unused) {
        // No face of an unused object may stay in a part (its part would point at freed faces).
        for (const CFace* face : object->faces)
            if (face->part)
                return false;
    }
    for (CModelObject* object : unused)
        removeModelObject(*doc.model, object);
    return true;
}

std::string decodeNarrowText(std::string_view bytes, int codePage)
{
    const size_t end = bytes.find('\0');
    if (end != std::string_view::npos)
        bytes = bytes.substr(0, end);
    if (auto text = codePageToUtf8(bytes, codePage != 0 ? codePage : kSystemCodePage, true))
        return *text;
    // An unknown code page: keep what is valid UTF-8, replace the rest.
    return utf16ToUtf8(utf8ToUtf16(bytes));
}

std::string decodeShiftedNarrowText(std::string raw, int shift, int codePage)
{
    if (!raw.empty())
        raw.back() = char(std::uint8_t(std::uint8_t(raw.back()) + std::uint8_t(shift)));
    return decodeNarrowText(raw, codePage);
}

void reportRefusedPaper(const std::string& problem)
{
    if (problem.empty())
        return;
    // "The document keeps its own page settings in place of the file's."
    constexpr int kOwnPageSettingsKept = 980;
    coreUi().message(0, problem + "\n\n" + loadString(kOwnPageSettingsKept), MsgButtons::Ok, MsgIcon::Warning);
}
