#pragma once

// The unfolding engine: lays every face of a model flat, joins the flat faces into parts along
// model edges and finishes the parts into a printable pattern (part edges, upright turn, scale,
// near-edge joining, flaps, layout on pages, fold-line kinds). It also carries an existing
// pattern over to a changed model (re-unfolding, Reunfold.cpp).
//
// Units: while faces are laid flat and joined the pattern has scale 1 and every pos2D is in model
// units; a model length L is L / pattern scale x document model scale millimetres on paper.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/Geometry.h"

class CModel;
class CFace;
class CEdge;
class CHalfEdge;
class CPattern;
class CPartEdge;
class TKpart;
class GFdoc;
class ProgressSink;
class ProgressStep;

// How many faces of a model fit on one printable page (measureFaceFitOnPage).
struct FaceFitResult {
    int faceCount = 0;           // every face of every object
    int facesNotFitting = 0;     // faces that fit the page in neither quarter turn
    double suggestedScale = 1.0; // factor that makes 95 % of the measured faces fit, at most 1
};

// The faces of a re-unfold's new model that took the places of faces of the old model, both
// ways. Matched faces have the same number of corners, and their corners match in turn: corner i
// of the new face matches corner (start + i) mod count of the old one.
class ReunfoldMatch {
public:
    void clear() { faces_.clear(); }
    void link(CFace* newFace, CFace* oldFace, std::size_t start);
    // The face matched with f (of either model), or null.
    CFace* face(const CFace* f) const
    {
        const auto it = faces_.find(f);
        return it != faces_.end() ? it->second.other : nullptr;
    }
    // The corner matched with c, or null when its face is unmatched.
    CHalfEdge* corner(const CHalfEdge* c) const;

private:
    struct Entry {
        CFace* other;
        std::size_t shift; // corner i matches the other face's corner (i + shift) mod count
    };
    std::unordered_map<const CFace*, Entry> faces_;
};

class CUnfolder {
public:
    CUnfolder();
    // Frees the pattern only when nobody took it over (unfold returned it, or a re-unfold gave it
    // to the new document).
    virtual ~CUnfolder();
    CUnfolder(const CUnfolder&) = delete;
    CUnfolder& operator=(const CUnfolder&) = delete;

    // The whole run on `model` with the current document's settings (g_pGFdoc). Returns the
    // finished pattern, owned by the caller, or null when the user cancelled (the user has then
    // seen string 126 once). One run per unfolder.
    CPattern* unfold(CModel* model);

    // Lays `face` flat as a fan around its first corner and makes it a new one-face part.
    CFace* flattenFace(CFace* face);

    // Standard method: works through `candidates` (sorted greatest key first) from the back;
    // with `resortEveryStep` every step takes the candidate of the smallest key x face count.
    // The list is empty afterwards.
    void joinPartsGreedy(std::vector<CEdge*>& candidates, bool resortEveryStep);
    // Fast method: grows one part at a time from the largest free face.
    void growPartsFromSeeds(CModel* model, int faceCount);

    // Trial placement of the part across h (its partner's part) onto h's part: fills
    // trialPositions() with the moving part's corners; true when it would overlap. Without
    // overlap the box grows by both parts.
    bool placePartOnEdge(CHalfEdge* h, qvx::Box2& box);
    // Commits the placement: the partner's part is merged into h's part, at the trial positions
    // of the last placePartOnEdge(h) (without one, the partner's part keeps its positions).
    // Returns h's partner.
    CHalfEdge* mergeParts(CHalfEdge* h);
    // The moving part's corners (faces in the part's order, corners in face order) as the last
    // placePartOnEdge placed them.
    const std::vector<qvx::Vec2>& trialPositions() const { return trialPositions_; }
    // Placement, page-fit test and merge; true when joined.
    bool tryJoin(CHalfEdge* h, double printableWidth, double printableHeight);
    // True when a placement box (pattern units) plus spacing and flap margin fits one page.
    bool fitsOnPage(const qvx::Box2& box, double printableWidth, double printableHeight) const;

    // One CPartEdge per fold and per outline half-edge of every part without one.
    // With a step, each face counts one item of it (throws UnfoldCancelled on a cancel).
    void createPartEdges(ProgressStep* step = nullptr);
    // Every part: bounds recomputed, box moved to (0, 0).
    void resetPartBoxes();

    // Re-unfolding: carries the old document's pattern over to the new document's freshly loaded
    // model. The old document is the current one (g_pGFdoc) during the call. From the start the
    // new document owns the unfolder's pattern. False when no face of the new model matched.
    bool reloadModelOntoPattern(GFdoc* newDoc, GFdoc* oldDoc);
    // Copies the old pattern's groups onto the rebuilt parts, texts and images (twin links).
    void carryGroupsOver(GFdoc* newDoc, GFdoc* oldDoc);
    // The matching of the last re-unfold (kept while the unfolder lives).
    const ReunfoldMatch& reunfoldMatch() const { return match_; }

    // Twice the document's flap height in millimetres on paper (the margin of the page tests).
    double flapMarginMM() const;

    std::unique_ptr<ProgressSink> progress; // the run's progress window; null when there is none
    CPattern* pattern = nullptr;            // the pattern being built

private:
    struct JoinState;
    // `storePositions`: keep the parts' positions in the pass's store (for passes that only join
    // through attemptJoin).
    void beginJoinPass(const std::vector<CEdge*>& edges, bool storePositions = false);
    void endJoinPass();
    void removePartFromPattern(TKpart* part);
    // A step of the run at `position` / counting `items` more: throws UnfoldCancelled when the
    // user cancelled.
    void reportStep(ProgressStep& step, int position);
    void countItems(ProgressStep& step, std::size_t items);
    void joinCandidate(CEdge* e, double printableWidth, double printableHeight);
    void discardPattern(CModel* model);
    // Lays the pattern's parts out on pages (CLayouter2 reporting to the run's progress window);
    // 1 when the user cancelled the layout or the layouter refused it (after its message).
    int layOutParts(GFdoc* doc);
    struct Trial;
    Trial makeTrial(CHalfEdge* h) const;
    bool trialOverlaps(const Trial& trial);
    bool trialFitsOnPage(const Trial& trial, double printableWidth, double printableHeight);
    // Places the moving part and merges it into the fixed one (attemptJoin after both tests).
    void commitTrial(const Trial& trial);
    void commitStoredTrial(const Trial& trial);
    // The end of every merge: the moving part is gone, h and its partner are a fold.
    void finishMerge(CHalfEdge* h, TKpart* moving);
    // Placement, page test and merge inside a joining pass (tryJoin's work).
    bool attemptJoin(CHalfEdge* h, double printableWidth, double printableHeight);
    // Size on paper (mm) of a placement box with spacing and flap margin.
    qvx::Vec2 pageExtents(const qvx::Box2& box) const;

    // Re-unfold steps (Reunfold.cpp).
    bool matchFaces(CModel* newModel, CModel* oldModel);
    void unfoldUnmatchedFaces(CModel* newModel, GFdoc* newDoc, GFdoc* oldDoc, std::vector<TKpart*>& newParts);
    void rebuildMatchedParts(CModel* newModel, GFdoc* oldDoc, const std::vector<TKpart*>& newParts);
    void copyTextsAndImages(GFdoc* oldDoc);

    std::unique_ptr<JoinState> join_;
    CHalfEdge* trialEdge_ = nullptr;        // the edge of the last placePartOnEdge, until merged
    std::vector<qvx::Vec2> trialPositions_; // that placement's moving corners
    bool ownsPattern_ = true;
    ReunfoldMatch match_; // the re-unfold's new and old faces
    // The document's flap height is in pattern units (model units) while a run lays faces flat;
    // a re-unfold reads the current document's height, which is in millimetres.
    bool flapHeightInPatternUnits_ = false;

    friend void orientPartUpright(CUnfolder& unfolder, TKpart* part);
};

// Join keys of every edge of the model, appended with every edge to `candidates`: -1 never
// joined, 0 nearly flat (or kept joined by the user), 1 folds of 170 degrees and more, else
// 1 + 1 / length.
void makeJoinKeys(CModel* model, std::vector<CEdge*>& candidates);
// The per-step order of the standard method: true when a has the greater key x face count.
bool compareJoinCandidates(const CEdge* a, const CEdge* b);

// Width and height of a face laid flat (model units); (0, 0) below three corners.
qvx::Vec2 faceFlatExtent(std::span<CHalfEdge* const> corners);
// How the faces of `model` fit on the current document's printable page at its model scale.
FaceFitResult measureFaceFitOnPage(CModel* model);

// Turns a part so that its dominant edge direction points down the sheet (+y), unless the turned
// part would no longer fit one page while page borders are avoided.
void orientPartUpright(CUnfolder& unfolder, TKpart* part);
// The order in which part edges found the direction groups of the upright turn.
bool compareOrientationEdges(const CPartEdge* a, const CPartEdge* b);

// The unnormalised normal of a face by Newell's method.
qvx::Vec3 faceNewellNormal(std::span<CHalfEdge* const> corners);

// Position of corner i of a fan around corner 0 from the positions of corners 0 and i - 1 and the
// 3D side lengths; a zero distance between the two reference corners gives a finite fallback.
qvx::Vec2 fanApex(const qvx::Vec2& first, const qvx::Vec2& previous, const qvx::Vec2& firstDirection,
                  double sideFromPrevious, double sideFromFirst);
