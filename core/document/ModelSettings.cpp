// Model passes that read the application options and the owning document.

#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

// Supplies the application option as the limit to the overload that takes it as an argument.
double getFlapBaseAngle(const CHalfEdge& corner, bool atEnd)
{
    return getFlapBaseAngle(corner, atEnd, static_cast<double>(iMaxFlapBaseAngle));
}

void initFlapAngles(CModel& model)
{
    initFlapAngles(model, static_cast<double>(iMaxFlapBaseAngle));
}

// The faces are grouped by part only when the option is 5 or more and the document has a pattern;
// otherwise null is passed. The lists are local copies in the pattern's part order, valid only
// during the call.
void CModel::updateDisplayPositions()
{
    const CPattern* pattern = document != nullptr ? document->pattern : nullptr;
    if (pattern == nullptr || iPartsSeparateIndex < 5) {
        updateDisplayPositions(iPartsSeparateIndex, nullptr);
        return;
    }
    std::vector<std::vector<CFace*>> partFaces;
    partFaces.reserve(pattern->parts.size());
    for (const TKpart* part : pattern->parts)
        partFaces.push_back(part->faces);
    updateDisplayPositions(iPartsSeparateIndex, &partFaces);
}
