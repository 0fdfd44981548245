// The chords of edge rounding, drawn along a closed trace.
#ifndef PELSKARI_CLEANUP_CHORDS_H
#define PELSKARI_CLEANUP_CHORDS_H

// Starts a phase on a frame of w x h pixels.
void chords_start_phase(int w, int h);
// Chords from every point of the trace in contour_points (n points) to the
// one `step` points further on, written with `value`.
void draw_chords(int n, int step, int value);

#endif
