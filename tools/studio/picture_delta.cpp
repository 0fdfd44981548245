/*
 * Turns a picture into copy and fill records and applies such records to a pixel buffer.
 * encode_picture() finds the stretches that changed and encode_span() splits each into fills and
 * copies, gathered as words and written out low byte first. apply_picture() walks the records in
 * order, checking each against the data and the picture before writing its pixels.
 */
#include "tools/studio/picture_delta.h"

#include <string.h>

#include <vector>

namespace studio {

namespace {

// The flag shares a word with the length, so a run must stay below 2^31 pixels.
const uint32_t kFill = 0x80000000u;
// Unchanged pixels shorter than this inside a changed stretch are sent along,
// cheaper than a record of their own.
const size_t kJoinGap = 16;
// A flat stretch at least this long becomes a fill.
const size_t kMinFill = 8;

void put(std::vector<uint32_t>& out, uint32_t w) { out.push_back(w); }

// Records for now[from, to), all of which is sent.
void encode_span(std::vector<uint32_t>& out, const uint32_t* now, size_t from, size_t to) {
    size_t copy_from = from;
    auto flush_copy = [&](size_t end) {
        // Nothing is pending when a span opens with a fill or two fills adjoin.
        if (end == copy_from) return;
        put(out, (uint32_t)(end - copy_from));
        put(out, (uint32_t)copy_from);
        out.insert(out.end(), now + copy_from, now + end);
    };
    size_t i = from;
    while (i < to) {
        size_t j = i + 1;
        while (j < to && now[j] == now[i]) ++j;
        // With 3 mixed pixels at 100 and then 10 equal ones, a copy of 5 words and a fill of 3
        // replace a copy of 15. A shorter flat stretch stays pending and joins the next copy.
        if (j - i >= kMinFill) {
            flush_copy(i);
            put(out, kFill | (uint32_t)(j - i));
            put(out, (uint32_t)i);
            put(out, now[i]);
            copy_from = j;
        }
        i = j;
    }
    flush_copy(to);
}

}  // namespace

std::string encode_picture(const uint32_t* now, const uint32_t* before, size_t pixels) {
    std::vector<uint32_t> out;
    if (!before) {
        encode_span(out, now, 0, pixels);
    } else {
        size_t i = 0;
        while (i < pixels) {
            while (i < pixels && now[i] == before[i]) ++i;
            if (i == pixels) break;
            // quiet counts the unchanged pixels at the tail, which are cut off the span. If only
            // pixels 10 and 20 changed, the gap of 9 is bridged, the loop stops at i = 37 with
            // quiet = 16, and the span is [10, 21).
            size_t start = i, quiet = 0;
            for (; i < pixels && quiet < kJoinGap; ++i) quiet = now[i] == before[i] ? quiet + 1 : 0;
            encode_span(out, now, start, i - quiet);
        }
    }
    std::string bytes(out.size() * 4, '\0');
    const uint32_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    // Equal pictures give no words, hence an empty string, which apply_picture() accepts as no
    // change.
    if (first == 1 && !out.empty()) {  // a little-endian machine: the words as they are
        memcpy(&bytes[0], out.data(), bytes.size());
        return bytes;
    }
    for (size_t k = 0; k < out.size(); ++k)
        for (int b = 0; b < 4; ++b) bytes[4 * k + b] = (char)(out[k] >> (8 * b));
    return bytes;
}

// Records before a malformed one have already been applied when this returns false.
bool apply_picture(const std::string& encoded, uint32_t* pixels, size_t count) {
    if (encoded.size() % 4) return false;
    size_t words = encoded.size() / 4, k = 0;
    auto word = [&](size_t at) {
        uint32_t w = 0;
        for (int b = 0; b < 4; ++b) w |= (uint32_t)(unsigned char)encoded[4 * at + b] << (8 * b);
        return w;
    };
    while (k < words) {
        if (k + 2 > words) return false;
        uint32_t head = word(k), start = word(k + 1);
        size_t length = head & ~kFill;
        // start is tested first so that count - start cannot wrap around.
        if (start > count || length > count - start) return false;
        if (head & kFill) {
            if (k + 3 > words) return false;
            uint32_t v = word(k + 2);
            for (size_t p = 0; p < length; ++p) pixels[start + p] = v;
            k += 3;
        } else {
            if (k + 2 + length > words) return false;
            for (size_t p = 0; p < length; ++p) pixels[start + p] = word(k + 2 + p);
            k += 2 + length;
        }
    }
    return true;
}

}  // namespace studio
