// A small Whitted-style ray tracer. Sixteen samples a pixel on a jittered
// 4 x 4 grid; each sample also takes its own point on the lamp, so the
// sixteen shadow rays of a pixel cover the lamp and penumbras come out
// smooth. The jitter comes from a hash of the pixel and the sample, never
// from a clock.
#include "tools/generator/raytrace.h"

#include <cmath>
#include <cstdint>

namespace tools {

namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec operator*(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalize(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }
Vec mix(Vec a, Vec b, double t) { return a * (1 - t) + b * t; }

enum class Surface { matte, metal };

struct Sphere {
    Vec centre;
    double radius;
    Surface surface;
    Vec colour;  // albedo of a matte sphere, reflectance head-on of a metal
};

const Sphere SPHERES[] = {
    {{0.0, 1.0, 0.8}, 1.0, Surface::metal, {0.92, 0.93, 0.95}},      // chrome
    {{2.15, 0.72, -0.2}, 0.72, Surface::metal, {1.0, 0.74, 0.32}},   // gold
    {{-2.05, 0.78, -0.05}, 0.78, Surface::matte, {0.62, 0.06, 0.04}},  // red
    {{-0.95, 0.36, -1.75}, 0.36, Surface::matte, {0.04, 0.16, 0.62}},  // blue
    {{0.95, 0.28, -2.05}, 0.28, Surface::matte, {0.75, 0.74, 0.70}},   // chalk
};

// The lamp: a square of side 2.6 high up to the right, level with the
// spheres, so their shadows fall across the floor towards the left.
const Vec LAMP_CENTRE{7.0, 8.0, 0.5};
const Vec LAMP_U{2.6, 0, 0}, LAMP_V{0, 0, 2.6};
const Vec LAMP_LIGHT{2.3, 2.1, 1.85};  // irradiance head-on, warm

const Vec SKY_HORIZON{0.90, 0.72, 0.55}, SKY_ZENITH{0.06, 0.16, 0.52};
const Vec TILE_LIGHT{0.78, 0.74, 0.66}, TILE_DARK{0.06, 0.07, 0.09};

constexpr double EPSILON = 1e-6;
constexpr int MAX_DEPTH = 5;

double power(double x, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

Vec sky(Vec d) {
    double down = d.y > 0 ? 1 - d.y : 1;
    double t = 1 - power(down, 6);  // the blue deepens quickly above the horizon
    return mix(SKY_HORIZON, SKY_ZENITH, t);
}

// The nearest hit in front of the ray: a sphere's index, SPHERES' count
// for the floor (y = 0), or -1.
constexpr int FLOOR = int(sizeof SPHERES / sizeof SPHERES[0]);

double hit_sphere(const Sphere& s, Vec origin, Vec d) {
    Vec oc = origin - s.centre;
    double b = dot(oc, d), c = dot(oc, oc) - s.radius * s.radius;
    double disc = b * b - c;
    if (disc < 0) return -1;
    double root = std::sqrt(disc);
    double t = -b - root;
    if (t > EPSILON) return t;
    t = -b + root;
    return t > EPSILON ? t : -1;
}

int nearest(Vec origin, Vec d, double& t_hit) {
    int what = -1;
    t_hit = 1e30;
    for (int i = 0; i < FLOOR; ++i) {
        double t = hit_sphere(SPHERES[i], origin, d);
        if (t > 0 && t < t_hit) t_hit = t, what = i;
    }
    if (d.y < 0) {
        double t = -origin.y / d.y;
        if (t > EPSILON && t < t_hit) t_hit = t, what = FLOOR;
    }
    return what;
}

bool blocked(Vec origin, Vec d, double distance) {
    for (const Sphere& s : SPHERES) {
        double t = hit_sphere(s, origin, d);
        if (t > 0 && t < distance) return true;
    }
    return false;
}

// How much of the sky the spheres hide from a point with normal n: each
// sphere as a cap seen from the point, weighted by the angle to the normal.
double sky_seen(Vec p, Vec n) {
    double open = 1.0;
    for (const Sphere& s : SPHERES) {
        Vec to = s.centre - p;
        double d2 = dot(to, to);
        double facing = dot(n, to) / std::sqrt(d2);
        if (facing > 0) open *= 1.0 - facing * s.radius * s.radius / d2;
    }
    return open;
}

// Schlick's approximation of the share reflected at an angle.
Vec fresnel(Vec head_on, double cosine) {
    double k = power(1 - cosine, 5);
    return head_on + (Vec{1, 1, 1} - head_on) * k;
}

struct Sample {
    Vec lamp_point;
};

Vec trace(Vec origin, Vec d, const Sample& sample, int depth);

// Light arriving at p from the lamp and the sky, and the lamp's highlight
// seen along d.
Vec lighting(Vec p, Vec n, Vec d, const Sample& sample, Vec albedo, double shininess_weight) {
    Vec to_lamp = sample.lamp_point - p;
    double distance = std::sqrt(dot(to_lamp, to_lamp));
    Vec l = to_lamp * (1.0 / distance);
    double facing = dot(n, l);
    Vec colour{0, 0, 0};
    Vec start = p + n * 1e-5;
    bool lit = facing > 0 && !blocked(start, l, distance);
    if (lit) {
        colour = colour + albedo * LAMP_LIGHT * facing;
        Vec half = normalize(l - d);
        double specular = dot(n, half);
        if (specular > 0) colour = colour + LAMP_LIGHT * (power(specular, 96) * shininess_weight);
    }
    // Sky light from above, less where the normal turns down.
    double open = sky_seen(start, n);
    Vec ambient = mix(SKY_HORIZON, SKY_ZENITH, 0.5) * (0.17 + 0.13 * n.y);
    colour = colour + albedo * ambient * open;
    return colour;
}

Vec reflect(Vec d, Vec n) { return d - n * (2 * dot(d, n)); }

Vec trace(Vec origin, Vec d, const Sample& sample, int depth) {
    double t = 0;
    int what = nearest(origin, d, t);
    if (what < 0) return sky(d);
    Vec p = origin + d * t;
    if (what == FLOOR) {
        Vec n{0, 1, 0};
        bool light_tile = (int64_t(std::floor(p.x)) + int64_t(std::floor(p.z))) % 2 == 0;
        Vec albedo = light_tile ? TILE_LIGHT : TILE_DARK;
        double cosine = -d.y;
        Vec colour = lighting(p, n, d, sample, albedo, 0.25);
        if (depth < MAX_DEPTH) {
            double k = 0.04 + 0.96 * power(1 - cosine, 5);  // polished: a varnish over the tiles
            colour = colour * (1 - k) + trace(p + n * 1e-5, reflect(d, n), sample, depth + 1) * k;
        }
        // Haze: far tiles fade into the horizon.
        double haze = t / (t + 38.0);
        return mix(colour, SKY_HORIZON, haze);
    }
    const Sphere& s = SPHERES[what];
    Vec n = (p - s.centre) * (1.0 / s.radius);
    if (s.surface == Surface::matte) return lighting(p, n, d, sample, s.colour, 0.35);
    double cosine = -dot(d, n);
    Vec colour = lighting(p, n, d, sample, Vec{0, 0, 0}, 1.0);
    if (depth < MAX_DEPTH)
        colour = colour + fresnel(s.colour, cosine) * trace(p + n * 1e-5, reflect(d, n), sample, depth + 1);
    return colour;
}

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

double unit(uint32_t h) { return double(h >> 8) * (1.0 / 16777216.0); }

// A filmic curve (an ACES fit): a toe, a soft shoulder, and white only in
// the limit.
double tone(double x) {
    double v = (x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

LinearPicture render_scene() {
    const Vec eye{0.2, 1.45, -6.2};
    const Vec target{0.0, 0.75, 0.0};
    const Vec forward = normalize(target - eye);
    const Vec right = normalize(cross(Vec{0, 1, 0}, forward));
    const Vec up = cross(forward, right);
    const double half_height = 0.36397023426620234;  // tan(20 degrees): 40 degrees from top to bottom
    const double half_width = half_height * PICTURE_WIDTH / PICTURE_HEIGHT;
    constexpr int GRID = 4, SAMPLES = GRID * GRID;
    constexpr double EXPOSURE = 0.85;

    LinearPicture picture(PICTURE_PIXELS * 3);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            const uint32_t pixel = hash(uint32_t(y * PICTURE_WIDTH + x) * 2654435761U + 1);
            Vec sum{0, 0, 0};
            for (int s = 0; s < SAMPLES; ++s) {
                const uint32_t h = hash(pixel + uint32_t(s) * 0x9E3779B9U);
                const double sx = (s % GRID + unit(h)) / GRID, sy = (s / GRID + unit(hash(h))) / GRID;
                // Another stratum of the lamp for each sample, shuffled
                // against the position in the pixel.
                const int l = int((uint32_t(s) * 7 + pixel) % SAMPLES);
                const uint32_t hl = hash(h ^ 0x5bd1e995U);
                Sample sample;
                sample.lamp_point = LAMP_CENTRE + LAMP_U * ((l % GRID + unit(hl)) / GRID - 0.5) +
                                    LAMP_V * ((l / GRID + unit(hash(hl))) / GRID - 0.5);
                const double u = (2 * (x + sx) / PICTURE_WIDTH - 1) * half_width;
                const double v = (1 - 2 * (y + sy) / PICTURE_HEIGHT) * half_height;
                const Vec d = normalize(forward + right * u + up * v);
                sum = sum + trace(eye, d, sample, 0);
            }
            // A lens's gentle fall-off towards the corners.
            const double cx = (x + 0.5) / PICTURE_WIDTH - 0.5, cy = (y + 0.5) / PICTURE_HEIGHT - 0.5;
            const double vignette = 1.0 - 0.35 * (cx * cx + cy * cy);
            const Vec c = sum * (EXPOSURE * vignette / SAMPLES);
            float* out = &picture[3 * (size_t(y) * PICTURE_WIDTH + x)];
            out[0] = float(tone(c.x));
            out[1] = float(tone(c.y));
            out[2] = float(tone(c.z));
        }
    }
    return picture;
}

}  // namespace tools
