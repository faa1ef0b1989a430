#pragma once

// Small patterns for the pattern, flap, document and selection tests: parts laid flat from model
// faces, and a document installed as the current one.

#include <memory>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "tests/support/ModelFixtures.h"

namespace patternfix {

// Installs a fresh document as g_pGFdoc for the lifetime of the object (the previous one is
// restored afterwards). The document owns the model and pattern put into it.
class CurrentDocument {
public:
    CurrentDocument();
    ~CurrentDocument();
    CurrentDocument(const CurrentDocument&) = delete;
    CurrentDocument& operator=(const CurrentDocument&) = delete;
    GFdoc& operator*() { return *doc_; }
    GFdoc* operator->() { return doc_; }
    GFdoc* get() { return doc_; }

private:
    GFdoc* doc_;
    GFdoc* previous_;
};

// Lays the faces flat as one part of `pattern`: a breadth-first tree over partner links between
// the given faces (from faces[0]) gives the folds, every other side is an outline edge. The
// part-edge records follow the faces and corners in order (one per fold). The part's bounds
// are updated. Returns the part (owned by the pattern).
TKpart* layOutPart(CPattern& pattern, const std::vector<CFace*>& faces);

// Every face of every object of the model.
std::vector<CFace*> allFaces(const CModel& model);

// A square part of side `side` at page position (x, y) made of one face with its own four
// vertices (appended to `object`), corners ordered so that flaps lie outside the square.
// Corner 0 is the top-left corner; edges: 0 left, 1 bottom, 2 right, 3 top. Every edge is an
// outline edge of line kind 0 without a flap.
TKpart* squarePart(CPattern& pattern, CModelObject& object, double x, double y, double side);

// Gives the edge `index` of a square part a flap of the given height (kind 4) and updates the
// part's bounds (which computes the flap outline).
void giveFlap(TKpart& part, int index, double height);

} // namespace patternfix
