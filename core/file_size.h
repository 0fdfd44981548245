// What a chosen path holds, asked of the file system without opening it: a
// load must never open a pipe (which blocks until a writer comes) or a device
// (which may never end).
#ifndef PELSKARI_CORE_FILE_SIZE_H
#define PELSKARI_CORE_FILE_SIZE_H

// The byte count of the regular file at path; -1 when the path holds none
// (missing, a folder, a pipe, a device) or cannot be asked about.
long long regular_file_size(const char* path);

#endif
