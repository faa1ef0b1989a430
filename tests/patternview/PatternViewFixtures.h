#pragma once

// Documents for the pattern renderer and view tests: the unit cube unfolded at model scale 30
// with the default options, installed as the current document.

#include <memory>
#include <string>

#include <QPoint>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "patternview/PatternViewState.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"

class QWidget;

namespace pvfix {

// A mouse move without buttons, delivered to the widget as the window system would (also to a
// widget that is not shown).
void moveMouse(QWidget& widget, const QPoint& at);

// A text element of one line with the given box, appended to the pattern's texts.
TKstring* addText(CPattern& pattern, double x, double y, double width, double height, const std::string& line = "note");

// Options at their defaults, guides, overlap checks and viewer mode off, tool 1.
void resetViewGlobals();

// A current document (g_pGFdoc) for the object's lifetime, options at their defaults.
class UnfoldedDocument {
public:
    // Unfolds `mesh` (the unit cube by default) at model scale 30.
    explicit UnfoldedDocument(const fixtures::MeshData& mesh = fixtures::cube(0.5), double modelScale = 30.0);
    ~UnfoldedDocument();
    UnfoldedDocument(const UnfoldedDocument&) = delete;
    UnfoldedDocument& operator=(const UnfoldedDocument&) = delete;

    GFdoc* operator->() { return doc_; }
    GFdoc& operator*() { return *doc_; }
    CPattern& pattern() { return *doc_->pattern; }

private:
    RecordingCoreUi ui_;
    GFdoc* doc_ = nullptr;
    GFdoc* previous_ = nullptr;
};

// Two square parts of 40 mm laid out one face each from neighbouring faces of the cube model
// that the document gets (one cut edge joins them), their boxes at (20, 20) and (100, 20), in a
// new pattern of the document.
struct NeighbourParts {
    TKpart* a = nullptr;
    TKpart* b = nullptr;
    CHalfEdge* shared = nullptr; // a's side of the cut edge between them
};
NeighbourParts layOutNeighbourParts(GFdoc& doc);
// Brings the document's extent and pages up to date and shows it in an 800 x 600 view at zoom 2
// with the 2D tool `tool`.
void showInToolView(GFdoc& doc, PatternViewState& view, int tool);

} // namespace pvfix
