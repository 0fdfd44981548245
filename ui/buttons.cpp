// The seven push buttons the module adds to the filter window, with their font.
#include <stdint.h>
#include <string.h>

#include "core/texts.h"
#include "ui/ui.h"

// Builds the filter window's button column from one constant table, so a button's label, id and
// place are set in a single row. create_buttons first picks a top and step to suit the host's
// version, then makes the shared font and creates the buttons in table order, keeping the handles
// in ui_state. A press returns as WM_COMMAND carrying the row's id, which func_WndProc hands to
// press_button.
ui_record ui_state;

void reset_ui_state(void) { ui_state = ui_record{}; }

struct button_row {
    int order;  // of creation
    const char* label;
    int id;
    int slot;  // row in the column; slots 3 and 7 stay empty between the groups
};

static constexpr button_row button_rows[BUTTON_COUNT] = {
    {1, TEXT_BUTTON_TABLE_CLEAR, BUTTON_TABLE_CLEAR, 0},
    {2, TEXT_BUTTON_TABLE_LOAD, BUTTON_TABLE_LOAD, 1},
    {3, TEXT_BUTTON_TABLE_SAVE, BUTTON_TABLE_SAVE, 2},
    {4, TEXT_BUTTON_CSV_UNDO, BUTTON_CSV_UNDO, 4},
    {5, TEXT_BUTTON_CSV_LOAD, BUTTON_CSV_LOAD, 5},
    {6, TEXT_BUTTON_CSV_SAVE, BUTTON_CSV_SAVE, 6},
    {7, TEXT_BUTTON_CHB_FROM_FRAME, BUTTON_CHB_FROM_FRAME, 8},
};

// Evaluated at compile time. A BUTTON_COUNT raised without a new row leaves a zeroed row, whose
// order 0 fails the check.
static constexpr bool rows_in_creation_order() {
    for (int i = 0; i < BUTTON_COUNT; ++i)
        if (button_rows[i].order != i + 1) return false;
    return true;
}
static_assert(rows_in_creation_order(), "button rows are listed in the order they are created");

#define BUTTON_LEFT 206
#define BUTTON_WIDTH 100
#define BUTTON_HEIGHT 18
#define BUTTON_STYLE (WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_VCENTER)

struct button_layout {
    int top, step;
};
static const button_layout default_layout = {276, 20};
static const button_layout layout_for_9c = {310, 22};  // hosts whose version text is "?.?9c"

static button_layout layout_for_host(void* editp, FILTER* fp) {
    SYS_INFO info;
    memset(&info, 0, sizeof info);
    if (!fp->exfunc->get_sys_info || !fp->exfunc->get_sys_info(editp, &info) || !info.info) return default_layout;
    const char* version = info.info;
    // The length test comes first, so indexes 3 and 4 are within the text: "0.99c" matches,
    // "0.99d" does not.
    if (strlen(version) == 5 && version[3] == '9' && version[4] == 'c') return layout_for_9c;
    return default_layout;
}

void create_buttons(HWND hwnd, void* editp, FILTER* fp) {
    button_layout layout = layout_for_host(editp, fp);
    ui_state.button_font = CreateFontA(12, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_MODERN, TEXT_BUTTON_FONT_FACE);
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        const button_row& row = button_rows[i];
        // Slot 4 lands at 276 + 4 * 20 = 356 by default, or 310 + 4 * 22 = 398 on 9c. For a child
        // window the menu argument carries the control id.
        HWND button = CreateWindowExA(0, "BUTTON", row.label, BUTTON_STYLE, BUTTON_LEFT,
                                      layout.top + row.slot * layout.step, BUTTON_WIDTH, BUTTON_HEIGHT, hwnd,
                                      (HMENU)(uintptr_t)row.id, fp->dll_hinst, NULL);
        ui_state.button_windows[i] = button;
        // The button uses this font without copying it, so the font must outlive the buttons.
        SendMessageA(button, WM_SETFONT, (WPARAM)ui_state.button_font, 0);
    }
}
