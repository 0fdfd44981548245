// Output composition: optionally the chB frame instead of the image, then the
// final key mask shown as flat mask colours or a tint.
#include <stdint.h>
#include <string.h>

#include "core/bands.h"
#include "core/buffers.h"
#include "core/settings.h"
#include "pipeline/pipeline.h"

// What the bands of composition read: the frame, and the chB frame or the
// colours.
struct compose_job {
    const frame_run* run;
    const PIXEL_YC* chb;
    int type;  // the mask-type track bar: its mask_type bits choose what is painted
    PIXEL_YC color1, color2;
};

static void copy_rows(int from, int to, void* arg) {
    const compose_job* job = (const compose_job*)arg;
    const frame_run* run = job->run;
    for (int y = from; y < to; ++y)
        memcpy(host_row(run, y), job->chb + run->pitch * y, (size_t)run->w * sizeof(PIXEL_YC));
}

void fetch_chb_frame(const frame_run* run, int m) {
    compose_job job = {run, (const PIXEL_YC*)run->fp->exfunc->get_ycp(run->editp, m), 0, {0, 0, 0}, {0, 0, 0}};
    if (!job.chb) return;
    run_in_bands(run->h, copy_rows, &job);
}

// Painting works on four pixels (24 bytes, three 64-bit words) at a time,
// choosing every byte by a select mask, so a noisy mask costs no more than a
// clean one.
struct four_pixels {
    uint64_t word[3];
};

static four_pixels repeat4(PIXEL_YC c) {
    PIXEL_YC four[4] = {c, c, c, c};
    four_pixels r;
    memcpy(r.word, four, sizeof four);
    return r;
}

// keyed_select[bits]: all ones over the pixels whose bit is set (bit i = pixel i).
static four_pixels keyed_select[16];
static int keyed_select_ready;

static void prepare_keyed_select(void) {
    for (int bits = 0; bits < 16; ++bits) {
        PIXEL_YC four[4];
        for (int i = 0; i < 4; ++i) {
            short v = (bits >> i) & 1 ? (short)-1 : (short)0;
            four[i].y = four[i].cb = four[i].cr = v;
        }
        memcpy(keyed_select[bits].word, four, sizeof four);
    }
    keyed_select_ready = 1;
}

// Bit i set when mask byte i of the four is nonzero.
static inline unsigned keyed_bits(const unsigned char* mask) {
    uint32_t m;
    memcpy(&m, mask, 4);
    uint32_t nonzero = (((m & 0x7f7f7f7fu) + 0x7f7f7f7fu) | m) & 0x80808080u;
    return ((nonzero >> 7) * 0x01020408u) >> 24 & 0xf;
}

static void paint_rows(int from, int to, void* arg) {
    const compose_job* job = (const compose_job*)arg;
    const frame_run* run = job->run;
    const PIXEL_YC color1 = job->color1, color2 = job->color2;
    const uint64_t keyed_on = (job->type & MASK_TYPE_KEYED) ? ~(uint64_t)0 : 0;
    const uint64_t kept_on = (job->type & MASK_TYPE_KEPT) ? ~(uint64_t)0 : 0;
    const four_pixels c1 = repeat4(color1), c2 = repeat4(color2);
    const int w = run->w, w4 = w & ~3;
    for (int y = from; y < to; ++y) {
        const unsigned char* mask = key_mask + MASK_AT(0, y);
        PIXEL_YC* row = host_row(run, y);
        for (int x = 0; x < w4; x += 4) {
            unsigned bits = keyed_bits(mask + x);
            // runs of one kind are the common case: no need to read the pixels
            if (bits == 0 || bits == 15) {
                uint64_t on = bits ? keyed_on : kept_on;
                if (on) memcpy(row + x, bits ? c1.word : c2.word, sizeof c1.word);
                continue;
            }
            const four_pixels& keyed = keyed_select[bits];
            uint64_t v[3];
            memcpy(v, row + x, sizeof v);
            for (int i = 0; i < 3; ++i) {
                uint64_t m1 = keyed.word[i] & keyed_on, m2 = ~keyed.word[i] & kept_on;
                v[i] = (v[i] & ~(m1 | m2)) | (c1.word[i] & m1) | (c2.word[i] & m2);
            }
            memcpy(row + x, v, sizeof v);
        }
        for (int x = w4; x < w; ++x) {
            if (mask[x]) {
                if (keyed_on) row[x] = color1;
            } else if (kept_on) {
                row[x] = color2;
            }
        }
    }
}

static void tint_rows(int from, int to, void* arg) {
    const compose_job* job = (const compose_job*)arg;
    const frame_run* run = job->run;
    const PIXEL_YC p = job->color1;
    for (int y = from; y < to; ++y) {
        const unsigned char* mask = key_mask + MASK_AT(0, y);
        PIXEL_YC* row = host_row(run, y);
        for (int x = 0; x < run->w; ++x) {
            if (!mask[x]) continue;
            row[x].y = (short)((row[x].y + p.y) / 2);
            row[x].cb = (short)((row[x].cb + p.cb) / 2);
            row[x].cr = (short)((row[x].cr + p.cr) / 2);
        }
    }
}

void compose_output(const frame_run* run) {
    const FILTER* fp = run->fp;
    // The chB frame number wraps like the host's own 32-bit arithmetic would.
    int m = (int)((unsigned)run->number + (unsigned)fp->track[TRACK_CHB_OFFSET]);
    if (fp->check[CHECK_CHB_REPLACE] || fp->check[CHECK_CHB_ALONE]) fetch_chb_frame(run, m);
    if (fp->check[CHECK_CHB_ALONE]) return;
    compose_job job = {run, NULL, fp->track[TRACK_MASK_TYPE], pipeline_state.mask_color1_yc,
                       pipeline_state.mask_color2_yc};
    if (job.type != MASK_TYPE_TINT) {
        if (!keyed_select_ready) prepare_keyed_select();
        run_in_bands(run->h, paint_rows, &job);
    } else {
        run_in_bands(run->h, tint_rows, &job);
    }
}
