// Files of the programs over the filter: reading with clear errors, the
// identity of a file (so an output never replaces an input), and output staged
// beside its target and moved into place only when complete.
#ifndef PELSKARI_FRONTEND_FILES_H
#define PELSKARI_FRONTEND_FILES_H

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace frontend {

struct FileId {
    dev_t dev;
    ino_t ino;
    const char* role = "the input";  // what the command reads it as, for messages
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
// The identity of an existing file; false when there is none.
bool file_id_of(const std::string& path, FileId* id);
bool file_id_of(FILE* stream, FileId* id);
// Fails when target is one of the input files.
void refuse_input_as_output(const std::string& target, const std::vector<FileId>& inputs);
// Adds the identity of the file at path, when there is one.
void add_file_id(const std::string& path, const char* role, std::vector<FileId>* ids);
// The refusals every file the program writes passes, whichever path writes
// it (render's OUT, teach's saves and previews, the studio's save buttons):
// a name with a control byte, one of `inputs` (by device and inode, so hard
// and symbolic links count), and an existing file the user could not write
// itself, and a folder where no new file can be made. Fails with one line.
void refuse_output(const std::string& path, const std::vector<FileId>& inputs);
// Fails when a file name holds a NUL or another control byte, which no
// message, teach command or shell would show as it is.
void refuse_control_bytes(const std::string& path);
// Fails when an existing file at path is one the user could not write.
void refuse_unwritable(const std::string& path);
// Fails when no new file could be put at path: a directory is there, or its
// folder is missing or closed to the user. A pipe or a device there passes.
void refuse_uncreatable(const std::string& path);
// Gives the file open as fd the owner and group of the file it replaces, as
// far as the process may (the group alone where the owner cannot be given).
void keep_owner(int fd, uid_t owner, gid_t group);
// Whether writing to a and to b would land on the same file, existing or not.
bool same_output(const std::string& a, const std::string& b);

// Reads exactly n bytes; returns how many came before the end of the stream.
// A read error or an interruption fails with a message naming `name`.
size_t read_fully(FILE* in, void* buffer, size_t n, const std::string& name);
// Fails at the first failed write; a closed pipe ends the program quietly.
void write_fully(FILE* out, const void* buffer, size_t n, const std::string& name);
// The failure of a write (errno set) to `name`.
[[noreturn]] void fail_to_write(const std::string& name);
// Counts `bytes` more written to the file open as fd (through any
// descriptor of it) and, every kWriteBackBytes, starts their disk write
// without waiting for it: the file system would hold them (up to a tenth
// of the memory) for the sync that completes the file, which would then
// wait for all of them at once. Nothing happens on a pipe.
void start_write_back(int fd, size_t bytes, size_t& unsynced);

bool path_exists(const std::string& path);
// What a file that is no regular file is, for messages: "a named pipe", ...
std::string kind_of_file(const struct stat& st);

// Standard input, output and error that the program was started without are
// opened on /dev/null, so no file opened later takes their place; told
// apart afterwards by standard_stream_was_closed(0, 1 or 2).
void hold_closed_standard_streams();
bool standard_stream_was_closed(int fd);
// Opens a file to read; fails with the reason, also for a directory.
FILE* open_to_read(const std::string& path);

// A file written beside `target` under a hidden temporary name; finish()
// flushes and closes it, publish() moves it over the target, which keeps its
// mode, owner and group. Until published the temporary file is removed when the object goes,
// so a failed or interrupted run leaves the target as it was. A pipe or a
// device as target is written directly.
class StagedFile {
public:
    explicit StagedFile(const std::string& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    FILE* stream() { return file_; }
    const std::string& target() const { return target_; }
    // The file written, for a writer that opens it by name: the temporary
    // file, or the target itself when it is a pipe or a device.
    const std::string& written_path() const { return direct_ ? landing_ : temp_; }
    void finish();
    void publish();

private:
    void open_stream(int fd);
    std::string target_, landing_, temp_;
    FILE* file_ = nullptr;
    bool published_ = false;
    bool direct_ = false;         // a pipe or a device: no temporary file
    mode_t mode_ = (mode_t)-1;    // of the file replaced; -1 for a new one
    uid_t owner_ = (uid_t)-1;
    gid_t group_ = (gid_t)-1;
};

}  // namespace frontend

#endif
