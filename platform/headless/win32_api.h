// Headless stand-ins for the Win32 calls the module makes, with the types and
// constants they need. Only what the module uses; behaviour as the module relies
// on it. The model behind them (windows, cursor, message boxes) is in model.h.
#ifndef PELSKARI_PLATFORM_HEADLESS_WIN32_API_H
#define PELSKARI_PLATFORM_HEADLESS_WIN32_API_H

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef unsigned short WORD;

struct HWND__;
struct HINSTANCE__;
struct HCURSOR__;
struct HFONT__;
struct HMENU__;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HCURSOR__* HCURSOR;
typedef HFONT__* HFONT;
typedef HMENU__* HMENU;

struct RECT {
    int left, top, right, bottom;
};
struct POINT {
    int x, y;
};

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEINTRESOURCEA(i) ((LPSTR)((uintptr_t)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

// memory
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_RELEASE 0x00008000
#define PAGE_READWRITE 0x04
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type);

// files
#define MOVEFILE_REPLACE_EXISTING 0x1
#define MOVEFILE_WRITE_THROUGH 0x8
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
#define REPLACEFILE_IGNORE_MERGE_ERRORS 0x2
// Moves replacement over replaced, which must exist, giving it replaced's
// mode; no backup is made (backup must be NULL).
BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude, LPVOID reserved);
void PathRemoveExtensionA(LPSTR path);

// windows and messages
#define GW_OWNER 4
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define BS_PUSHBUTTON 0x00000000L
#define BS_VCENTER 0x00000C00L
#define WM_SETFONT 0x0030
#define WM_COMMAND 0x0111
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
HWND GetWindow(HWND hwnd, UINT cmd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);

// cursors
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(POINT* point);

// message boxes
#define MB_OK 0x00000000L
#define MB_YESNO 0x00000004L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_TYPEMASK 0x0000000FL
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// text; like the real one, output stops at 1024 bytes including the NUL
int wsprintfA(LPSTR out, LPCSTR format, ...);

// fonts
#define FW_MEDIUM 500
#define SHIFTJIS_CHARSET 128
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define PROOF_QUALITY 2
#define DEFAULT_PITCH 0
#define FF_MODERN (3 << 4)
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face);

// line walk
typedef void(CALLBACK* LINEDDAPROC)(int x, int y, LPARAM data);
BOOL LineDDA(int x0, int y0, int x1, int y1, LINEDDAPROC callback, LPARAM data);

#endif
