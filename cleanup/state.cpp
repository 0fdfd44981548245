// Scratch storage of the clean-up stages.
#include "cleanup/cleanup.h"

seed_point region_stack[SEED_STACK_CAPACITY];
seed_point flood_stack[SEED_STACK_CAPACITY];
seed_point contour_points[CONTOUR_CAPACITY];
