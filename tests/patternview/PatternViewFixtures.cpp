#include "tests/patternview/PatternViewFixtures.h"

#include "core/Options.h"
#include "core/ShellState.h"
#include "unfold/Unfolder.h"

namespace pvfix {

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
    g_pGFdoc = previous_;
    delete doc_;
    resetOptionsToDefaults();
}

} // namespace pvfix
