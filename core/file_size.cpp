#include "core/file_size.h"

#include <sys/stat.h>
#include <sys/types.h>

long long regular_file_size(const char* path) {
#ifdef _WIN32
    // the 64-bit size: a 32-bit stat cannot tell files past 2 GB
    struct _stati64 info;
    if (_stati64(path, &info) != 0) return -1;
    return (info.st_mode & _S_IFMT) == _S_IFREG ? (long long)info.st_size : -1;
#else
    struct stat info;
    if (stat(path, &info) != 0) return -1;
    return S_ISREG(info.st_mode) ? (long long)info.st_size : -1;
#endif
}
