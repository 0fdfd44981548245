// The filter window: message routing, buttons, pen cursors, the step count.
#ifndef PELSKARI_UI_UI_H
#define PELSKARI_UI_UI_H

#include "core/host_types.h"
#include "core/pens.h"
#include "core/settings.h"

#define BUTTON_COUNT 7
enum button_id {
    BUTTON_TABLE_LOAD = 40121,
    BUTTON_TABLE_SAVE = 40122,
    BUTTON_TABLE_CLEAR = 40123,
    BUTTON_CSV_LOAD = 40124,
    BUTTON_CSV_SAVE = 40125,
    BUTTON_CSV_UNDO = 40126,
    BUTTON_CHB_FROM_FRAME = 40127,
};
#define UNDO_KEY 0x55  // 'U'

// Each pen has a cursor per preview zoom 1 and 2.
#define PEN_CURSOR_SCALES 2
#define PEN_CURSOR_COUNT (PEN_MAX * PEN_CURSOR_SCALES)
// Cursor of pen 1..5 at scale 1 or 2.
#define PEN_CURSOR_ID(pen, scale) (50000 + 10 * (pen) + (scale))
// Its place in pen_cursors, which holds them pen by pen, scale 1 first.
#define PEN_CURSOR_INDEX(pen, scale) (PEN_CURSOR_SCALES * ((pen) - 1) + (scale) - 1)
// Loads the ten pen cursors from the module's resources.
void load_pen_cursors(HINSTANCE instance);

// The filter window's module-wide state: the handles the module made or loaded.
struct ui_record {
    HFONT button_font;
    HWND button_windows[BUTTON_COUNT];  // in order of creation
    HCURSOR pen_cursors[PEN_CURSOR_COUNT];
};
extern ui_record ui_state;

// As at load: no handles.
void reset_ui_state(void);

BOOL HOST_CALL func_WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp);
void create_buttons(HWND hwnd, void* editp, FILTER* fp);
void show_step_count(HWND hwnd);

// What a press of button `id` does; 0 for an id that is none of ours.
int press_button(HWND hwnd, int id, void* editp, FILTER* fp);

// Sets the cursor of the current pen at the preview's zoom. Returns 0 when
// the filter window has no owner (no preview to measure), else 1.
int set_pen_cursor(HWND hwnd, LPARAM position, FILTER* fp);
// Screen pixels per frame pixel, estimated from the pointer's screen x, the
// owner's left edge and the pointer's frame x.
double display_scale(int screen_x, int owner_left, int frame_x);

#endif
