// Plane geometry of the layers: segment crossing and point rotation (y grows downwards on the
// screen; rotations are measured with y upwards).
#pragma once

#include <cstdint>

struct EnginePoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const EnginePoint&) const = default;
};

struct EnginePointD
{
    double x = 0;
    double y = 0;
    bool operator==(const EnginePointD&) const = default;
};

// 1 when segments P1P2 and P3P4 cross properly (out, when given, receives the crossing point),
// 2 when an end point of one lies on the other, 0 otherwise.
int SegmentIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                     double* out);

// The point rotated about (cx, cy) by angle degrees; direction non-zero turns counter-clockwise
// on the screen, 0 clockwise. Results are rounded half away from zero.
EnginePoint RotatePoint(EnginePoint point, int cx, int cy, double angle, int direction);
EnginePointD RotatePointD(int x, int y, int cx, int cy, double angle, int direction);
