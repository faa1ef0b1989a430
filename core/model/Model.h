#pragma once

// The half-edge 3D model: a CModel owns named objects (CModelObject); each object owns its
// faces (CFace), the faces' corners (CHalfEdge, one per corner, also the directed edge that
// leaves the corner), the edge records joining two corners of neighbouring faces (CEdge) and
// its vertices (CVertex). Containers hold raw pointers; owners free them with explicit loops.
// The records are stored in blocks (core/records/RecordPool.h), so `new` and `delete` of one are cheap.
//
// Invariants of a complete model (after loading or any edit):
//  1. A face has at least three corners; c.face is the face; next (and prev()) walk the
//     corners cyclically in list order.
//  2. Every half-edge has an edge; halfEdgeA is one of its half-edges, halfEdgeB the other or
//     null; vertexA is halfEdgeA's start vertex and vertexB the start of the corner after it.
//  3. Partners are mutual, run between the same two vertices in opposite directions and share
//     the edge.
//  4. Faces, half-edges, edges and vertices never cross objects.
//  5. A vertex's `adjacent` holds the corners starting at it (as of its last rebuild).
//  6. `mirror` links are mutual or null.
//
// Fields marked "working" carry nothing between passes: each pass sets or clears them first.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/model/ColourTable.h"
#include "core/model/Material.h"
#include "core/records/CompactList.h"
#include "core/records/RecordPool.h"
#include "core/records/RecordTable.h"

class GFdoc;
class TKpart;
class CPartEdge;
class CModel;
class CModelObject;
class CFace;
class CHalfEdge;
class CEdge;
class CVertex;

// A face's corners: a triangle's three are held in the list itself.
using FaceCornerList = CompactList<CHalfEdge*, 3>;
// A vertex's corners: up to six (the common valence of a triangle mesh) in the list itself.
using VertexCornerList = CompactList<CHalfEdge*, 6>;

// Default flap height for new corners: the current document's setting, or 3.0 when no document
// (or no provider) is installed. The document code installs the provider.
constexpr double kFallbackFlapHeight = 3.0;
double defaultFlapHeight();
// Installs the function that reads the current document's flap height (null: use the fallback).
void setDefaultFlapHeightProvider(double (*provider)());

class CVertex : public PooledRecord {
public:
    CVertex(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    qvx::Vec3 pos() const { return {x, y, z}; }
    void setPos(const qvx::Vec3& p) { x = p.x; y = p.y; z = p.z; }

    double x = 0.0, y = 0.0, z = 0.0;      // position in model units
    VertexCornerList adjacent;             // corners starting at this vertex (not owned)
    mutable CVertex* copyLink = nullptr;   // working: the copy made by the last deep copy
    int number = 0;                        // working: running number / marked-edge count
    bool merged = false;                   // working: absorbed by the isolated-edge join
};

// The far corners of a flap in its part's 2D frame: above the edge's end, then above its start.
struct FlapCorners {
    qvx::Vec2 corner[2];
    const qvx::Vec2& operator[](int i) const { return corner[i]; }
    qvx::Vec2& operator[](int i) { return corner[i]; }
};

// Where a flap block keeps the far corners of its flap. Only the flap of an outline side holds
// them (a record of their own, made on first use): an unfolded model has few outline sides for
// its faces, and the other corners need no room. Copies copy the corners held.
class FlapOutlineStore {
public:
    FlapOutlineStore() = default;
    FlapOutlineStore(const FlapOutlineStore& other)
        : record_(other.record_ != nullptr ? new Record(other.record_->corners) : nullptr)
    {
    }
    FlapOutlineStore(FlapOutlineStore&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    FlapOutlineStore& operator=(const FlapOutlineStore& other)
    {
        if (other.record_ == nullptr)
            reset();
        else if (record_ != nullptr)
            record_->corners = other.record_->corners;
        else
            record_ = new Record(other.record_->corners);
        return *this;
    }
    FlapOutlineStore& operator=(FlapOutlineStore&& other) noexcept
    {
        if (this != &other) {
            delete record_;
            record_ = std::exchange(other.record_, nullptr);
        }
        return *this;
    }
    ~FlapOutlineStore() { delete record_; }

    // The corners held, or null.
    const FlapCorners* get() const { return record_ != nullptr ? &record_->corners : nullptr; }
    void set(const FlapCorners& corners)
    {
        if (record_ != nullptr)
            record_->corners = corners;
        else
            record_ = new Record(corners);
    }
    void reset()
    {
        delete record_;
        record_ = nullptr;
    }

private:
    struct Record : PooledRecord {
        explicit Record(const FlapCorners& c) : corners(c) {}
        FlapCorners corners;
    };
    Record* record_ = nullptr;
};

// The flap glued onto one side of an edge. Part-edge records save and restore the same block;
// `flapTag` (always 0 here) tells it apart from a part-edge record, whose tag is 1.
// Fields of every record class are ordered by alignment (no padding between them); nothing
// depends on their order: copies assign the block, and work files write it field by field.
// The colour is an index into the colour table (core/model/ColourTable.h).
struct CFlapBlock {
    RGBf flapColour() const { return colourtable::colour(flapColourIndex_); }
    void setFlapColour(const RGBf& c) { flapColourIndex_ = colourtable::intern(c); }
    std::uint32_t flapColourIndex() const { return flapColourIndex_; }
    const void* flapColourAddress() const { return &flapColourIndex_; } // to prefetch

    double flapHeight = kFallbackFlapHeight; // in the unit of pos2D
    double flapAngleEnd = 0.7853981633974483;   // radians, side at the end vertex (next corner)
    double flapAngleStart = 0.7853981633974483; // radians, side at the start vertex
    FlapOutlineStore flapOutline;            // far corners of a drawn flap (see computeFlapOutline)
private:
    std::uint32_t flapColourIndex_ = colourtable::kDefault;

public:
    int flapTag = 0;
    bool hasFlap = false;
    bool mergedAtStart = false;              // side at the start vertex merged with the neighbour flap
    bool mergedAtEnd = false;                // the same at the end vertex
};

class CHalfEdge : public CFlapBlock, public PooledRecord {
public:
    // flapHeight defaults to the current document's default flap height.
    CHalfEdge(CVertex* start, CFace* owner);
    CHalfEdge(CVertex* start, CFace* owner, double flapHeight_);

    CFlapBlock& flapBlock() { return *this; }
    const CFlapBlock& flapBlock() const { return *this; }

    // The face's interior angle (radians) at this corner's vertex (atStart) or at the next
    // corner's vertex. Not a number for a degenerate corner (zero-length side, or rounding
    // pushing the cosine outside -1..1).
    double cornerAngle(bool atStart) const;
    // The corner before this one round its face (the one whose `next` is this); null while the
    // corners are not linked. For a triangle it is next->next.
    CHalfEdge* prev() const;

    // Colour of this side's pattern line; the record holds its index in the colour table.
    RGBf lineColour() const { return colourtable::colour(lineColourIndex_); }
    void setLineColour(const RGBf& c) { lineColourIndex_ = colourtable::intern(c); }
    std::uint32_t lineColourIndex() const { return lineColourIndex_; }
    void setLineColourIndex(std::uint32_t index) { lineColourIndex_ = index; }
    const void* lineColourAddress() const { return &lineColourIndex_; } // to prefetch

    // The derived fields start with the flags, which fit in the flap block's tail padding.
    bool workMark = false;                 // working mark
    bool carriedCutMark = false;           // working: carries kind 1 through an edge rebuild
    bool flapFlag = false;                 // saved and restored with the flap block
    CEdge* edge = nullptr;
    CVertex* vertex = nullptr;             // start vertex
    CFace* face = nullptr;                 // owning face
    CHalfEdge* partner = nullptr;          // opposite half-edge of the neighbouring face
    CHalfEdge* next = nullptr;
    CHalfEdge* joined = nullptr;           // the partner when the edge is a fold inside a part
    CPartEdge* partEdge = nullptr;         // the part-edge record showing this side
    double u = 0.0, v = 0.0;               // texture coordinates
    qvx::Vec2 pos2D;                       // position in its part's 2D frame
    float shade = 0.0f;                    // grey level for untextured display (see shadeColour)

    // The grey shading colour for untextured display: a slightly bluish grey of level `shade`.
    RGBf shadeColour() const { return {shade, shade, static_cast<float>(0.95 * shade)}; }

private:
    std::uint32_t lineColourIndex_ = colourtable::kDefault;
};

inline CHalfEdge* CHalfEdge::prev() const
{
    CHalfEdge* p = next;
    if (p == nullptr)
        return nullptr;
    while (p->next != this) {
        p = p->next;
        if (p == nullptr)
            return nullptr;
    }
    return p;
}

class CEdge : public PooledRecord {
public:
    CEdge() = default;
    CEdge(CHalfEdge* a, CHalfEdge* b, CVertex* va, CVertex* vb)
        : halfEdgeA(a), halfEdgeB(b), vertexA(va), vertexB(vb) {}

    bool isBorder() const { return halfEdgeA == nullptr || halfEdgeB == nullptr; }

    // Recomputes length, foldAngle and convex. Returns 0 for a border edge or opposite normals,
    // 180 when the faces count as flat, else the angle (radians) between the edge direction and
    // the cross product of the two normals.
    double update();

    CHalfEdge* halfEdgeA = nullptr;        // never null on a complete model
    CHalfEdge* halfEdgeB = nullptr;        // null on a border edge
    CVertex* vertexA = nullptr;
    CVertex* vertexB = nullptr;
    CEdge* mirror = nullptr;               // edge at the mirrored position across x = 0
    // Working links of two passes that never overlap: the smoothing subdivision sets
    // midpointLink on every edge of its object before it reads any and frees all those edges
    // before it returns, and it makes no deep copy; a deep copy sets the copyLink of the edges
    // it copies before it reads them. So outside smoothSubdivide, copyLink is the member in use.
    union {
        mutable CEdge* copyLink = nullptr; // working: the copy made by the last deep copy
        CVertex* midpointLink;             // working: new midpoint vertex of the smoothing subdivision
    };
    double length = 0.0;
    double foldAngle = 0.0;                // degrees, 180 flat, 0 on a border
    double joinKey = 0.0;                  // the unfolder's join key
    int edgeId = -1;                       // printed number, -1 none
    unsigned kind = 0;                     // user mark: 0 none, 1 cut line, 2 keep joined
    bool convex = true;                    // ridge seen from the front (also flat and border)
    bool subdivMark = false;               // marked for subdivision
    bool flag = false;                     // working mark shared by several passes
};

class CFace : public PooledRecord {
public:
    explicit CFace(CModelObject* owner) : object(owner) {}

    // Sets next of every corner; a quadrilateral whose diagonal 0-2 is strictly longer
    // than 1-3 is turned by one place (so a fan from corner 0 splits along the shorter
    // diagonal). Linking a linked face again changes nothing.
    void linkCorners();
    // normal and planeOffset from the fan triangle of largest area; unchanged when all are degenerate.
    void computePlane();
    // Mean of the corners' vertex positions (0 for a face without corners).
    qvx::Vec3 centroidPoint() const;
    // The model's up direction (+y) projected into the face plane and written as a·e + b·w,
    // where e and w are the unit directions from corner 0 to corners 1 and 2; returns (a, b).
    // A (nearly) level face takes -z instead when its front looks up, +z when it looks down;
    // (0, 0) for fewer than three corners, a zero normal, or corners 0-2 along one line.
    qvx::Vec2 upCoordinates() const;

    // Placement of the face in the folding animation: all 0 until the animation first poses
    // the face. Only animated faces hold a matrix (most models are never animated, and a matrix
    // is half the size of the rest of the record).
    const qvx::Mat4& animMatrix() const;
    // The matrix to write the pose into (made, all 0, on first use).
    qvx::Mat4& poseMatrix();

    FaceCornerList corners;                // owned, in order around the face
    CModelObject* object = nullptr;
    TKpart* part = nullptr;                // part of the pattern holding the face
    qvx::Vec3 normal;                      // unit normal
    double planeOffset = 0.0;              // d of n · p + d = 0
    int materialIndex = -1;                // into the model's materials; -1 = default material
    int number = 0;                        // index within its object (work-file writer)
    bool flag = false;                     // working flag of the unfolder and re-unfold
    bool highlighted = false;              // picked with the 2D/3D correspondence tool
    bool used = false;                     // working flag of the seed-growing unfold

private:
    std::unique_ptr<qvx::Mat4> animMatrix_; // null: all 0
};

class CModelObject {
public:
    explicit CModelObject(CModel* owner) : model(owner) {}
    ~CModelObject();
    CModelObject(const CModelObject&) = delete;
    CModelObject& operator=(const CModelObject&) = delete;

    // Rebuilds the `adjacent` list of every vertex of this object.
    void rebuildAdjacency();
    // Replaces the two triangles on either side of `edge` (which has both half-edges) by one
    // quadrilateral without the shared side: its corners take over the other sides' edges and
    // partners and copy their texture coordinates; the material is that of halfEdgeA's face.
    // The edge itself stays in the edge list for the caller to remove.
    void mergeFacesAtEdge(CEdge* edge);

    CModel* model = nullptr;
    std::string name;
    std::vector<CFace*> faces;             // owned
    std::vector<CEdge*> edges;             // owned
    std::vector<CVertex*> vertices;        // owned
    std::vector<std::pair<double, double>> texCoords; // importer working list; not copied
    bool visible = true;
    bool severalParts = false;             // working: faces lie in more than one part
    int mergedCopies = 0;                  // working: vertices a reader left out as exact copies of
                                           // earlier ones, for the weld of the import (see normalizeModel)
    int partCount = 0;                     // working counter
};

class CModel {
public:
    explicit CModel(GFdoc* doc = nullptr);
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // The material of a face: materials[index] when in range, else defaultMaterial.
    CMaterial& faceMaterial(const CFace& face);

    // --- topology ---
    // Rebuilds the `adjacent` list of every vertex of every object.
    void rebuildVertexAdjacency();
    // Joins coincident border edges within each object, then rebuilds adjacency and mirror links.
    // Shows string 236 when showMessage is set or anything was joined. Returns the count.
    int joinIsolatedEdges(bool showMessage);
    // Sets the mirror link of every edge (edges symmetric across x = 0).
    void linkMirrorEdges();
    // Where the 3D view draws a corner once the model is unfolded: its vertex's position, or
    // the corner's place while the parts are shown apart (see updateDisplayPositions).
    qvx::Vec3 displayPosition(const CHalfEdge* corner) const
    {
        if (movedCorners_.empty() && shrunkFaces_.empty())
            return corner->vertex->pos();
        return displayPositionApart(corner);
    }
    // Display positions of every corner for the current "iPartsSeparateIndex" and the document's pattern.
    void updateDisplayPositions();
    // The same with an explicit gap index and the faces of each pattern part (null: no pattern).
    // Index 0 draws every corner at its vertex and keeps nothing. Another index opens a gap along
    // the cut lines, moving the corners at their ends; from index 5 on, with parts, each part is
    // also shrunk towards its centre. Only the moved corners' places and the faces' parts are
    // kept, until the next call.
    void updateDisplayPositions(int separateIndex, const std::vector<std::vector<CFace*>>* partFaces);
    // Draws the listed corners at the given places, the others at their vertices, until the next
    // updateDisplayPositions (as a separated display does, with places of the caller's choosing).
    void setSeparatedPositions(const std::vector<std::pair<const CHalfEdge*, qvx::Vec3>>& places);
    // The number of corners the gap moves off their vertices, and of faces shrunk with their part.
    std::size_t movedCornerCount() const { return movedCorners_.size(); }
    std::size_t shrunkFaceCount() const { return shrunkFaces_.size(); }

    // --- geometry ---
    // boxMin, boxMax, size, mainAxis and centre from the visible objects' vertices.
    void computeBoundingBox();
    // shade of every corner (needs centre, size and vertex adjacency current).
    void computeVertexShading();
    // 'u' or 'v': toggles the flag and replaces that coordinate t by 1 - t; other letters do nothing.
    void toggleTextureFlip(char which);
    // Reverses every face (of the visible objects only when visibleOnly is set), relinking edges.
    void invertFaces(bool visibleOnly);
    // Mirrors the model across the plane x = 0.
    void mirrorX();
    // kind = 0 and subdivMark cleared on every edge.
    void resetEdgeMarks();

    qvx::Mat3 orientation;                 // composed by the axis-change command
    bool invertedFaces = false;
    bool uFlipped = false;
    bool vFlipped = false;
    std::vector<CModelObject*> objects;    // owned
    std::vector<CMaterial*> materials;     // owned
    CMaterial defaultMaterial;
    CMaterial greyMaterial;
    qvx::Vec3 centre;
    int mainAxis = 1;                      // 0 X, 1 Y, 2 Z
    qvx::Vec3 boxMin;
    qvx::Vec3 boxMax;
    double size = 0.0;                     // largest extent of the box
    GFdoc* document = nullptr;             // owning document (null for a snapshot)
    double snapshotScale = 0.0;            // 3D undo copies: the document's model scale (0: none)
    std::uint64_t historyState = 0;        // 3D undo copies: the document state the copy holds
    std::ptrdiff_t snapshotMaterialCount = -1; // 3D undo copies: the model's materials then (-1: unknown)
    CMaterial* highlightMaterial = nullptr;

private:
    qvx::Vec3 displayPositionApart(const CHalfEdge* corner) const;

    // The parts shown apart (all empty without a gap): the places of the corners the gap moves,
    // and the part of each face shrunk towards its part's centre, with those centres.
    CornerPositionTable movedCorners_;
    FacePartTable shrunkFaces_;
    std::vector<qvx::Vec3> shrinkCentres_;
    double shrinkFactor_ = 1.0;
};

// --- records: destruction, copies, merging ---

// Frees the object with its faces (and their corners), edges and vertices.
void deleteModelObject(CModelObject* object);
// Frees the face with its corners.
void deleteFace(CFace* face);
// Deep copy for the 3D undo list: no materials, no box; mirror links point into the copy.
CModel* copyModel(const CModel& source);
// Deep copy of one object owned by `owner` (not appended to owner->objects).
CModelObject* copyModelObject(CModel* owner, const CModelObject& source);
// Copy of a face with new corners on the copies of its vertices (source vertices' copyLink).
CFace* copyFace(CModelObject* owner, const CFace& source);
// Copy of an edge whose vertices were copied before (source vertices' copyLink); the source's
// copyLink is set to it. Its half-edges are linked by the copy of their object.
CEdge* copyEdge(const CEdge& source);
// Moves every object's vertices, faces and edges into the first object; the others are freed.
void mergeObjectsIntoFirst(CModel& model);
// Clears mirror links into the object, removes it from the model and frees it.
void removeModelObject(CModel& model, CModelObject* object);
// The same for several objects at once, in one pass over the model however many they are.
void removeModelObjects(CModel& model, const std::vector<CModelObject*>& objects);

// Removes every occurrence of `value`, keeping the order of the rest; returns the number removed.
template <typename T>
int eraseElement(std::vector<T*>& list, const T* value)
{
    int removed = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value)
            ++removed;
        else
            list[out++] = list[i];
    }
    list.resize(out);
    return removed;
}

// --- topology passes ---

// Links partner corners by vertex identity and appends the object's edge records, the border
// edges after every pair. Sets the working `number` of the object's vertices.
void linkHalfEdgesByVertices(CModelObject& object);
// Largest side angle (radians) for the flap of `corner` at its end vertex (atEnd) or start
// vertex, capped by maxAngleDegrees ("iMaxFlapBaseAngle").
double getFlapBaseAngle(const CHalfEdge& corner, bool atEnd, double maxAngleDegrees);
double getFlapBaseAngle(const CHalfEdge& corner, bool atEnd);
// flapAngleEnd and flapAngleStart of every corner.
void initFlapAngles(CModel& model, double maxAngleDegrees);
void initFlapAngles(CModel& model);
// CEdge::update on every edge of every object.
void updateAllEdges(CModel& model);
// Follows the edge loop continuing the corner's edge most straightly and copies the start
// edge's mark (mode 1: kind, mode 3: subdivMark, else none) along it.
void walkEdgeLoop(CHalfEdge* start, int mode);
void walkEdgeLoop(CHalfEdge* start);

// --- geometry of records ---

// The face's interior angle at c's vertex, `before` being the corner before c round the face
// (CHalfEdge::cornerAngle with that corner); not a number for a degenerate corner or a missing one.
double cornerAngleBetween(const CHalfEdge* before, const CHalfEdge* c);

// Area of the polygon through the corners' vertices, as a fan from corner 0 (Heron per triangle).
double polygonArea(std::span<CHalfEdge* const> corners);
// Far corners of the flap of a flap block on the edge from a to b.
FlapCorners flapOutlineOf(const CFlapBlock& flap, const qvx::Vec2& a, const qvx::Vec2& b);
// Far corners of a corner's flap from its pos2D, the next corner's pos2D and its flap block.
FlapCorners flapOutlineOf(const CHalfEdge& corner);
// Stores the far corners of a corner's flap in its flapOutline when the flap is one that can be
// drawn (the corner has a flap and is no fold inside a part); any other corner gives up the
// corners it held.
void computeFlapOutline(CHalfEdge& corner);
// The corner's flapOutline as last stored, or (when it holds none) its far corners computed now.
FlapCorners currentFlapOutline(const CHalfEdge& corner);
