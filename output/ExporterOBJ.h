#pragma once

// The model as a Wavefront OBJ file whose texture coordinates address a picture of the pattern
// (texture editing), and the layout of the model's texture after the pattern.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/Geometry.h"

class CHalfEdge;
class CUndoSnapshot;
class GFdoc;

// The square the pattern is mapped into: its top-left corner and side S (the larger of the
// extent's width and height). Refreshes the pattern's extent.
struct TextureLayoutFrame {
    double x = 0.0, y = 0.0, side = 1.0;
    static TextureLayoutFrame of(GFdoc& doc);
    // ((x - left) / S, (y - top) / S) of a corner's pattern point, v growing downwards; (0, 0)
    // for a corner of a face that belongs to no part.
    qvx::Vec2 texturePoint(const CHalfEdge& corner) const;
};

// Gives every face of every object (shown or hidden) material 0 and texture coordinates at its
// corners' places in the pattern, and replaces the materials by one new default material. Returns
// the texture state before (null without a pattern or model), for keepPatternTextureLayout or
// restoreTextureState.
std::unique_ptr<CUndoSnapshot> applyPatternTextureLayout(GFdoc& doc);
// Keeps the applied layout as one undo step (Undo brings `before` back); the 3D undo steps go.
void keepPatternTextureLayout(GFdoc& doc, std::unique_ptr<CUndoSnapshot> before);
// Puts the texture state from before the layout back: the document is as it was.
void restoreTextureState(GFdoc& doc, std::unique_ptr<CUndoSnapshot> before);

class ExporterOBJ {
public:
    ExporterOBJ(std::string path, GFdoc* doc);
    virtual ~ExporterOBJ() = default;

    // 0 when the file was written, 1 when it cannot be written (an existing file then stays).
    int write();
    // 1-based number of the first listed coordinate closer than 1e-5 to uv; appends uv when
    // there is none.
    int texCoordIndex(const qvx::Vec2& uv);
    const std::vector<qvx::Vec2>& texCoords() const { return texCoords_; }

private:
    GFdoc* doc_;
    std::string path_;
    std::vector<qvx::Vec2> texCoords_;
    // Grid cells of 1e-5 holding the numbers of the coordinates in them, in order of listing.
    std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};
