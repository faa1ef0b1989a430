/*
 * Test documents are assembled by hand here: a ViewDocument puts its own document into g_pGFdoc
 * for its lifetime, and partPerFace then works on the model it built.
 */
#include "tests/view3d/ViewFixtures.h"

#include <memory>

#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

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
    doc_->markClean(); // the document as opened
}

ViewDocument::~ViewDocument()
{
    // Restored before the delete so the global never points at a freed document; nested instances
    // must end in reverse order.
    g_pGFdoc = previous_;
    delete doc_;
}

CPattern* partPerFace(GFdoc* doc)
{
    auto* pattern = new CPattern;
    doc->pattern = pattern;
    // Needs a model with at least one object.
    for (CFace* face : doc->model->objects[0]->faces) {
        auto* part = new TKpart(pattern, doc->model->objects[0]);
        part->faces.push_back(face);
        face->part = part;
        pattern->parts.push_back(part);
    }
    iPartsSeparateIndex = 0;
    // Computed again because the constructor's positions predate the parts.
    doc->model->updateDisplayPositions();
    return pattern;
}

CMaterial* greyTexturedMaterial()
{
    auto* material = new CMaterial;
    auto image = std::make_unique<CRGBImage>();
    image->width = 4;
    image->height = 4;
    // 48 bytes, three equal channels per pixel, hence grey.
    image->pixels.assign(4 * 4 * 3, 200);
    material->setTextureImage(std::move(image));
    return material;
}
