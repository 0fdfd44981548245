// The two sweeps of grain removal on bit planes of the mask.
#ifndef PELSKARI_CLEANUP_GRAIN_BITS_H
#define PELSKARI_CLEANUP_GRAIN_BITS_H

// Both sweeps, keyed regions first, with the key_mask result of
// fill_small_region started at every unmarked pixel of the sweep's kind in
// raster order, seed stack limit included. aux_map is neither read nor
// written; pixel_list is scratch. Returns 0, having changed nothing, when
// a byte of the frame is neither 0 nor 1 or the scratch is too small for
// the limit; the caller sweeps pixel by pixel then.
int sweep_grains_on_bits(int w, int h, int limit);

#endif
