/* The C library's float trigonometry and hypotf, computed the same way in every build.
 *
 * A seed must replay the same game natively and in WebAssembly, physics included. The C
 * libraries of the two builds round these functions differently (one result in a few dozen
 * differs for sinf near 0.2, and the rigid-body library turns each body by sinf of half its
 * spin every step), so this file defines them for the whole program: the executable's own
 * definitions come before the C library's, for the game, the rigid-body library (a shared
 * library natively, which binds to the executable's) and everything else.
 *
 * Each is worked out in double precision with nothing but +, -, *, / and sqrt, which IEEE 754
 * rounds exactly on every target (neither build contracts to fused multiply-adds), and rounded
 * to float once at the end: within one unit in the last place, and bit for bit the same
 * everywhere. expf, logf, powf and sqrtf already agree between the libraries and are left to
 * them. This is written in C so that its definitions match the C library's declarations, and
 * built without the compiler's knowledge of these functions (-fno-builtin), so that it never
 * turns one of them into a call to another. */
#include <math.h>
#include <stdint.h>
#include <string.h>

static const double kPi = 3.14159265358979311600e+00;
static const double kHalfPi = 1.57079632679489655800e+00;
static const double kQuarterPi = 7.85398163397448278999e-01;
static const double kTwoOverPi = 6.36619772367581382433e-01;
/* pi/2 in three parts of 33 bits each, so that k times the first two is exact for |k| < 2^20. */
static const double kHalfPi1 = 1.57079632673412561417e+00;
static const double kHalfPi2 = 6.07710050630396597660e-11;
static const double kHalfPi3 = 2.02226624871116645580e-21;

static int isNan(float x) { return x != x; }

static float withSignOf(float magnitude, float sign) {
    uint32_t m, s;
    memcpy(&m, &magnitude, 4);
    memcpy(&s, &sign, 4);
    m = (m & 0x7fffffffu) | (s & 0x80000000u);
    memcpy(&magnitude, &m, 4);
    return magnitude;
}

static int negative(float x) {
    uint32_t u;
    memcpy(&u, &x, 4);
    return (u >> 31) != 0;
}

/* sin and cos of |r| <= pi/4 (a little more after rounding k): Taylor series, whose first
 * left-out term is below 1e-16 of the result there. */
static double sinKernel(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 6 +
        z * (1.0 / 120 +
             z * (-1.0 / 5040 +
                  z * (1.0 / 362880 +
                       z * (-1.0 / 39916800 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0))))));
    return r == 0.0 ? r : r + r * z * p; /* keeps the sign of a zero */
}

static double cosKernel(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 2 +
        z * (1.0 / 24 +
             z * (-1.0 / 720 +
                  z * (1.0 / 40320 +
                       z * (-1.0 / 3628800 +
                            z * (1.0 / 479001600 + z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0)))))));
    return 1.0 + z * p;
}

/* x = k * pi/2 + r with |r| <= about pi/4; returns k mod 4. */
static int reduce(float x, double* r) {
    double y = (double)x;
    if (__builtin_fabs(y) >= 1.0e6) {
        /* The float's own spacing is past 0.06 here, so its angle means little; reduced
         * exactly by a representable full turn so that it stays the same everywhere. */
        y = fmod(y, 2.0 * kPi);
    }
    const double q = y * kTwoOverPi;
    const int64_t k = (int64_t)(q >= 0.0 ? q + 0.5 : q - 0.5);
    const double kd = (double)k;
    *r = ((y - kd * kHalfPi1) - kd * kHalfPi2) - kd * kHalfPi3;
    return (int)(k & 3);
}

float sinf(float x) {
    if (isNan(x) || isinf(x)) return x - x;
    double r;
    switch (reduce(x, &r)) {
    case 0: return (float)sinKernel(r);
    case 1: return (float)cosKernel(r);
    case 2: return (float)-sinKernel(r);
    default: return (float)-cosKernel(r);
    }
}

float cosf(float x) {
    if (isNan(x) || isinf(x)) return x - x;
    double r;
    switch (reduce(x, &r)) {
    case 0: return (float)cosKernel(r);
    case 1: return (float)-sinKernel(r);
    case 2: return (float)-cosKernel(r);
    default: return (float)sinKernel(r);
    }
}

/* A compiler may join sinf and cosf of one angle into this (so it must not call them). */
void sincosf(float x, float* s, float* c) {
    if (isNan(x) || isinf(x)) {
        *s = *c = x - x;
        return;
    }
    double r;
    const int n = reduce(x, &r);
    const double sr = sinKernel(r), cr = cosKernel(r);
    const double sv[4] = {sr, cr, -sr, -cr};
    const double cv[4] = {cr, -sr, -cr, sr};
    *s = (float)sv[n];
    *c = (float)cv[n];
}

float tanf(float x) {
    if (isNan(x) || isinf(x)) return x - x;
    double r;
    const int n = reduce(x, &r);
    const double s = sinKernel(r), c = cosKernel(r);
    return (float)((n & 1) ? -c / s : s / c);
}

/* atan of t >= 0 (infinity included), in double. */
static double atanPositive(double t) {
    double base = 0.0, sign = 1.0;
    if (t > 1.0) { /* atan t = pi/2 - atan(1/t) */
        base = kHalfPi;
        sign = -1.0;
        t = 1.0 / t;
    }
    if (t > 0.41421356237309503) { /* past tan(pi/8): atan t = pi/4 + atan((t-1)/(t+1)) */
        base += sign * kQuarterPi;
        t = (t - 1.0) / (t + 1.0);
    }
    /* |t| <= tan(pi/8): the series' terms fall by 0.17 each; 22 of them. */
    const double z = t * t;
    double p = 0.0;
    for (int n = 21; n >= 0; --n) p = ((n & 1) ? -1.0 : 1.0) / (2 * n + 1) + z * p;
    return base + sign * (t * p);
}

float atanf(float x) {
    if (isNan(x)) return x + x;
    return withSignOf((float)atanPositive(__builtin_fabs((double)x)), x);
}

float atan2f(float y, float x) {
    if (isNan(x) || isNan(y)) return x + y;
    const double ay = __builtin_fabs((double)y), ax = __builtin_fabs((double)x);
    double a;
    if (ay == 0.0) {
        a = negative(x) ? kPi : 0.0;
    } else if (ax == 0.0) {
        a = kHalfPi;
    } else if (isinf(x) && isinf(y)) {
        a = negative(x) ? 3.0 * kQuarterPi : kQuarterPi;
    } else if (isinf(x)) {
        a = negative(x) ? kPi : 0.0;
    } else if (isinf(y)) {
        a = kHalfPi;
    } else {
        a = atanPositive(ay / ax);
        if (negative(x)) a = kPi - a;
    }
    return withSignOf((float)a, y);
}

float asinf(float x) {
    if (isNan(x)) return x + x;
    const double ax = __builtin_fabs((double)x);
    if (ax > 1.0) return (x - x) / (x - x);
    const double c = __builtin_sqrt((1.0 - ax) * (1.0 + ax));
    const double a = c == 0.0 ? kHalfPi : atanPositive(ax / c);
    return withSignOf((float)a, x);
}

float acosf(float x) {
    if (isNan(x)) return x + x;
    const double d = (double)x;
    if (__builtin_fabs(d) > 1.0) return (x - x) / (x - x);
    if (d == -1.0) return (float)kPi;
    /* acos x = 2 atan(sqrt((1 - x) / (1 + x))), with no cancellation near either end. */
    return (float)(2.0 * atanPositive(__builtin_sqrt((1.0 - d) / (1.0 + d))));
}

float hypotf(float x, float y) {
    if (isinf(x) || isinf(y)) return INFINITY;
    if (isNan(x) || isNan(y)) return x + y;
    const double dx = (double)x, dy = (double)y;
    return (float)__builtin_sqrt(dx * dx + dy * dy); /* the squares of floats are exact in double */
}
