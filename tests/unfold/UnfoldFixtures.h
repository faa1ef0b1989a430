#pragma once

// Small procedural models for the unfolder's tests and benchmarks, built through the model's own
// linking passes (header only, so that every program of the folder may include it).

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/Geometry.h"
#include "core/Model.h"
#include "core/Options.h"

namespace unfoldfix {

// Vertex positions and faces as lists of vertex indices (counter-clockwise seen from the front).
struct Mesh {
    std::vector<qvx::Vec3> positions;
    std::vector<std::vector<int>> faces;
};

inline qvx::Vec3 faceNormal(const Mesh& m, const std::vector<int>& f)
{
    const qvx::Vec3 a = m.positions[static_cast<std::size_t>(f[0])];
    const qvx::Vec3 b = m.positions[static_cast<std::size_t>(f[1])];
    const qvx::Vec3 c = m.positions[static_cast<std::size_t>(f[2])];
    return qvx::cross(b - a, c - b);
}

// Turns every face of a mesh that is convex around the origin so that its normal points outward.
inline void orientOutward(Mesh& m)
{
    for (auto& f : m.faces) {
        qvx::Vec3 centroid;
        for (int i : f)
            centroid += m.positions[static_cast<std::size_t>(i)];
        if (qvx::dot(faceNormal(m, f), centroid) < 0.0)
            std::reverse(f.begin(), f.end());
    }
}

// Cube of edge 2 x half centred at the origin, outward normals.
inline Mesh cube(double half = 0.5)
{
    Mesh m;
    for (int i = 0; i < 8; ++i)
        m.positions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    m.faces = {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
    return m;
}

// Regular tetrahedron of the given edge length, outward normals.
inline Mesh tetrahedron(double edge = 1.0)
{
    Mesh m;
    const double s = edge / (2.0 * std::sqrt(2.0));
    m.positions = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
    m.faces = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    orientOutward(m);
    return m;
}

// Icosphere of radius 1 with 20 x 4^subdivisions faces, outward normals.
inline Mesh icosphere(int subdivisions)
{
    Mesh m;
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double raw[12][3] = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& p : raw) {
        qvx::Vec3 v(p[0], p[1], p[2]);
        v.normalize();
        m.positions.push_back(v);
    }
    m.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> mid;
        auto midpointOf = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            qvx::Vec3 v = (m.positions[static_cast<std::size_t>(a)] + m.positions[static_cast<std::size_t>(b)]) / 2.0;
            v.normalize();
            m.positions.push_back(v);
            const int index = static_cast<int>(m.positions.size()) - 1;
            mid.emplace(key, index);
            return index;
        };
        std::vector<std::vector<int>> next;
        next.reserve(m.faces.size() * 4);
        for (const auto& f : m.faces) {
            const int a = midpointOf(f[0], f[1]), b = midpointOf(f[1], f[2]), c = midpointOf(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        m.faces = std::move(next);
    }
    orientOutward(m);
    return m;
}

// A gently waved open sheet of columns x rows quads (z = amplitude sin x cos y).
inline Mesh wavySheet(int columns, int rows, double amplitude = 0.15)
{
    Mesh m;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            m.positions.push_back({double(c), double(r), amplitude * std::sin(0.7 * c) * std::cos(0.9 * r)});
    const int stride = columns + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int a = r * stride + c;
            m.faces.push_back({a, a + 1, a + 1 + stride, a + stride});
        }
    return m;
}

// Appends an object built from the mesh: vertices, faces with their corner rings and planes,
// vertex adjacency, partner links and edges with their fold data.
inline CModelObject* addObject(CModel& model, const Mesh& mesh, const char* name = "Object")
{
    auto* object = new CModelObject(&model);
    object->name = name;
    model.objects.push_back(object);
    for (const qvx::Vec3& p : mesh.positions)
        object->vertices.push_back(new CVertex(p.x, p.y, p.z));
    for (const auto& indices : mesh.faces) {
        auto* face = new CFace(object);
        for (int i : indices)
            face->corners.push_back(new CHalfEdge(object->vertices[static_cast<std::size_t>(i)], face));
        face->linkCorners();
        face->computePlane();
        object->faces.push_back(face);
    }
    object->rebuildAdjacency();
    linkHalfEdgesByVertices(*object);
    for (CEdge* e : object->edges)
        e->update();
    return object;
}

// The preparation the Unfold command makes before a run: box, mirror links, flap angles, edges.
inline void prepareForUnfold(CModel& model)
{
    model.computeBoundingBox();
    model.linkMirrorEdges();
    initFlapAngles(model, iMaxFlapBaseAngle);
    updateAllEdges(model);
}

// A model of one object from the mesh, prepared for unfolding.
inline std::unique_ptr<CModel> buildModel(const Mesh& mesh, const char* name = "Object")
{
    auto model = std::make_unique<CModel>();
    addObject(*model, mesh, name);
    prepareForUnfold(*model);
    return model;
}

} // namespace unfoldfix
