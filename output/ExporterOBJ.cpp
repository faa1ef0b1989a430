/*
 * Uses the flat pattern as a texture layout, both inside the document and in a Wavefront OBJ file.
 * TextureLayoutFrame scales the pattern's extent into the unit square, and both uses take their
 * coordinates from it. In the document, applyPatternTextureLayout() overwrites the faces'
 * materials and coordinates and hands back the earlier state, which the caller passes either to
 * keepPatternTextureLayout() or to restoreTextureState(). The exporter leaves those coordinates
 * alone, merges nearly equal ones and writes vertices, texture coordinates and faces in that
 * order, using the number field of the model's vertices as working space.
 */
#include "output/ExporterOBJ.h"

#include <algorithm>
#include <cmath>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "output/ExportTextFile.h"

namespace {

// Both the merging distance and the grid's cell size. As they are equal, a point close enough to
// merge lies in the same cell or one of its eight neighbours.
constexpr double kSameCoordinate = 1e-5;

// Grid cell of a coordinate; cells far out are clamped (still exact: the distance test decides).
std::int64_t cellOf(double value)
{
    constexpr double kLimit = 1073741824.0; // 2^30 cells each way
    // The clamp comes before the cast, because converting a double beyond the integer's range is
    // undefined. The limit is reached at coordinates of about 10737.
    return static_cast<std::int64_t>(std::clamp(std::floor(value / kSameCoordinate), -kLimit, kLimit));
}

// Adding 2^31 makes a cell number non-negative and keeps it within 32 bits, even for a neighbour
// one step past the clamp, so two different cells cannot share a key.
std::uint64_t cellKey(std::int64_t cx, std::int64_t cy)
{
    return static_cast<std::uint64_t>(cx + (std::int64_t{1} << 31)) << 32 |
           static_cast<std::uint64_t>(cy + (std::int64_t{1} << 31));
}

} // namespace

TextureLayoutFrame TextureLayoutFrame::of(GFdoc& doc)
{
    TextureLayoutFrame frame;
    if (doc.pattern == nullptr)
        return frame;
    doc.pattern->updateExtent(true);
    const PatternExtent& e = doc.pattern->extent;
    frame.x = e.x;
    frame.y = e.y;
    // One scale for both axes keeps the proportions: with an extent of 200 x 100, a corner 100
    // across and 50 down maps to (0.5, 0.25).
    const double side = e.width > e.height ? e.width : e.height;
    frame.side = side > 0.0 ? side : 1.0; // an empty pattern maps onto the origin
    return frame;
}

qvx::Vec2 TextureLayoutFrame::texturePoint(const CHalfEdge& corner) const
{
    const TKpart* part = corner.face != nullptr ? corner.face->part : nullptr;
    if (part == nullptr)
        return {0.0, 0.0};
    return {(part->x + corner.pos2D.x - x) / side, (part->y + corner.pos2D.y - y) / side};
}

// Null means that nothing was changed; both follow-up functions accept it and do nothing.
std::unique_ptr<CUndoSnapshot> applyPatternTextureLayout(GFdoc& doc)
{
    if (doc.pattern == nullptr || doc.model == nullptr)
        return nullptr;
    const TextureLayoutFrame frame = TextureLayoutFrame::of(doc);
    // Has to be taken before the loop overwrites the material numbers and coordinates.
    std::unique_ptr<CUndoSnapshot> before = doc.takeTextureState();
    for (CModelObject* object : doc.model->objects)
        for (CFace* face : object->faces) {
            face->materialIndex = 0;
            for (CHalfEdge* corner : face->corners) {
                const qvx::Vec2 uv = frame.texturePoint(*corner);
                corner->u = uv.x;
                corner->v = uv.y;
            }
        }
    doc.model->materials.push_back(new CMaterial());
    coreUi().refresh(RefreshTarget::MaterialList);
    coreUi().updateAllViews(0);
    return before;
}

void keepPatternTextureLayout(GFdoc& doc, std::unique_ptr<CUndoSnapshot> before)
{
    if (before == nullptr)
        return;
    // The 3D steps hold the old materials' numbers and coordinates: none of them may come back.
    doc.clear3DUndo();
    // The list holds plain pointers that it owns, so the models are deleted before the entries are
    // dropped.
    for (CModel* step : doc.redo3DList)
        delete step;
    doc.redo3DList.clear();
    doc.recordTextureStateStep(std::move(before));
}

// Undoes applyPatternTextureLayout() without leaving an undo step.
void restoreTextureState(GFdoc& doc, std::unique_ptr<CUndoSnapshot> before)
{
    if (before == nullptr)
        return;
    // The layout's material goes with the record.
    doc.exchangeTextureState(*before);
    coreUi().updateAllViews(0);
}

ExporterOBJ::ExporterOBJ(std::string path, GFdoc* doc) : doc_(doc), path_(std::move(path)) {}

// Returns the 1-based number of the earliest listed coordinate within kSameCoordinate, or lists
// this one. Only listed points are compared: after 0, the value 0.000009 merges into it, but
// 0.000018 is too far from 0 and gets a number of its own. A coordinate that is not finite is
// listed anew each time and stays out of the grid.
int ExporterOBJ::texCoordIndex(const qvx::Vec2& uv)
{
    const bool finite = std::isfinite(uv.x) && std::isfinite(uv.y);
    if (finite) {
        const std::int64_t cx = cellOf(uv.x), cy = cellOf(uv.y);
        int first = 0;
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = cells_.find(cellKey(cx + dx, cy + dy));
                if (it == cells_.end())
                    continue;
                for (int number : it->second) {
                    // Numbers within a cell ascend, so once one is not below the best match so
                    // far, the rest of the cell cannot improve it. The result is the same as
                    // searching the whole list from its start.
                    if (first != 0 && number >= first)
                        break;
                    const qvx::Vec2& listed = texCoords_[static_cast<std::size_t>(number - 1)];
                    if (std::hypot(listed.x - uv.x, listed.y - uv.y) < kSameCoordinate) {
                        first = number;
                        break;
                    }
                }
            }
        if (first != 0)
            return first;
    }
    texCoords_.push_back(uv);
    const int number = static_cast<int>(texCoords_.size());
    if (finite)
        cells_[cellKey(cellOf(uv.x), cellOf(uv.y))].push_back(number);
    return number;
}

int ExporterOBJ::write()
{
    if (doc_ == nullptr || doc_->model == nullptr)
        return 1;
    // Clearing both lets the same exporter write again with numbers starting at 1.
    texCoords_.clear();
    cells_.clear();
    const CModel& model = *doc_->model;
    const TextureLayoutFrame frame = doc_->pattern != nullptr ? TextureLayoutFrame::of(*doc_) : TextureLayoutFrame{};

    // Texture coordinates with v growing upwards; corners of hidden objects at (0, 0).
    std::vector<qvx::Vec2> cornerUv;
    // Filled in the order of objects, faces and corners. The face loop at the end walks the same
    // order and picks the entries by position, so the two must stay alike.
    for (const CModelObject* object : model.objects)
        for (const CFace* face : object->faces)
            for (const CHalfEdge* corner : face->corners) {
                if (!object->visible || doc_->pattern == nullptr) {
                    cornerUv.push_back({0.0, 0.0});
                    continue;
                }
                const qvx::Vec2 t = frame.texturePoint(*corner);
                // A corner without a part gets (0, 0) directly; flipping its texture point would
                // give (0, 1).
                cornerUv.push_back(corner->face->part != nullptr ? qvx::Vec2{t.x, 1.0 - t.y} : qvx::Vec2{0.0, 0.0});
            }

    ExportTextFile file(path_);
    if (!file.open())
        return 1;
    file.put("# Generated by Plivota Doderore\n\n");
    // Corners whose vertex is in no object's list write 0 rather than a number left by other work.
    for (const CModelObject* object : model.objects)
        for (const CFace* face : object->faces)
            for (const CHalfEdge* corner : face->corners)
                if (corner->vertex != nullptr)
                    corner->vertex->number = 0;
    int vertexNumber = 0;
    for (CModelObject* object : model.objects)
        for (CVertex* vertex : object->vertices) {
            // Numbers run on across all objects, hidden ones included, as OBJ counts vertices from
            // 1 through the whole file.
            vertex->number = ++vertexNumber;
            file.put("v ");
            // Negating x and z together is a half turn about the y axis, not a mirroring, so the
            // faces keep their winding.
            file.putFixed(-vertex->x);
            file.put(" ");
            file.putFixed(vertex->y);
            file.put(" ");
            file.putFixed(-vertex->z);
            file.put("\n");
        }
    // All corners are numbered before the first vt line, because the list is complete only then.
    std::vector<int> cornerNumbers;
    cornerNumbers.reserve(cornerUv.size());
    for (const qvx::Vec2& uv : cornerUv)
        cornerNumbers.push_back(texCoordIndex(uv));
    for (const qvx::Vec2& uv : texCoords_) {
        file.put("vt ");
        file.putFixed(uv.x);
        file.put(" ");
        file.putFixed(uv.y);
        file.put("\n");
    }
    std::size_t next = 0;
    for (const CModelObject* object : model.objects)
        for (const CFace* face : object->faces) {
            file.put("f");
            for (const CHalfEdge* corner : face->corners) {
                const int vertex = corner->vertex != nullptr ? corner->vertex->number : 0;
                file.print(" %d/%d", {vertex, cornerNumbers[next++]});
            }
            file.put("\n");
        }
    return file.commit() ? 0 : 1;
}
