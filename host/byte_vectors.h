// SSSE3 helpers the colour conversions share (host/yc_convert.cpp and the
// video files' own conversions in frontend/av): pixels of three bytes into
// 16-bit lanes, pairs of 16-bit weights for multiply-adds, and whether the
// processor has the instructions at all.
#ifndef PELSKARI_HOST_BYTE_VECTORS_H
#define PELSKARI_HOST_BYTE_VECTORS_H

#if defined(__i386__) || defined(__x86_64__)
#define HAVE_BYTE_VECTORS 1
#include <tmmintrin.h>

namespace host {

// Shuffles taking byte `at` of each of eight three-byte pixels (byte
// 3p + at of the 24 loaded as 16 + 8) into eight 16-bit lanes.
struct ByteGather {
    __m128i from_first, from_rest;
};

__attribute__((target("ssse3"))) inline ByteGather byte_gather(int at) {
    alignas(16) char first[16], rest[16];
    for (int lane = 0; lane < 8; ++lane) {
        int b = 3 * lane + at;
        first[2 * lane] = b < 16 ? (char)b : (char)-1;
        rest[2 * lane] = b >= 16 ? (char)(b - 16) : (char)-1;
        first[2 * lane + 1] = rest[2 * lane + 1] = (char)-1;
    }
    return ByteGather{_mm_load_si128((const __m128i*)first), _mm_load_si128((const __m128i*)rest)};
}

__attribute__((target("ssse3"))) inline __m128i gather(const ByteGather& g, __m128i first, __m128i rest) {
    return _mm_or_si128(_mm_shuffle_epi8(first, g.from_first), _mm_shuffle_epi8(rest, g.from_rest));
}

// k1 and k2 side by side in every 32-bit lane, for _mm_madd_epi16.
__attribute__((target("ssse3"))) inline __m128i weight_pair(int k1, int k2) {
    return _mm_set1_epi32((int)(((unsigned)(unsigned short)k2 << 16) | (unsigned short)k1));
}

inline bool have_ssse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

}  // namespace host

#endif
#endif
