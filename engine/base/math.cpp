/*
 * Turns quaternions into Euler angles in degrees, builds a rotation from a forward and an up
 * vector, and measures the angle between two rotations. Nothing here keeps state.
 */
#include "platform/math.h"

#include <algorithm>

namespace rd {

namespace {
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // A remainder as small as -1e-6 plus 360 rounds to exactly 360.0f, so this second test is what
    // keeps the result below 360.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
}  // namespace

Vec3 Quat::eulerAngles() const {
    // Inverse of yaw(y) * pitch(x) * roll(z).
    const float sinPitch = std::clamp(2.0f * (w * x - y * z), -1.0f, 1.0f);
    const float pitch = std::asin(sinPitch);
    float yaw = 0.0f;
    float roll = 0.0f;
    // 0.9999 is a pitch of about 89.2 degrees. Closer to vertical both atan2 calls would work on
    // values near zero, so roll stays 0.
    if (std::fabs(sinPitch) < 0.9999f) {
        yaw = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
        roll = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
    } else {  // gimbal lock: put all the turn into yaw
        yaw = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    }
    return {wrap360(pitch * kRadToDeg), wrap360(yaw * kRadToDeg), wrap360(roll * kRadToDeg)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    const Vec3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vec3 r = cross(up, f);
    if (r.sqrMagnitude() < 1e-12f) r = cross(Vec3::right(), f).sqrMagnitude() > 1e-12f ? cross(Vec3::up(), f) : Vec3::right();
    // Looking straight along Vec3::up() leaves the crosses above at zero, and normalizing that
    // would give no side axis.
    if (r.sqrMagnitude() < 1e-12f) r = Vec3::right();
    r = r.normalized();
    const Vec3 u = cross(f, r);
    // Rotation matrix columns r, u, f to quaternion.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float tr = m00 + m11 + m22;
    Quat q;
    // The branch picks a component that is not near zero, because the others are divided by s.
    // With no rotation tr is 3, s is 4 and w comes out as 1.
    if (tr > 0.0f) {
        const float s = std::sqrt(tr + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

float angleBetween(Quat a, Quat b) {
    // q and -q are the same rotation, hence fabs. Rounding can lift d just above 1, where acos
    // would return NaN.
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(d, 1.0f)) * Quat::kRadToDeg;
}

}  // namespace rd
