// File-name calls: paths are Windows-932, so a walk over a path steps over
// double-byte characters, whose trail byte may be a backslash.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/headless/win32_api.h"

static int is_dbcs_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Removes the extension of the last path element: the part from its last dot.
// A backslash, a slash or a space starts the search anew, as on Windows.
void PathRemoveExtensionA(LPSTR path) {
    if (!path) return;
    char* dot = nullptr;
    for (char* p = path; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (is_dbcs_lead_byte(c) && p[1]) {
            ++p;  // a double-byte character is never a separator nor a dot
            continue;
        }
        if (c == '\\' || c == '/' || c == ' ')
            dot = nullptr;
        else if (c == '.')
            dot = p;
    }
    if (dot) *dot = 0;
}

// Windows refuses to replace a file the user may not write (a read-only
// one, or one whose access rights say so); here the same is the file's own
// write permission, whatever the folder's would allow.
static int may_write(const char* path) { return access(path, W_OK) == 0; }

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    if (!existing || !target) return FALSE;
    // As on Windows, a device or a pipe is never replaced by a file.
    struct stat st;
    if (lstat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return FALSE;
    if (stat(target, &st) == 0 && !may_write(target)) return FALSE;
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        FILE* f = fopen(target, "rb");
        if (f) {
            fclose(f);
            return FALSE;
        }
    }
    return rename(existing, target) == 0;
}

BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD, LPVOID, LPVOID) {
    struct stat st;
    if (!replaced || !replacement || backup || stat(replaced, &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    if (!may_write(replaced)) return FALSE;
    // The replaced file's owner and group stay, as far as the process may
    // give them (the group alone where it may not give the owner away); then
    // its mode, which a change of owner could have cut.
    if (chown(replacement, st.st_uid, st.st_gid) != 0) {
        int ignored = chown(replacement, (uid_t)-1, st.st_gid);
        (void)ignored;
    }
    if (chmod(replacement, st.st_mode & 07777) != 0) return FALSE;
    return rename(replacement, replaced) == 0;
}
