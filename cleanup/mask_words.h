// Eight mask bytes at a time: the clean-up stages test long runs of key_mask
// and aux_map bytes word by word. Words are read only where all eight bytes
// lie inside the frame's columns; the caller handles the tail byte by byte.
#ifndef PELSKARI_CLEANUP_MASK_WORDS_H
#define PELSKARI_CLEANUP_MASK_WORDS_H

#include <stdint.h>
#include <string.h>

#define WORD_BYTES 8
#define BYTES_01 0x0101010101010101ULL
#define BYTES_7F 0x7F7F7F7F7F7F7F7FULL
#define BYTES_80 0x8080808080808080ULL

// Byte i of the word is the byte at p + i, whatever the machine's byte order.
static inline uint64_t load_word(const unsigned char* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Stores byte i of v at p + i.
static inline void store_word(unsigned char* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    memcpy(p, &v, sizeof v);
}

// 0x80 in every nonzero byte of v, 0 elsewhere (exact: no carries between bytes).
static inline uint64_t nonzero_bytes(uint64_t v) { return (((v & BYTES_7F) + BYTES_7F) | v) & BYTES_80; }

// 0x80 in every byte of v that is zero.
static inline uint64_t zero_bytes(uint64_t v) { return ~nonzero_bytes(v) & BYTES_80; }

// The eight flag bits 0x80 of a byte mask as bits 0..7 (bit i = byte i).
static inline unsigned pack_flags(uint64_t flags) { return (unsigned)(((flags >> 7) * 0x0102040810204080ULL) >> 56); }

// Index (0..7) of the lowest byte holding a flag; flags must not be 0.
static inline int first_flag(uint64_t flags) { return __builtin_ctzll(flags) >> 3; }

// Bytes that hold `value` in `key` and 0 in `aux`: the pixels a fill may take.
static inline uint64_t free_bytes(const unsigned char* key, const unsigned char* aux, uint64_t value_bytes) {
    return zero_bytes((load_word(key) ^ value_bytes) | load_word(aux));
}

#endif
