// The clean-up stages' scratch arrays: the two fills' seed stacks and the
// points of the outline traced last. Nothing in them lives past the call
// that fills them.
#include "cleanup/cleanup.h"

seed_point region_stack[SEED_STACK_CAPACITY];
seed_point flood_stack[SEED_STACK_CAPACITY];
seed_point contour_points[CONTOUR_CAPACITY];
