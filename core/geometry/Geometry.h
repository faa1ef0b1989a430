#pragma once

// Small value types and 2D geometry helpers shared by the model, the unfolder, the pattern
// code, picking and the exporters. Everything is double precision and allocation-free.

#include <cfloat>
#include <cmath>

namespace qvx {

// ---------------------------------------------------------------------------------------------
// 2D vector

struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2() = default;
    constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}

    constexpr void set(double x_, double y_) { x = x_; y = y_; }

    constexpr Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(double s) { x *= s; y *= s; return *this; }
    constexpr Vec2& operator/=(double s) { x /= s; y /= s; return *this; }

    constexpr double squaredLength() const { return x * x + y * y; }
    double length() const { return std::sqrt(squaredLength()); }
    // Scales to unit length and returns the former length. A zero vector stays zero.
    double normalize()
    {
        const double len = length();
        if (len > 0.0) {
            x /= len;
            y /= len;
        }
        return len;
    }
};

constexpr Vec2 operator+(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator-(const Vec2& a) { return {-a.x, -a.y}; }
constexpr Vec2 operator*(const Vec2& a, double s) { return {a.x * s, a.y * s}; }
constexpr Vec2 operator*(double s, const Vec2& a) { return {a.x * s, a.y * s}; }
constexpr Vec2 operator/(const Vec2& a, double s) { return {a.x / s, a.y / s}; }
constexpr bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

constexpr double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise of a in a y-up frame.
constexpr double cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
constexpr double squaredDistance(const Vec2& a, const Vec2& b) { return (a - b).squaredLength(); }
inline double distance(const Vec2& a, const Vec2& b) { return (a - b).length(); }
constexpr double squaredDistance(double x0, double y0, double x1, double y1)
{
    return (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
}
inline double distance(double x0, double y0, double x1, double y1)
{
    return std::sqrt(squaredDistance(x0, y0, x1, y1));
}

// ---------------------------------------------------------------------------------------------
// 3D vector

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    constexpr void set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }

    constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vec3& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }

    constexpr double squaredLength() const { return x * x + y * y + z * z; }
    double length() const { return std::sqrt(squaredLength()); }
    // Scales to unit length and returns the former length. A zero vector stays zero.
    double normalize()
    {
        const double len = length();
        if (len > 0.0) {
            x /= len;
            y /= len;
            z /= len;
        }
        return len;
    }
};

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(double s, const Vec3& a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator/(const Vec3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed cross product.
constexpr Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr double squaredDistance(const Vec3& a, const Vec3& b) { return (a - b).squaredLength(); }
inline double distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
// Angle between a and b in radians, 0 to pi.
inline double angle(const Vec3& a, const Vec3& b) { return std::atan2(cross(a, b).length(), dot(a, b)); }

// ---------------------------------------------------------------------------------------------
// Four-component vector: operand of 4 x 4 products; also an axis (x, y, z) with an angle (w).

struct Vec4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    constexpr Vec4() = default;
    constexpr Vec4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr void set(double x_, double y_, double z_, double w_) { x = x_; y = y_; z = z_; w = w_; }
    constexpr void zero() { x = y = z = w = 0.0; }
    constexpr double operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

// ---------------------------------------------------------------------------------------------
// 3 x 3 matrix, row-major (the model's orientation).

struct Mat3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static constexpr Mat3 identity() { return Mat3{}; }
    constexpr double& operator()(int r, int c) { return m[3 * r + c]; }
    constexpr double operator()(int r, int c) const { return m[3 * r + c]; }
};

constexpr bool operator==(const Mat3& a, const Mat3& b)
{
    for (int i = 0; i < 9; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// 4 x 4 matrix, row-major: element (r, c) at m[4 * r + c]. As an affine transform the upper-left
// 3 x 3 block is the linear part and column 3 of rows 0 to 2 the translation.

struct Mat4 {
    double m[16] = {};

    static constexpr Mat4 identity()
    {
        Mat4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
        return r;
    }

    constexpr double& operator()(int r, int c) { return m[4 * r + c]; }
    constexpr double operator()(int r, int c) const { return m[4 * r + c]; }

    // Sets all sixteen entries, row by row.
    constexpr void set(const double (&values)[16])
    {
        for (int i = 0; i < 16; ++i)
            m[i] = values[i];
    }
    // Fills the upper-left 3 x 3 block with the right-handed rotation by `angle` radians about
    // `axis`; the other entries stay.
    void setRotation(const Vec3& axis, double angle);
    void setRotation(const Vec4& axisAngle) { setRotation(Vec3(axisAngle.x, axisAngle.y, axisAngle.z), axisAngle.w); }
    // The same rotation (axis (x, y, z), angle w radians) times the block's uniform scale
    // s = sqrt(sum of the squares of the upper-left 3 x 3 block / 3), so a scaled block keeps
    // its scale; the translation column and the last row stay.
    void setAxisRotation(const Vec4& axisAngle);
    // Writes the translation column (rows 0 to 2 of column 3).
    constexpr void setTranslation(double x, double y, double z)
    {
        m[3] = x;
        m[7] = y;
        m[11] = z;
    }
    // Affine transform of a point (row 3 unused).
    constexpr Vec3 transformPoint(const Vec3& p) const
    {
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    }
    // sqrt(sum of squares of the linear block / 3): s for a rotation scaled by s.
    double linearNorm() const
    {
        double sum = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                sum += m[4 * r + c] * m[4 * r + c];
        return std::sqrt(sum / 3.0);
    }
    // Multiplies the linear block by s; the translation stays.
    constexpr void scaleLinear(double s)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] *= s;
    }
    // Multiplies all sixteen entries by s.
    constexpr void scale(double s)
    {
        for (double& v : m)
            v *= s;
    }
    double determinant() const;
    // Inverts in place; a singular matrix (determinant exactly 0) is left unchanged.
    void invert();
};

// out = a x b. All inputs are read before the first result is written, so out may be a or b.
void multiplyMat4(Mat4& out, const Mat4& a, const Mat4& b);

// M · v
constexpr Vec4 operator*(const Mat4& a, const Vec4& v)
{
    double r[4] = {};
    for (int i = 0; i < 4; ++i)
        r[i] = a.m[4 * i] * v.x + a.m[4 * i + 1] * v.y + a.m[4 * i + 2] * v.z + a.m[4 * i + 3] * v.w;
    return {r[0], r[1], r[2], r[3]};
}
// vᵀ · M
constexpr Vec4 operator*(const Vec4& v, const Mat4& a)
{
    double r[4] = {};
    for (int c = 0; c < 4; ++c)
        r[c] = v.x * a.m[c] + v.y * a.m[4 + c] + v.z * a.m[8 + c] + v.w * a.m[12 + c];
    return {r[0], r[1], r[2], r[3]};
}

// ---------------------------------------------------------------------------------------------
// Axis-aligned 2D box. The empty box has min = +largest and max = -largest, so that the first
// point extended into it becomes both corners.

struct Box2 {
    double minX = DBL_MAX;
    double minY = DBL_MAX;
    double maxX = -DBL_MAX;
    double maxY = -DBL_MAX;

    constexpr void clear() { *this = Box2{}; }
    constexpr bool isEmpty() const { return minX > maxX || minY > maxY; }
    constexpr void extend(const Vec2& p)
    {
        if (p.x < minX) minX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.x > maxX) maxX = p.x;
        if (p.y > maxY) maxY = p.y;
    }
};

// ---------------------------------------------------------------------------------------------
// Free 2D geometry. Tolerances are fixed as documented per function.

// p inside the box with corners a and b (any order); borders count as inside.
bool isPointInBox(const Vec2& p, const Vec2& a, const Vec2& b);
// Cohen-Sutherland code: 1 above max y, else 2 below min y; | 4 right of max x, else | 8 left of min x.
int computeOutcode(double x, double y, double minX, double maxX, double minY, double maxY);
// Clips the segment to the rectangle. True with the clipped ends (first end into out0) when some
// part lies inside; false with the outputs untouched otherwise.
bool clipSegmentToRect(double x0, double y0, double x1, double y1, double minX, double maxX, double minY,
                       double maxY, Vec2& out0, Vec2& out1);
// True when segment ab meets segment cd; with `touchingCounts` also when an end lies on the other
// segment or collinear segments overlap.
bool segmentsIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, bool touchingCounts);
// p in the box of a and b widened by 1e-6.
bool isPointWithinSegmentBounds(const Vec2& a, const Vec2& b, const Vec2& p);
// True when the lines through ab and cd meet at a point on both segments; `out` receives the lines'
// intersection whenever they are not parallel (|den| >= 1e-10), even when the result is false.
bool segmentIntersectionPoint(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, Vec2& out);
// Distance from (px, py) to the segment; t = parameter of the perpendicular foot, unclamped.
double pointSegmentDistance(double x0, double y0, double x1, double y1, double px, double py, double& t);
// Third corner of the triangle with corners p and q and side lengths sideFromQ, sideFromP.
// Counter-clockwise of p->q (y-up) without `otherSide`, mirrored across pq with it.
void triangleApexFromSides(Vec2& out, const Vec2& p, const Vec2& q, double sideFromQ, double sideFromP,
                           bool otherSide);
// 1 counter-clockwise of a->b, -1 clockwise, 2 collinear on the segment (ends included), 0 collinear outside.
int pointOrientation(const Vec2& a, const Vec2& b, const Vec2& p);
// p inside the triangle abc or on a side.
bool isPointInTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c);
// Either end in the box, or the segment properly crosses a side of it.
bool segmentIntersectsBox(const Vec2& p, const Vec2& q, const Vec2& a, const Vec2& b);
// Area of the region the triangles abc and def share (either winding). Triangles that only touch
// along a side or at a corner share no area (up to rounding); a triangle without area shares none.
// With `diameter`, also the longest distance between two corners of that region (0 without one).
double triangleOverlapArea(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, const Vec2& e, const Vec2& f,
                           double* diameter = nullptr);

} // namespace qvx
