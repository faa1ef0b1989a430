#include "tests/view3d/ViewFixtures.h"

ViewDocument::ViewDocument(const fixtures::MeshData* mesh) : doc_(new GFdoc), previous_(g_pGFdoc)
{
    g_pGFdoc = doc_;
    if (mesh == nullptr)
        return;
    CModel* model = fixtures::buildModel(*mesh).release();
    model->document = doc_;
    doc_->model = model;
    model->computeBoundingBox();
    model->rebuildVertexAdjacency();
    model->computeVertexShading();
    model->updateDisplayPositions();
}

ViewDocument::~ViewDocument()
{
    g_pGFdoc = previous_;
    delete doc_;
}
