// Segment crossing and point rotation.
#include "engine/core/Geometry.h"

#include <climits>
#include <cmath>

namespace {

// Decides crossings from the signs of cross products and rotates points through one shared
// routine. SegmentIntersect finds on which side of each segment's line the other's end points lie,
// and tests for touching only when there is no proper crossing. Both rotation functions go through
// Rotate and differ in the result type. This tolerance is absolute, applied to products of
// coordinates rather than to distances.
constexpr double kEpsilon = 1e-7;
// The rotation uses this five-decimal pi, not the full-precision one: positions that the game
// lays out by rotation depend on it.
constexpr double kPi = 3.14159;

// Twice the signed area of triangle ABC: (0,0), (4,0), (0,3) gives 12. The sign tells the side of
// line AB on which C lies.
double Cross(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int Sign(double value)
{
    if (std::fabs(value) < kEpsilon)
        return 0;
    return value > 0 ? 1 : -1;
}

bool Between(double qx, double qy, double ax, double ay, double bx, double by)
{
    // Assumes Q is already known to lie on line AB. Between A and B the two vectors point in
    // opposite directions, so the dot product is negative; at an end point it is 0.
    double dot = (ax - qx) * (bx - qx) + (ay - qy) * (by - qy);
    return std::fabs(dot) < kEpsilon || dot <= 0;
}

// Half away from zero, then toward zero; kept inside 32 bits.
double RoundAway(double value)
{
    double rounded = std::trunc(value > 0 ? value + 0.5 : value - 0.5);
    if (rounded > INT_MAX)
        return INT_MAX;
    if (rounded < INT_MIN)
        return INT_MIN;
    return rounded;
}

void Rotate(double x, double y, double cx, double cy, double angle, int direction, double& outX, double& outY)
{
    double radians = angle * kPi / 180.0;
    double c = std::cos(radians);
    double s = std::sin(radians);
    double dx = x - cx;
    // Flips y to point upwards; the subtraction for outY flips it back. Turning (10,0) about the
    // origin by 90 with direction 1 gives (0,-10), which is up on the screen.
    double dy = cy - y;
    double rx = 0;
    double ry = 0;
    if (direction != 0) {
        rx = dx * c - dy * s;
        ry = dx * s + dy * c;
    } else {
        rx = dx * c + dy * s;
        ry = dy * c - dx * s;
    }
    outX = cx + RoundAway(rx);
    outY = cy - RoundAway(ry);
}

// The rounded offset fits 32 bits, but adding the centre can leave that range, and converting such
// a double to int is undefined.
int32_t ClampToInt(double value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int32_t(value);
}

}  // namespace

int SegmentIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                     double* out)
{
    double c3 = Cross(x1, y1, x2, y2, x3, y3);
    double c4 = Cross(x1, y1, x2, y2, x4, y4);
    double c1 = Cross(x3, y3, x4, y4, x1, y1);
    double c2 = Cross(x3, y3, x4, y4, x2, y2);
    int s1 = Sign(c1), s2 = Sign(c2), s3 = Sign(c3), s4 = Sign(c4);
    if (s3 * s4 == -1 && s1 * s2 == -1) {
        if (out) {
            // Weights P3 and P4 by their distances from line P1P2. The signs differ, so the
            // divisor cannot be 0. With c3 = -4 at x3 = 1 and c4 = 12 at x4 = 5, x is 2.
            out[0] = (x3 * c4 - c3 * x4) / (c4 - c3);
            out[1] = (y3 * c4 - c3 * y4) / (c4 - c3);
        }
        return 1;
    }
    // Overlapping segments on one line also end here as 2, and out stays unwritten.
    if (s3 == 0 && Between(x3, y3, x1, y1, x2, y2))
        return 2;
    if (s4 == 0 && Between(x4, y4, x1, y1, x2, y2))
        return 2;
    if (s1 == 0 && Between(x1, y1, x3, y3, x4, y4))
        return 2;
    if (s2 == 0 && Between(x2, y2, x3, y3, x4, y4))
        return 2;
    return 0;
}

EnginePoint RotatePoint(EnginePoint point, int cx, int cy, double angle, int direction)
{
    if (angle == 0)
        return point;
    double x = 0, y = 0;
    Rotate(point.x, point.y, cx, cy, angle, direction, x, y);
    return {ClampToInt(x), ClampToInt(y)};
}

EnginePointD RotatePointD(int x, int y, int cx, int cy, double angle, int direction)
{
    if (angle == 0)
        return {double(x), double(y)};
    EnginePointD result;
    Rotate(x, y, cx, cy, angle, direction, result.x, result.y);
    return result;
}
