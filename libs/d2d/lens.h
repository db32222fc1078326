#pragma once
// The outline of the spotlight's hole and of the magnifier's lens around a centre, in device
// pixels and 32-bit floats, as every drawer and the reference rasteriser build it.

#include <cstdint>

namespace d2d {

enum class LensShape : uint8_t { circle = 0, square = 1, rectangle = 2 };

// Half width over half height of the rectangle shape: 16/9 in single precision.
inline constexpr float kRectangleAspect = 1.7777778f;

struct LensOutline {
    bool ellipse = false;  // an ellipse inscribed in the box, else the box itself
    float left = 0, top = 0, right = 0, bottom = 0;
    float radius_x() const { return (right - left) / 2; }
    float radius_y() const { return (bottom - top) / 2; }
    friend bool operator==(const LensOutline&, const LensOutline&) = default;
};

LensOutline lens_outline(float cx, float cy, float radius, LensShape shape);

// Whether the point lies inside the outline (edges count as inside).
bool outline_contains(const LensOutline& outline, float x, float y);

}  // namespace d2d
