// Geometry of the UI layer: points, sizes, bounds, per-side edges and
// per-corner values in logical pixels, and the lengths styles are written in
// (px, rem, percent, auto).
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

struct Point {
    float x = 0;
    float y = 0;

    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend bool operator==(Point a, Point b) = default;
};

struct Size {
    float width = 0;
    float height = 0;

    friend bool operator==(Size a, Size b) = default;
};

// An axis-aligned rectangle: origin is the top-left corner.
struct Bounds {
    Point origin;
    Size size;

    static Bounds from_ltrb(float l, float t, float r, float b) { return {{l, t}, {r - l, b - t}}; }

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    float width() const { return size.width; }
    float height() const { return size.height; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    bool empty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }

    // The overlap of two rectangles; an empty rectangle at the clamped
    // position when they do not meet.
    Bounds intersect(const Bounds& o) const {
        float l = std::max(left(), o.left()), t = std::max(top(), o.top());
        float r = std::max(l, std::min(right(), o.right()));
        float b = std::max(t, std::min(bottom(), o.bottom()));
        return from_ltrb(l, t, r, b);
    }
    Bounds offset(Point d) const { return {origin + d, size}; }
    Bounds inset(float top_, float right_, float bottom_, float left_) const {
        return from_ltrb(left() + left_, top() + top_, std::max(left() + left_, right() - right_),
                         std::max(top() + top_, bottom() - bottom_));
    }

    friend bool operator==(const Bounds& a, const Bounds& b) = default;
};

// One value per side, in CSS order top, right, bottom, left.
template <class T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};

    static Edges all(T v) { return {v, v, v, v}; }
    friend bool operator==(const Edges& a, const Edges& b) = default;
};

// One value per corner, clockwise from the top left.
template <class T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};

    static Corners all(T v) { return {v, v, v, v}; }
    friend bool operator==(const Corners& a, const Corners& b) = default;
};

// A length as a style writes it. Rem lengths are relative to the window's
// rem size (16 px unless the window sets another); percentages are relative
// to the containing block's size along the property's axis.
struct Length {
    enum class Kind : unsigned char { Auto, Px, Rem, Percent };
    Kind kind = Kind::Auto;
    float value = 0;

    bool is_auto() const { return kind == Kind::Auto; }

    // The length in px; nullopt for auto, and for a percentage when the
    // basis is indefinite.
    std::optional<float> resolve(float rem_size, std::optional<float> basis) const {
        switch (kind) {
            case Kind::Px: return value;
            case Kind::Rem: return value * rem_size;
            case Kind::Percent:
                if (!basis) return std::nullopt;
                return value / 100.0f * *basis;
            case Kind::Auto: break;
        }
        return std::nullopt;
    }

    friend bool operator==(const Length& a, const Length& b) = default;
};

inline Length px(float v) { return {Length::Kind::Px, v}; }
inline Length rems(float v) { return {Length::Kind::Rem, v}; }
// `percent(50)` is half of the basis.
inline Length percent(float v) { return {Length::Kind::Percent, v}; }
inline Length auto_length() { return {}; }

}  // namespace ui
