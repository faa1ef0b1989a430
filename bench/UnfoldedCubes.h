#pragma once

// A pattern of many separate cubes for the output benchmarks.

#include <clocale>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"

// `count` cubes of edge `edge`, `columns` to a row `pitch` apart, unfolded into `doc` with the
// default options (the C locale for numbers).
inline void unfoldCubes(GFdoc& doc, int count, double edge, int columns, double pitch)
{
    std::setlocale(LC_ALL, "C");
    resetOptionsToDefaults();
    doc.modelScale = 1.0;
    doc.model = new CModel(&doc);
    for (int i = 0; i < count; ++i)
        fixtures::addObject(*doc.model,
                            fixtures::cube(edge, {double(i % columns) * pitch, double(i / columns) * pitch, 0.0}));
    doc.model->computeBoundingBox();
    doc.model->linkMirrorEdges();
    initFlapAngles(*doc.model, iMaxFlapBaseAngle);
    updateAllEdges(*doc.model);
    CUnfolder unfolder;
    doc.pattern = unfolder.unfold(doc.model);
}
