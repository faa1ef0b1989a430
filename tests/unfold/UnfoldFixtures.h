#pragma once

// Small procedural models for the unfolder's tests and benchmarks: the shared model fixtures with
// the unfolder's defaults (half-unit cube, named object) and the preparation the Unfold command
// makes before a run.

#include <cmath>
#include <memory>

#include "core/geometry/Geometry.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "tests/support/ModelFixtures.h"

namespace unfoldfix {

// Vertex positions and faces as lists of vertex indices (counter-clockwise seen from the front).
using Mesh = fixtures::MeshData;

// Cube of edge 2 x half centred at the origin, outward normals.
inline Mesh cube(double half = 0.5)
{
    return fixtures::cube(half);
}

// Regular tetrahedron of the given edge length, outward normals.
inline Mesh tetrahedron(double edge = 1.0)
{
    return fixtures::tetrahedron(edge);
}

// Icosphere of radius 1 with 20 x 4^subdivisions faces, outward normals.
using fixtures::icosphere;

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

// An open fan of `count` long thin triangles round the vertex at the origin: `count` + 1 rim
// vertices at distance `radius`, 360 / `count` degrees apart round the Z axis from the X axis, the
// first and the last on top of each other but not joined. The rim vertices are alternately raised
// and lowered so that the faces' corner angles at the centre add up to `angleSumDeg`: 360 gives a
// flat disc, more a corrugated fan whose faces cannot all lie flat in one part.
inline Mesh fan(int count, double angleSumDeg = 360.0, double radius = 1.0)
{
    constexpr double kPi = 3.14159265358979323846;
    const double step = 2.0 * kPi / count;
    const double corner = angleSumDeg * kPi / 180.0 / count;
    const double lift = angleSumDeg > 360.0 ? std::sqrt((std::cos(step) - std::cos(corner)) / (1.0 + std::cos(corner))) : 0.0;
    Mesh m;
    m.positions.push_back({0.0, 0.0, 0.0});
    for (int i = 0; i <= count; ++i)
        m.positions.push_back(qvx::Vec3{std::cos(i * step), std::sin(i * step), i % 2 ? -lift : lift} * radius);
    for (int i = 0; i < count; ++i)
        m.faces.push_back({0, 1 + i, 2 + i});
    return m;
}

// A closed torus of 2 x around x across triangles (tube radius 1 round a circle of radius 3)
// whose surface is rippled along its normals, with a fixed grain of up to grainSize at every
// vertex on top, like a scan: the ripples are small against the tube, so that the fast method
// grows parts of many thousand faces before they overlap, and the grain keeps the edges of
// neighbouring faces apart on the page, so that such a part's outline passes nearly every face.
inline Mesh bumpyTorus(int around, int across, double grainSize = 0.0)
{
    constexpr double kPi = 3.14159265358979323846;
    Mesh m;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            const double u = 2.0 * kPi * i / around;
            const double v = 2.0 * kPi * j / across;
            // A fixed scatter of -1 .. 1 per vertex, from its indices.
            const unsigned hash = (static_cast<unsigned>(i) * 2654435761u) ^ (static_cast<unsigned>(j) * 40503u + 0x9e3779b9u);
            const double grain = static_cast<double>((hash * 2246822519u) >> 16 & 0xFFFFu) / 32767.5 - 1.0;
            const double bump = 0.04 * std::sin(23.0 * u) * std::sin(7.0 * v) + grainSize * grain;
            const qvx::Vec3 normal{std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v)};
            const qvx::Vec3 centre{3.0 * std::cos(u), 3.0 * std::sin(u), 0.0};
            m.positions.push_back(centre + normal * (1.0 + bump));
        }
    auto at = [around, across](int i, int j) { return (i % around) * across + j % across; };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return m;
}

// Appends a named object built from the mesh: vertices, faces with their corner rings and planes,
// vertex adjacency, partner links and edges with their fold data.
inline CModelObject* addObject(CModel& model, const Mesh& mesh, const char* name = "Object")
{
    return fixtures::addObject(model, mesh, true, name);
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
