// The number of recorded corrections, shown in the filter window's title.
#include "core/texts.h"
#include "corrections/corrections.h"
#include "ui/ui.h"

// The title's fixed text plus at most 11 characters of a signed 32-bit number.
#define STEP_TITLE_BYTES 64
static_assert(sizeof(TEXT_STEP_COUNT_TITLE) + 11 <= STEP_TITLE_BYTES, "step count title fits");

void show_step_count(HWND hwnd) {
    char title[STEP_TITLE_BYTES];
    wsprintfA(title, TEXT_STEP_COUNT_TITLE, (int)corrections_state.correction_count);
    SetWindowTextA(hwnd, title);
}
