// Masks that make the clean-up stages work hardest: noise at any density,
// checkerboards, combs, rings, spirals, mazes and a ragged band, at any size.
// Shared by the tests that compare the stages with their plain versions and by
// the clean-up benchmark. A mask is w * h bytes, row by row; 1 = keyed.
#ifndef PELSKARI_TESTS_CLEANUP_HOSTILE_MASKS_H
#define PELSKARI_TESTS_CLEANUP_HOSTILE_MASKS_H

#include <stdint.h>

#include <cmath>
#include <string>
#include <vector>

namespace hostile {

typedef std::vector<unsigned char> Mask;

struct Random {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 16);
    }
};

enum Kind {
    NOISE_5, NOISE_20, NOISE_35, NOISE_50, NOISE_65, NOISE_80, NOISE_95,
    CHECKER_1, CHECKER_2, COMB, RINGS, SPIRAL, MAZE, RAGGED_BAND,
    KIND_COUNT
};

inline const char* kind_name(int kind) {
    static const char* const names[KIND_COUNT] = {
        "noise_5pct", "noise_20pct", "noise_35pct", "noise_50pct", "noise_65pct", "noise_80pct", "noise_95pct",
        "checker_1", "checker_2", "comb", "rings", "spiral", "maze", "ragged_band"};
    return kind >= 0 && kind < KIND_COUNT ? names[kind] : "?";
}

// Each pixel keyed with the given chance.
inline Mask noise(int w, int h, int percent, uint64_t seed) {
    Mask m((size_t)w * h);
    Random r{seed * 2654435761u + 1};
    uint32_t threshold = (uint32_t)(percent / 100.0 * 4294967296.0 / 65536.0);
    for (auto& b : m) b = (r.next() >> 16) < threshold;
    return m;
}

inline Mask checkerboard(int w, int h, int cell) {
    Mask m((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[(size_t)y * w + x] = ((x / cell) + (y / cell)) & 1;
    return m;
}

// Kept teeth two pixels wide hanging from a kept top band, two keyed pixels
// apart, down to the bottom: one area whose outline runs down and up every tooth.
inline Mask comb(int w, int h) {
    Mask m((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[(size_t)y * w + x] = y >= 4 && x % 4 >= 2;
    return m;
}

// Kept and keyed rings two pixels wide round the frame's centre.
inline Mask rings(int w, int h) {
    Mask m((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double r = std::hypot(x - w / 2.0, y - h / 2.0);
            m[(size_t)y * w + x] = (int)(r / 2) % 2;
        }
    return m;
}

// One kept band three pixels wide winding out from the centre, the turns four pixels apart.
inline Mask spiral(int w, int h) {
    Mask m((size_t)w * h);
    const double pitch = 7, pi = 3.14159265358979323846;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = x - w / 2.0, dy = y - h / 2.0;
            double turn = std::atan2(dy, dx) / (2 * pi) * pitch;
            double along = std::fmod(std::hypot(dx, dy) - turn + 10 * pitch, pitch);
            m[(size_t)y * w + x] = along >= 3;
        }
    return m;
}

// A perfect maze of kept corridors three pixels wide between keyed walls one
// pixel thick: each cell opens to the north or to the east at random, so
// every corridor is joined to every other by one way only.
inline Mask maze(int w, int h, uint64_t seed) {
    const int pitch = 4;
    Mask m((size_t)w * h, 1);
    Random r{seed * 2654435761u + 7};
    int cw = (w - 1) / pitch, ch = (h - 1) / pitch;
    auto carve = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) m[(size_t)y * w + x] = 0;
    };
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            int x0 = 1 + cx * pitch, y0 = 1 + cy * pitch;
            carve(x0, y0, x0 + 2, y0 + 2);
            bool north = cy > 0 && (cx == cw - 1 || (r.next() & 1));
            if (north) carve(x0, y0 - 1, x0 + 2, y0 - 1);
            else if (cx < cw - 1) carve(x0 + 3, y0, x0 + 3, y0 + 2);
        }
    return m;
}

// A kept band along the top whose lower edge drops in steps three pixels
// wide by up to two fifths of the frame.
inline Mask ragged_band(int w, int h, uint64_t seed) {
    Mask m((size_t)w * h, 1);
    Random r{seed};
    int depth = 0;
    for (int x = 0; x < w; ++x) {
        if (x % 3 == 0) depth = h * 5 / 18 + (int)(r.next() % (unsigned)(h / 5 + 1));
        for (int y = 0; y < depth && y < h; ++y) m[(size_t)y * w + x] = 0;
    }
    return m;
}

inline Mask make(int kind, int w, int h, uint64_t seed = 1) {
    static const int noise_percent[] = {5, 20, 35, 50, 65, 80, 95};
    if (kind <= NOISE_95) return noise(w, h, noise_percent[kind], seed);
    switch (kind) {
    case CHECKER_1: return checkerboard(w, h, 1);
    case CHECKER_2: return checkerboard(w, h, 2);
    case COMB: return comb(w, h);
    case RINGS: return rings(w, h);
    case SPIRAL: return spiral(w, h);
    case MAZE: return maze(w, h, seed);
    default: return ragged_band(w, h, seed);
    }
}

}  // namespace hostile

#endif
