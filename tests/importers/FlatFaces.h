// How the faces a reader makes lie flat: each face is drawn, painted and unfolded from its
// corners in turn, so a face whose corners do not go round its own outline (a concave face
// taken as a fan from its first corner) shows and unfolds as a different shape.
#pragma once

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "importers/ImportFormats.h"
#include "unfold/Unfolder.h"

namespace flatfaces {

struct Cover {
    double area = 0;    // the faces' areas in space (of their own outlines)
    double fanArea = 0; // what the triangles of a fan from each face's first corner cover
    double volume = 0;  // the volume the faces enclose (outward faces counted positive)
    std::size_t faces = 0;
};

inline double lengthOf(const qvx::Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The object's faces added to `out`.
inline void addCover(const CModelObject& object, Cover& out)
{
    for (const CFace* face : object.faces) {
        const std::size_t n = face->corners.size();
        qvx::Vec3 normal{0, 0, 0};
        const qvx::Vec3 first = face->corners[0]->vertex->pos();
        for (std::size_t i = 0; i < n; ++i) {
            const qvx::Vec3 a = face->corners[i]->vertex->pos(), b = face->corners[(i + 1) % n]->vertex->pos();
            const qvx::Vec3 ab = qvx::cross(a, b);
            normal = normal + ab;
            out.volume += qvx::dot(first, ab) / 6;
            if (i > 0 && i + 1 < n)
                out.fanArea += lengthOf(qvx::cross(a - first, b - first)) / 2;
        }
        out.area += lengthOf(normal) / 2;
        ++out.faces;
    }
}

inline Cover cover(const CModel& model)
{
    Cover out;
    for (const CModelObject* object : model.objects)
        addCover(*object, out);
    return out;
}

// Imports the file as File > Open does, unfolds it at a model scale of 1 and gives the area of
// the faces as they were laid flat in the parts (each face's outline through its corners), and
// (where asked) how many parts there are.
inline double unfoldedArea(const std::filesystem::path& file, Cover* inSpace = nullptr, std::size_t* parts = nullptr)
{
    GFdoc* previous = g_pGFdoc;
    auto doc = std::make_unique<GFdoc>();
    g_pGFdoc = doc.get();
    double area = -1;
    if (importModelFile(file, doc.get(), false) == 0) {
        if (inSpace)
            *inSpace = cover(*doc->model);
        doc->modelScale = 1.0;
        doc->model->computeBoundingBox();
        doc->model->linkMirrorEdges();
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        if (doc->pattern) {
            if (parts)
                *parts = doc->pattern->parts.size();
            area = 0;
            for (const TKpart* part : doc->pattern->parts)
                for (const CFace* face : part->faces) {
                    double twice = 0;
                    const std::size_t n = face->corners.size();
                    for (std::size_t i = 0; i < n; ++i) {
                        const qvx::Vec2 a = face->corners[i]->pos2D, b = face->corners[(i + 1) % n]->pos2D;
                        twice += a.x * b.y - a.y * b.x;
                    }
                    area += std::fabs(twice) / 2;
                }
        }
    }
    g_pGFdoc = previous;
    return area;
}

} // namespace flatfaces
