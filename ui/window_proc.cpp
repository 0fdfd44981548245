// Message handling: not built yet; asks for nothing.
#include "ui/ui.h"

HFONT button_font;
HWND button_windows[BUTTON_COUNT];

BOOL HOST_CALL func_WndProc(HWND, UINT, WPARAM, LPARAM, void*, FILTER*) { return 0; }
void create_buttons(HWND, void*, FILTER*) {}
void show_step_count(HWND) {}
