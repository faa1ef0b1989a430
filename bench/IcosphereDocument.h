/*
 * Builds a complete document on construction and makes it the global current one for the object's
 * lifetime. Edge kinds and texture coordinates are set on the model before the unfolding runs on
 * it. The destructor puts back the document that was current before, so nested objects must end in
 * reverse order.
 */
#pragma once

// The current document for benchmarks: an icosphere of radius 1 unfolded at a model scale,
// optionally with every edge cut (one part per face) and with a 512 x 512 texture mapped around
// the sphere.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/document/Document.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

struct IcosphereDocument {
    IcosphereDocument(int subdivisions, bool cutEverything, bool textured, double modelScale)
    {
        resetOptionsToDefaults();
        // Set after the reset, so that the defaults cannot replace it.
        iUnfoldMethod = 1;
        previous = g_pGFdoc;
        doc = new GFdoc();
        g_pGFdoc = doc;
        doc->modelScale = modelScale;
        doc->model = unfoldfix::buildModel(unfoldfix::icosphere(subdivisions)).release();
        doc->model->document = doc;
        for (CModelObject* o : doc->model->objects) {
            for (CEdge* e : o->edges)
                if (cutEverything)
                    e->kind = 1;
            for (CFace* f : o->faces) {
                f->materialIndex = textured ? 0 : -1;
                for (CHalfEdge* h : f->corners) {
                    // u runs from 0 to 1 around the y axis, with 0.5 at x = 1, z = 0; v is 0 at y
                    // = 1 and 1 at y = -1.
                    h->u = 0.5 + std::atan2(h->vertex->z, h->vertex->x) / 6.283185307179586;
                    // Rounding can put y just past 1, where asin gives NaN; hence the clamp.
                    h->v = 0.5 - std::asin(std::clamp(h->vertex->y, -1.0, 1.0)) / 3.141592653589793;
                }
            }
        }
        if (textured) {
            auto* material = new CMaterial();
            auto image = std::make_unique<CRGBImage>(512, 512);
            // The fixed pattern gives the same bytes in every run: 0, 31, 62 and so on, with 279
            // wrapping to 28.
            for (std::size_t i = 0; i < image->pixels.size(); ++i)
                image->pixels[i] = static_cast<std::uint8_t>(i * 31 % 251);
            material->textureImage = std::move(image);
            doc->model->materials.push_back(material);
        }
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(true);
    }
    ~IcosphereDocument()
    {
        g_pGFdoc = previous;
        delete doc;
    }
    // A copy would delete the same document twice.
    IcosphereDocument(const IcosphereDocument&) = delete;
    IcosphereDocument& operator=(const IcosphereDocument&) = delete;

    GFdoc* doc = nullptr;
    GFdoc* previous = nullptr;
};
