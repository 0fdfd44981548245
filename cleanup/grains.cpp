// Grain removal: not built yet; leaves the mask as it is.
#include "cleanup/cleanup.h"

void remove_grains(int, int, int) {}
void diagonal_flip_pass(int, int) {}
