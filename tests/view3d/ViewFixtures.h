#pragma once

// A current document holding a model built from a procedural mesh, for the 3D view tests.

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "tests/support/ModelFixtures.h"

class CPattern;

class ViewDocument {
public:
    // Installs a fresh document as g_pGFdoc (the previous one comes back afterwards); with a
    // mesh, the document gets a model of it with box, shading and display positions computed.
    explicit ViewDocument(const fixtures::MeshData* mesh = nullptr);
    ~ViewDocument();
    ViewDocument(const ViewDocument&) = delete;
    ViewDocument& operator=(const ViewDocument&) = delete;

    GFdoc* operator->() { return doc_; }
    GFdoc* get() { return doc_; }
    CModel* model() { return doc_->model; }

private:
    GFdoc* doc_;
    GFdoc* previous_;
};

// A new material with a 4 x 4 texture of grey 200 (the caller owns it, as the model's list does).
CMaterial* greyTexturedMaterial();

// Gives the document a pattern with every face of the first object as its own part (parts not
// laid out) and shows the parts at the model positions (gap index 0).
CPattern* partPerFace(GFdoc* doc);
