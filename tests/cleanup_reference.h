// The clean-up stages written as plainly as they are defined, step by step
// and pixel by pixel, over the module's key_mask and aux_map: the reference
// the module's stages must match byte for byte, however they get there.
#ifndef PELSKARI_TESTS_CLEANUP_REFERENCE_H
#define PELSKARI_TESTS_CLEANUP_REFERENCE_H

namespace literal {

void remove_grains(int w, int h, int limit);
void round_edges(int w, int h, int s);
// How many fills so far ended on a full seed stack.
int scans_cut_short();

}  // namespace literal

#endif
