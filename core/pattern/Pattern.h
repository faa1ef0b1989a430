#pragma once

// The unfolded pattern: parts cut from the model, free texts, pictures and groups placed on the
// sheets. Coordinates are millimetres on the page, x to the right, y down; the printable area of
// the first sheet starts at (0, 0). A part's corners (the model's half-edges) hold their 2D
// position relative to the top-left corner of the part's box, so moving a part moves only its box.
//
// Elements are owned by the pattern's lists and deleted by kind (deleteElement); an element is
// deleted only after it has left every list that refers to it (its pattern list, its owner's
// members and the document's selection).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/model/Model.h"

class CMaterial;
class CPattern;
class TKgroup;
class TKpart;

// Element kinds (`TKelement::kind`).
enum : std::uint32_t {
    kElementNone = 0,
    kElementPart = 1,
    kElementText = 2,
    kElementImage = 3,
    kElementGroup = 4,
};

// Base of the page elements: a box on the page, the selected flag, the group that contains it
// and the link to its copy in the last snapshot.
class TKelement {
public:
    TKelement() = default;
    TKelement(const TKelement&) = default;
    TKelement& operator=(const TKelement&) = default;
    // Snapshot copy: box, selected flag and kind; owner null; twin links set both ways.
    explicit TKelement(TKelement* source);
    virtual ~TKelement() = default;

    // Moves the element by (dx, dy) mm.
    virtual void move(double dx, double dy);
    // Recomputes the box from the element's content (nothing for a bare element).
    virtual void updateBounds();
    // Turns the element about the page point `pivot` by `angle` radians (nothing for a bare element).
    virtual void rotate(const qvx::Vec2& pivot, double angle);

    // The outermost group that contains the element, or the element itself without an owner.
    TKelement* topOwner();
    qvx::Vec2 centre() const { return {x + width / 2.0, y + height / 2.0}; }

    double x = 0.0, y = 0.0;          // top-left corner of the box, mm
    double width = 0.0, height = 0.0; // size of the box, mm
    std::uint8_t selected = 0;        // 1 exactly while in the document's selection
    std::uint32_t kind = kElementNone;
    TKgroup* owner = nullptr;         // the group that directly contains the element
    TKelement* twin = nullptr;        // counterpart in the last snapshot copy (both ways)
};

// A free text (kind 2).
class TKstring : public TKelement {
public:
    TKstring();
    TKstring(const TKstring&) = default;
    TKstring& operator=(const TKstring&) = default;
    // Snapshot copy: box, selected flag and the text; owner null; twin links set both ways.
    explicit TKstring(TKstring* source);

    // Moves the box so that its centre turns about the pivot; the text itself never turns.
    void rotate(const qvx::Vec2& pivot, double angle) override;

    std::vector<std::string> lines; // one string per line
    std::string fontFace;           // string 158 by default
    std::int32_t fontSize = 10;     // points
    std::int32_t lineSpacing = 2;   // mm
    std::uint32_t colour = 0;       // 0x00BBGGRR
};

// A picture (kind 3). The material belongs to the pattern's imageMaterials; copies share it.
class TKimage : public TKelement {
public:
    TKimage();
    TKimage(const TKimage&) = default;
    TKimage& operator=(const TKimage&) = default;
    // Snapshot copy: box, selected flag and material; owner null; twin links set both ways.
    explicit TKimage(TKimage* source);

    // Moves the box so that its centre turns about the pivot.
    void rotate(const qvx::Vec2& pivot, double angle) override;

    CMaterial* material = nullptr;
};

// A group (kind 4). It does not own its members; they stay in the pattern's lists.
class TKgroup : public TKelement {
public:
    TKgroup();
    // Snapshot copy: box, selected flag and kind; owner null; no members; twin links both ways.
    explicit TKgroup(TKgroup* source);

    // Moves its own box and every member.
    void move(double dx, double dy) override;
    // Union of the members' boxes (after updating them); unchanged without members.
    void updateBounds() override;
    // Turns every member's centre about the pivot and the member about its new centre.
    void rotate(const qvx::Vec2& pivot, double angle) override;

    std::vector<TKelement*> members; // in grouping order
};

// Line kinds of a part edge.
enum : std::int32_t {
    kLineCut = 0,
    kLineMountain = 1,
    kLineValley = 2,
    kLineFlat = 3,
    kLineFlapMountain = 4,
    kLineFlapValley = 5,
    kLineFlapOnly = 6,
};

// The state of a part edge's half-edges when a snapshot was taken (undo). Only snapshot copies
// carry one.
struct CPartEdgeSaved {
    CFlapBlock savedFlap;
    CFlapBlock savedJoinedFlap;
    qvx::Vec2 savedPos;
    qvx::Vec2 savedJoinedPos;
    std::uint32_t savedLineColour = colourtable::kDefault;       // lineColourIndex() of thisSide
    std::uint32_t savedJoinedLineColour = colourtable::kDefault; // the same of joinedSide
    bool savedFlapFlag = false;       // flapFlag of thisSide, saved with its flap block
    bool savedJoinedFlapFlag = false; // flapFlag of joinedSide
};

// One edge that a part shows: a fold between two of its faces (one record for both sides) or an
// edge of its outline. A snapshot copy also holds the state of the half-edges when the snapshot
// was taken (undo); a live record holds none. Records come from the heap, not the record pool:
// the unfolder makes them just after it has freed the single-face parts it started from, and
// they fill that memory instead of adding to the peak.
class CPartEdge {
public:
    // tag 1, kind 3, no saved state.
    CPartEdge() = default;
    // Snapshot copy (restore false: read the live state of the half-edges into a saved block)
    // or restore (restore true: write the source's saved state back into the half-edges; the
    // new record is a live one and keeps no saved block).
    CPartEdge(const CPartEdge& source, bool restore);
    CPartEdge& operator=(const CPartEdge&) = delete;

    // The saved state of a snapshot copy; null for a live record.
    const CPartEdgeSaved* saved() const { return saved_.get(); }

    // Fields ordered by alignment, without padding: the small values fill one word. An unfolded
    // model has about two records per face, so every word counts.
    std::int32_t tag = 1;              // always 1 (a flap block's first field is 0)
    std::int8_t lineKind = kLineFlat;  // kLineCut .. kLineFlapOnly
    std::int8_t openEdgeStyle = 0;     // edge without partner: 0 cut, 1 flap mountain, 2 flap valley, 3 flap only
    bool forcedFlat = false;           // hidden by the edge-colour tool: no line, classified flat
    bool lineDone = false;             // working mark of buildPatternLines
    CHalfEdge* thisSide = nullptr;     // the half-edge shown; its partEdge points here
    CHalfEdge* joinedSide = nullptr;   // the other side of a fold; null for an outline edge
    CEdge* modelEdge = nullptr;        // thisSide's edge

private:
    std::unique_ptr<CPartEdgeSaved> saved_;
};

// A reference to either a part edge or a flap, as the edge-colour tool holds it. The kind is
// known from the handle itself, never by reading the target's first field.
class PartEdgeOrFlap {
public:
    PartEdgeOrFlap() = default;
    explicit PartEdgeOrFlap(CPartEdge* edge) : target_(edge) {}
    explicit PartEdgeOrFlap(CFlapBlock* flap) : target_(flap) {}

    bool isNull() const { return tag() < 0; }
    // 1 for a part edge, 0 for a flap (the values of their leading tags), -1 for none.
    int tag() const;
    CPartEdge* partEdge() const;
    CFlapBlock* flap() const;
    bool operator==(const PartEdgeOrFlap&) const = default;

private:
    std::variant<std::monostate, CPartEdge*, CFlapBlock*> target_;
};

// One piece of the pattern (kind 1): model faces laid flat and joined along fold edges.
class TKpart : public TKelement {
public:
    TKpart(CPattern* ownerPattern, CModelObject* sourceObject);
    // Snapshot copy (restore false) or restore of a snapshot part (restore true): shares the
    // source's faces and copies its part edges with CPartEdge(record, restore).
    TKpart(CPattern* ownerPattern, TKpart* source, bool restore);
    ~TKpart() override;
    TKpart(const TKpart&) = delete;
    TKpart& operator=(const TKpart&) = delete;

    // Box of the corners and the drawn flaps; the corners become relative to the new box.
    void updateBounds() override;
    // The same for a part just read from a file, where every record's side is a corner of the
    // part's faces and every such corner points at its record: one walk over the corners when
    // the stored box still fits them.
    void updateBoundsAfterReading();
    // Turns every corner about the pivot, then updates the bounds.
    void rotate(const qvx::Vec2& pivot, double angle) override;

    // True when the two parts overlap on the page (boxes touch or intersect, and a cut line or
    // drawn flap side of one crosses the other, or a corner of one lies in the other). Needs
    // current boxes, line kinds and flap outlines.
    bool overlaps(const TKpart& other) const;
    // The face whose mean corner position lies nearest to the centre of the part's box (the
    // first of equal ones); null without faces.
    CFace* findCentralFace() const;
    // True when the part reaches the axis-aligned page rectangle with top-left corner a and
    // bottom-right corner b: a rectangle corner inside the outline, a face corner inside the
    // closed rectangle, an outline side properly crossing a rectangle side, or (while the current
    // document shows flaps) a flap tip inside or a flap side crossing. Needs current flap outlines.
    bool touchesRect(const qvx::Vec2& a, const qvx::Vec2& b) const;

    qvx::Vec2 origin() const { return {x, y}; }

    std::vector<CFace*> faces;        // not owned; each face's part points here
    std::vector<CPartEdge*> edges;    // owned
    CModelObject* sourceObject = nullptr;
    CPattern* ownerPattern = nullptr;
    std::uint32_t workMark = 0;       // working mark of page fitting and re-unfolding
    bool overlapping = false;         // set by CPattern::flagOverlappingParts
    std::string name;                 // string 326 by default
    std::string label;                // name with "#" replaced by the part's number
};

// Box of the pattern's elements.
struct PatternExtent {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

class CPattern {
public:
    CPattern() = default;
    ~CPattern();
    CPattern(const CPattern&) = delete;
    CPattern& operator=(const CPattern&) = delete;

    // Multiplies the parts (and with the flags the texts and images), the flap heights, the
    // document's default flap height and `patternScale` by `factor`.
    void scale(double factor, bool withTexts, bool withImages);
    // Scales by newScale / patternScale with the texts as asked and without the images.
    void setScale(double newScale, bool withTexts);
    // Text sizes and spacings scaled by `factor` (positions are left).
    void scaleTexts(double factor);
    // Recomputes `extent` (with refresh: the parts' and top-level groups' bounds first).
    // Returns its height. Without elements the extent is empty (all zero).
    double updateExtent(bool refreshBounds);
    // Removes groups left with one member (the member moves into the group's owner).
    void dissolveSingleMemberGroups();
    // Recomputes the parts' overlap flags (overlaps and sheet-border crossings).
    void flagOverlappingParts();
    // Joins outline edges of different parts that lie within `tolerance` of each other.
    void joinNearEdges(double tolerance);

    bool hasElements() const { return !parts.empty() || !texts.empty() || !imagesInFront.empty() || !imagesBehind.empty(); }
    // Removes the element from its pattern list, from its owner's members and from `groups`
    // (for a group); does not delete it and does not touch the selection.
    void detachElement(TKelement* element);

    std::vector<TKpart*> parts;            // owned, creation order (drawing, numbering, file order)
    std::vector<TKstring*> texts;          // owned
    std::vector<TKimage*> imagesInFront;   // owned; drawn over the lines; new images go here
    std::vector<TKimage*> imagesBehind;    // owned; drawn first
    std::vector<CMaterial*> imageMaterials; // owned; one per inserted image
    std::vector<TKgroup*> groups;          // owned; nested groups included
    // The factor the 2D coordinates were multiplied by since the parts were laid flat in model
    // units (millimetres per model unit after unfolding). Named apart from scale().
    double patternScale = 1.0;
    bool mirrored = false;
    PatternExtent extent;
};

// True when the page point lies strictly inside the part's box and a ray from it towards +x
// crosses the part's outline edges (sides without a partner inside the part) an odd number of times.
bool pointInPartOutline(const qvx::Vec2& point, const TKpart& part);

// Deletes an element as its kind (part, text, image, group or bare element).
void deleteElement(TKelement* element);
// Snapshot copy of the pattern for undo; sets the twin links of every source element.
CPattern* copyPattern(CPattern& source);

// Rotation of (u, v) by `angle`: (u cos a - v sin a, u sin a + v cos a).
inline qvx::Vec2 rotateVector(const qvx::Vec2& v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
