#pragma once

// The records of a mesh that a reader knows by its counts: vertices by number, faces as runs of
// corners, each corner on a vertex number. The readers of indexed formats (glTF, COLLADA,
// LightWave, 3D Studio, Wavefront OBJ) hand their shared vertices and faces over in one go instead of appending
// record by record: the memory of all records is taken on the calling thread, a task's worth at
// a time, while other threads construct the records whose memory is taken (constructing touches
// the fresh pages, the costliest part of making a large model). The records, their order and
// their fields are those that appending one by one in face order makes.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/model/Model.h"
#include "importers/records/RecordSlots.h"
#include "importers/run/ParallelWork.h"

namespace meshrecords {

// Meshes with fewer faces than this are made on the calling thread.
inline constexpr std::size_t kMinParallelFaces = 16384;
// Vertices or faces whose records one task makes.
inline constexpr std::size_t kRecordsPerTask = 4096;

} // namespace meshrecords

// The face part of a mesh without faces (vertices only), for appendMeshRecords.
struct NoFaces {
    std::size_t faceCount() const { return 0; }
    std::size_t firstCorner(std::size_t) const { return 0; }
    std::size_t cornerVertex(std::size_t) const { return 0; }
    void finishFace(CFace&, std::size_t) const {}
    void finishCorner(CHalfEdge&, std::size_t) const {}
};

// How appendMeshRecords splits its work (0 = chosen from the mesh and the machine): the threads,
// and the vertices or faces whose records one task makes (a size given splits small meshes too).
// The records made do not depend on it.
struct MeshRecordsSplit {
    unsigned threads = 0;
    std::size_t recordsPerTask = 0;
};

// Appends the vertices and faces of a mesh to the object, after those it holds. `Mesh` gives:
//   std::size_t vertexCount() const;              new vertices, numbered after the object's own
//   qvx::Vec3 position(std::size_t v) const;      of new vertex v (0-based among the new ones)
//   std::size_t faceCount() const;
//   std::size_t firstCorner(std::size_t f) const; corners of face f: firstCorner(f) up to
//                                                 firstCorner(f + 1) (f + 1 may be faceCount())
//   std::size_t cornerVertex(std::size_t c) const; the vertex of corner c, numbered in the
//                                                 object's list once the new ones are appended
//   void finishFace(CFace& face, std::size_t f) const;       material and the like
//   void finishCorner(CHalfEdge& corner, std::size_t c) const; texture coordinates and the like
// Every corner's vertex must exist. May be called from any of the mesh's functions on several
// threads at once. Throws std::bad_alloc (nothing appended, nothing left) when memory or the
// import's budget runs out.
template <typename Mesh>
void appendMeshRecords(CModelObject& object, const Mesh& mesh, MeshRecordsSplit split = {})
{
    const std::size_t vertexCount = mesh.vertexCount();
    const std::size_t faceCount = mesh.faceCount();
    if (vertexCount == 0 && faceCount == 0)
        return;
    const std::size_t cornerBase = faceCount == 0 ? 0 : mesh.firstCorner(0);
    const std::size_t cornerCount = faceCount == 0 ? 0 : mesh.firstCorner(faceCount) - cornerBase;
    const std::size_t oldVertices = object.vertices.size();
    ObjectRecords records;
    records.vertices.reserve(vertexCount);
    records.faces.reserve(faceCount);
    records.corners.reserve(cornerCount);

    const bool small = split.recordsPerTask == 0 && faceCount < meshrecords::kMinParallelFaces &&
                       vertexCount < meshrecords::kMinParallelFaces;
    const unsigned threads = small ? 1u : (split.threads > 0 ? split.threads : readerThreads());
    const std::size_t perTask = split.recordsPerTask > 0 ? split.recordsPerTask : meshrecords::kRecordsPerTask;
    const double flapHeight = defaultFlapHeight();
    const std::size_t vertexTasks = (vertexCount + perTask - 1) / perTask;
    const std::size_t faceTasks = (faceCount + perTask - 1) / perTask;
    auto vertexOf = [&](std::size_t c) -> CVertex* {
        const std::size_t v = mesh.cornerVertex(c);
        return v < oldVertices ? object.vertices[v] : records.vertices[v - oldVertices];
    };

    // Memory first, the vertices' then the faces' with their corners', a task's worth at a time;
    // tasks 0 .. vertexTasks - 1 make vertices, the others faces and corners (a corner only
    // points at its vertex, which may still be unmade).
    TakenCount verticesTaken;
    TakenCount facesTaken;
    bool outOfMemory = false;
    const std::function<void()> takeMemory = [&] {
        try {
            for (std::size_t i = 0; i < vertexCount; i += perTask) {
                const std::size_t end = std::min(vertexCount, i + perTask);
                records.vertices.take(end - i);
                verticesTaken.reached(end);
            }
            std::size_t cornersTaken = 0;
            for (std::size_t i = 0; i < faceCount; i += perTask) {
                const std::size_t end = std::min(faceCount, i + perTask);
                const std::size_t cornerEnd = mesh.firstCorner(end) - cornerBase;
                records.faces.take(end - i);
                records.corners.take(cornerEnd - cornersTaken);
                cornersTaken = cornerEnd;
                facesTaken.reached(end);
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        verticesTaken.ended();
        facesTaken.ended();
    };
    std::vector<char> made(vertexTasks + faceTasks, 0);
    runTasksBeside(vertexTasks + faceTasks, threads, takeMemory, [&](std::size_t task) {
        if (task < vertexTasks) {
            const std::size_t end = std::min(vertexCount, (task + 1) * perTask);
            if (!verticesTaken.waitFor(end))
                return;
            for (std::size_t i = task * perTask; i < end; ++i) {
                const qvx::Vec3 p = mesh.position(i);
                records.vertices.make(i, p.x, p.y, p.z);
            }
            made[task] = 1;
            return;
        }
        const std::size_t begin = (task - vertexTasks) * perTask;
        const std::size_t end = std::min(faceCount, begin + perTask);
        if (!facesTaken.waitFor(end) || !verticesTaken.waitFor(vertexCount))
            return;
        // Every record is constructed first (nothing there can fail); the corner lists, which
        // can run out of memory, are filled after.
        for (std::size_t i = begin; i < end; ++i) {
            CFace* face = records.faces.make(i, &object);
            mesh.finishFace(*face, i);
            for (std::size_t c = mesh.firstCorner(i), last = mesh.firstCorner(i + 1); c < last; ++c) {
                CHalfEdge* corner = records.corners.make(c - cornerBase, vertexOf(c), face, flapHeight);
                mesh.finishCorner(*corner, c);
            }
        }
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t first = mesh.firstCorner(i);
            records.listCorners(i, first - cornerBase, mesh.firstCorner(i + 1) - first);
        }
        made[task] = 1;
    });
    if (outOfMemory) {
        // The records made are taken apart again and every slot is given back as raw memory.
        for (std::size_t task = 0; task < vertexTasks + faceTasks; ++task) {
            if (!made[task])
                continue;
            if (task < vertexTasks) {
                for (std::size_t i = task * perTask; i < std::min(vertexCount, (task + 1) * perTask); ++i)
                    records.vertices.unmake(i);
                continue;
            }
            const std::size_t begin = (task - vertexTasks) * perTask;
            for (std::size_t i = begin; i < std::min(faceCount, begin + perTask); ++i) {
                records.faces.unmake(i);
                for (std::size_t c = mesh.firstCorner(i), last = mesh.firstCorner(i + 1); c < last; ++c)
                    records.corners.unmake(c - cornerBase);
            }
        }
        throw std::bad_alloc();
    }
    records.handOver(object);
}
