// The last step of every import: the model cleaned and its edges linked.
#pragma once

class GFdoc;

// Cleans a freshly imported model: welds (option), drops degenerate corners, faces, unused
// vertices and empty objects (a face of no area gives its corners to the faces across it), links
// the partners and builds the edges; reports string 170, and warns with 171 above 500 faces.
void normalizeImportedModel(GFdoc& doc, bool warnLargeModel);
