#pragma once

// What the drag tools of the 3D view keep between a press, the moves and the release: the
// grabbed Move Vertex arrow, the scale drag and the move/rotate drag with the positions saved at
// the press, so that every step starts from them and Esc can put them back exactly.

#include <vector>

#include "core/geometry/Geometry.h"

struct DragToolState {
    // Move Vertex: the grabbed arrow on the screen (pixels) and in the model.
    qvx::Vec2 axisScreen;
    qvx::Vec3 axisModel;

    // Scale: centre and axis of the stretch, distance to the dragged face, the arrow's model
    // length and its screen vector, the current factor.
    qvx::Vec3 scaleCentre, scaleAxis;
    double extent = 0.0;
    double arrowLength = 0.0;
    qvx::Vec2 arrowScreen;
    double factor = 1.0;

    // Move/rotate: the gizmo centre at the press, the arrow of an arrow handle, the pixel size,
    // the current translation and rotation, and the reference of a ring drag.
    qvx::Vec3 dragCentre;
    qvx::Vec3 gizmoAxis;
    double pixelSize = 0.0;
    qvx::Vec3 translation;
    qvx::Vec3 rotationAxis{0.0, 0.0, 1.0};
    double angle = 0.0;
    double startAngle = 0.0;
    bool tangentMode = false;
    qvx::Vec2 tangentScreen; // unit direction
    double tangentLength = 0.0;

    // A drag step ran since the press.
    bool moved = false;
    // Every vertex of every object at the press (object by object, vertex by vertex); with a
    // pattern also every part's box position and every 2D corner (part, face, corner order).
    std::vector<qvx::Vec3> savedPositions;
    std::vector<qvx::Vec2> savedPartPositions;
    std::vector<qvx::Vec2> savedCorners;
};
