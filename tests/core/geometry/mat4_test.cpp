// The 4 x 4 helpers of the folding animation: the scale-keeping axis rotation and the product
// that may write into one of its operands.

#include <gtest/gtest.h>

#include <numbers>

#include "core/geometry/Geometry.h"

using qvx::Mat4;
using qvx::Vec4;

namespace {

void expectRows(const Mat4& m, const double (&rows)[16], double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], rows[i], tolerance) << "element " << i / 4 << "," << i % 4;
}

Mat4 sample(double base)
{
    Mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = base + i * 0.5 - (i % 3);
    return m;
}

} // namespace

TEST(Mat4Helpers, AxisRotationKeepsTheBlocksScaleAndTheTranslation)
{
    // 2 I with a translation and an odd last row: the block becomes 2 R, the rest stays.
    Mat4 m = Mat4::identity();
    m.scaleLinear(2.0);
    m.setTranslation(5.0, -6.0, 7.0);
    m.m[12] = 0.25;
    m.setAxisRotation(Vec4(0.0, 0.0, 3.0, std::numbers::pi / 2.0)); // the axis is normalised
    const double expected[16] = {0, -2, 0, 5, 2, 0, 0, -6, 0, 0, 2, 7, 0.25, 0, 0, 1};
    expectRows(m, expected, 1e-12);

    // On an identity it is the plain right-handed rotation: (1, 0, 0) about +Y by pi/2 -> (0, 0, -1).
    Mat4 r = Mat4::identity();
    r.setAxisRotation(Vec4(0.0, 1.0, 0.0, std::numbers::pi / 2.0));
    const Vec4 p = r * Vec4(1.0, 0.0, 0.0, 1.0);
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.z, -1.0, 1e-12);
    // The scale of a rotated block: s = sqrt(sum of squares / 3) keeps 3 for 3 R.
    Mat4 scaled = r;
    scaled.scaleLinear(3.0);
    scaled.setAxisRotation(Vec4(1.0, 0.0, 0.0, 0.0));
    const double three[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
    expectRows(scaled, three, 1e-12);
}

TEST(Mat4Helpers, ProductIsRightWhenTheResultIsAnOperand)
{
    const Mat4 a = sample(1.0), b = sample(-2.0);
    Mat4 expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a(i, k) * b(k, j);
            expected(i, j) = sum;
        }
    Mat4 out;
    qvx::multiplyMat4(out, a, b);
    expectRows(out, expected.m, 0.0);
    Mat4 intoA = a;
    qvx::multiplyMat4(intoA, intoA, b);
    expectRows(intoA, expected.m, 0.0);
    Mat4 intoB = b;
    qvx::multiplyMat4(intoB, a, intoB);
    expectRows(intoB, expected.m, 0.0);
    // Squaring in place reads every input first as well.
    Mat4 square = a, squareExpected;
    qvx::multiplyMat4(squareExpected, a, a);
    qvx::multiplyMat4(square, square, square);
    expectRows(square, squareExpected.m, 0.0);
}
