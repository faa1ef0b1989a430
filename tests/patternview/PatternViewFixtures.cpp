/*
 * Puts the global options, the current document and the view into a known state for tests, using
 * small meshes. UnfoldedDocument runs the real unfolder and holds g_pGFdoc until it ends, whereas
 * layOutNeighbourParts fills a document the caller already has and places two faces by hand.
 * showInToolView comes after the parts are in place, because it works out extent and pages from
 * them.
 */
#include "tests/patternview/PatternViewFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "core/document/ShellState.h"
#include "core/settings/Options.h"
#include "tests/support/PatternFixtures.h"
#include "unfold/Unfolder.h"

namespace pvfix {

void moveMouse(QWidget& widget, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent runs the handler before it returns, so a test can check the result on the next
    // line.
    QApplication::sendEvent(&widget, &move);
}

TKstring* addText(CPattern& pattern, double x, double y, double width, double height, const std::string& line)
{
    auto* text = new TKstring;
    text->x = x;
    text->y = y;
    text->width = width;
    text->height = height;
    text->lines = {line};
    pattern.texts.push_back(text);
    return text;
}

void resetViewGlobals()
{
    resetOptionsToDefaults();
    g_showGuide = false;
    g_checkOverlaps = false;
    viewerMode = false;
    g_editMode = 1;
}

UnfoldedDocument::UnfoldedDocument(const fixtures::MeshData& mesh, double modelScale)
{
    resetOptionsToDefaults();
    doc_ = new GFdoc();
    doc_->modelScale = modelScale;
    previous_ = g_pGFdoc;
    g_pGFdoc = doc_;
    doc_->model = fixtures::buildModel(mesh).release();
    doc_->model->document = doc_;
    CModel& model = *doc_->model;
    model.linkMirrorEdges();
    initFlapAngles(model, iMaxFlapBaseAngle);
    updateAllEdges(model);
    CUnfolder unfolder;
    doc_->pattern = unfolder.unfold(doc_->model);
}

UnfoldedDocument::~UnfoldedDocument()
{
    // The global goes back first, so it never points at a deleted document; nested objects must
    // therefore end in reverse order.
    g_pGFdoc = previous_;
    delete doc_;
    resetOptionsToDefaults();
}

NeighbourParts layOutNeighbourParts(GFdoc& doc)
{
    doc.model = fixtures::buildModel(fixtures::cube(20.0)).release();
    doc.pattern = new CPattern;
    const std::vector<CFace*> faces = patternfix::allFaces(*doc.model);
    NeighbourParts parts;
    parts.shared = faces[0]->corners[0];
    parts.a = patternfix::layOutPart(*doc.pattern, {faces[0]});
    parts.b = patternfix::layOutPart(*doc.pattern, {parts.shared->partner->face});
    // move() takes an offset, so a box at x = 5 is shifted by 15 to reach 20.
    parts.a->move(20 - parts.a->x, 20 - parts.a->y);
    parts.b->move(100 - parts.b->x, 20 - parts.b->y);
    return parts;
}

void showInToolView(GFdoc& doc, PatternViewState& view, int tool)
{
    doc.pattern->updateExtent(true);
    doc.updatePageCount(false);
    view.setClientSize(800, 600);
    view.zoom = 2.0;
    g_editMode = tool;
    view.setEditMode(tool);
}

} // namespace pvfix
