// The one place the module gets its Win32 calls from: the real headers on
// Windows, our own small headless layer everywhere else.
#ifndef PELSKARI_PLATFORM_WIN32_H
#define PELSKARI_PLATFORM_WIN32_H

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlwapi.h>
#else
#include "platform/headless/win32_api.h"
#endif

#endif
