/*
 * Builds one face at a time, checking all its vertices before anything is appended, so a refused
 * face leaves the object unchanged.
 */
#include "importers/records/ImportedFaces.h"

#include <cmath>

#include "core/model/Model.h"
#include "importers/records/AppendRecord.h"

bool hasFinitePosition(const CVertex& vertex)
{
    return std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z);
}

CFace* appendFaceOnVertices(CModelObject& object, CVertex* const* vertices, std::size_t count, int materialIndex)
{
    // With a count of 0 this loop refuses nothing, and a face without corners is appended.
    for (std::size_t i = 0; i < count; ++i)
        if (!hasFinitePosition(*vertices[i]))
            return nullptr;
    CFace* face = appendNew(object.faces, &object);
    face->materialIndex = materialIndex;
    face->corners.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        appendNew(face->corners, vertices[i], face);
    return face;
}
