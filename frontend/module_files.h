// The filter's table and correction files, loaded and saved through the
// filter's own buttons with its file dialog answered by the given path, as a
// user's clicks would. What the filter says in a message box becomes the
// error, converted from Windows-932 to UTF-8.
#ifndef PELSKARI_FRONTEND_MODULE_FILES_H
#define PELSKARI_FRONTEND_MODULE_FILES_H

#include <string>

#include <vector>

#include "frontend/files.h"
#include "host/sim_host.h"

namespace frontend {

void load_tables(host::SimHost& h, const std::string& path);
void load_corrections(host::SimHost& h, const std::string& path);
// The filter's save writes a new file and moves it over the one it names, so
// a pipe, a device or a directory there is refused before anything is done.
void refuse_replacing_special_file(const std::string& path, const char* what);
// The refusals every save through the filter's buttons passes, from the
// command line and the studio alike: those of every output (refuse_output,
// with `reads` the files the program reads: the clip, the other kind's
// loaded file) and a pipe, device or folder that the save would replace.
void refuse_module_save(const std::string& path, const char* what, const std::vector<FileId>& reads);
void save_tables(host::SimHost& h, const std::string& path);
void save_corrections(host::SimHost& h, const std::string& path);

// Windows-932 text to UTF-8; `verbatim` (a path the filter quoted) is kept
// byte for byte wherever it appears.
std::string windows932_to_utf8(const std::string& text, const std::string& verbatim = "");

}  // namespace frontend

#endif
