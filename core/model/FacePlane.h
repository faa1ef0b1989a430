#pragma once

// Area and plane of a face in one step, for the passes that need both.

class CFace;

// polygonArea of the face's corners, followed by CFace::computePlane when the area is at least
// minArea (a triangle's area is worked out once for both). Returns the area.
double computeAreaAndPlane(CFace& face, double minArea);
