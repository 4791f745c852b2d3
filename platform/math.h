// Small vector and rotation types shared by the engine and the game.
//
// Axes: x is the horizontal (right) axis, y the vertical (up) axis, z the forward axis.
// Euler angles are in degrees and applied roll (z) first, then pitch (x), then yaw (y),
// so a rotation built from (x, y, z) equals yaw(y) * pitch(x) * roll(z).
#pragma once

#include <cmath>

namespace rd {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vec3 normalized() const {
        const float m = magnitude();
        return m > 0.0f ? *this / m : Vec3{};
    }

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

/// Unit quaternion (x, y, z, w).
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr bool operator==(const Quat&) const = default;

    static constexpr Quat identity() { return {0, 0, 0, 1}; }

    static Quat angleAxis(float degrees, Vec3 axis) {
        const Vec3 a = axis.normalized();
        const float half = degrees * kDegToRad * 0.5f;
        const float s = std::sin(half);
        return {a.x * s, a.y * s, a.z * s, std::cos(half)};
    }

    /// From Euler angles in degrees (see the file comment for the order).
    static Quat euler(Vec3 degrees) {
        return angleAxis(degrees.y, Vec3::up()) * angleAxis(degrees.x, Vec3::right()) *
               angleAxis(degrees.z, Vec3::forward());
    }

    /// Euler angles in degrees, each in [0, 360), the inverse of euler() away from gimbal lock.
    Vec3 eulerAngles() const;

    Quat operator*(Quat o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }

    Vec3 rotate(Vec3 v) const {
        const Vec3 u{x, y, z};
        const Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }

    Quat conjugate() const { return {-x, -y, -z, w}; }

    Quat normalized() const {
        const float m = std::sqrt(x * x + y * y + z * z + w * w);
        return m > 0.0f ? Quat{x / m, y / m, z / m, w / m} : identity();
    }

    /// Rotation that turns +z to `forward` with +y as close to `up` as possible.
    static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());

    static constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
    static constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
};

/// Angle in degrees between two rotations.
float angleBetween(Quat a, Quat b);

}  // namespace rd
