#pragma once

// The model's orientation frame and whole-model transforms: the rotation held in the
// orientation matrix, the size along the model's own axes, scaling about the centre, turning
// about a coordinate axis and the refresh of everything derived from vertex positions.

#include "core/geometry/Geometry.h"

class CModel;

// The inverse of the rotation contained in the orientation matrix: the transpose of the
// orthonormalised frame of its columns (identity when the columns are degenerate).
qvx::Mat3 getInverseRotation(const CModel& model);
// Extent of every vertex (hidden objects included) along each of the model's three axes,
// measured from the centre; 0 on an axis without vertices.
void getOrientedSize(const CModel& model, double& x, double& y, double& z);
// orientation := m · orientation.
void premultiplyOrientation(CModel& model, const qvx::Mat3& m);
// Scales every vertex about the centre by sx, sy, sz along the model's own axes, refreshes the
// derived geometry and mirror links and records the scaling in the orientation.
void scaleAboutCentre(CModel& model, double sx, double sy, double sz);
// Face planes, edge fold data, bounding box and default flap side angles, in that order. Call
// after every change of vertex positions.
void updateGeometry(CModel& model);
// Turns every vertex about the centre around X (axis 1), Y (2) or Z (3) by the angle with
// cosine c and sine s, then recomputes the face planes (also for any other axis value).
void rotateAboutAxis(CModel& model, int axis, double c, double s);
// Fits a loaded reference figure: turned from Z-up to Y-up first when asked ((x, y, z) becomes
// (x, z, -y)), scaled to `heightMM` tall (when that and its height are positive, else not
// scaled), stood on y = 0 and centred on X and Z; then face planes and bounding box.
void fitAsReferenceModel(CModel& model, double heightMM, bool rotateZupToYup);

// Products of 3 x 3 matrices.
qvx::Mat3 multiply(const qvx::Mat3& a, const qvx::Mat3& b);
qvx::Mat3 transpose(const qvx::Mat3& a);
