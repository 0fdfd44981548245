/*
 * Reads and writes streams in full, tells whether a path leads to one of the input files, and puts
 * output in place only once it is complete. A StagedFile opens a hidden temporary file beside its
 * destination; the caller fills it, and publish() flushes, syncs and closes it before renaming it
 * over the destination. Without a successful publish(), the destructor deletes the temporary file
 * and the destination keeps its old content.
 */
#include "tools/pelskari/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pelskari/cli_error.h"

namespace cli {

static bool id_from_stat(const struct stat& st, FileId* id) {
    if (!S_ISREG(st.st_mode)) return false;  // pipes and terminals are nobody's file
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    return true;
}

bool file_id_of(const std::string& path, FileId* id) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && id_from_stat(st, id);
}

bool file_id_of(FILE* stream, FileId* id) {
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && id_from_stat(st, id);
}

// A target that does not exist yet, or is not a regular file, passes. The id comes from the file
// and not from the path's spelling, so an input reached through a link is caught too.
void refuse_input_as_output(const std::string& target, const std::vector<FileId>& inputs) {
    FileId id;
    if (!file_id_of(target, &id)) return;
    for (const FileId& in : inputs)
        if (in == id) fail(target + " is the input itself; choose another output");
}

bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns less than n only when the stream ends first; a read error other than an interruption
// goes to fail.
size_t read_fully(FILE* in, void* buffer, size_t n, const std::string& name) {
    size_t got = 0;
    while (got < n) {
        stop_if_interrupted();
        size_t k = fread((char*)buffer + got, 1, n - got, in);
        got += k;
        if (k > 0) continue;
        if (ferror(in)) {
            int e = errno;
            stop_if_interrupted();
            if (e == EINTR) {
                // A signal cut the read short: the error flag is cleared and reading resumes after
                // the bytes already got.
                clearerr(in);
                continue;
            }
            errno = e;
            fail("cannot read " + name + ": " + system_error_text());
        }
        break;  // end of the stream
    }
    return got;
}

void write_fully(FILE* out, const void* buffer, size_t n, const std::string& name) {
    size_t put = 0;
    while (put < n) {
        size_t k = fwrite((const char*)buffer + put, 1, n - put, out);
        put += k;
        if (k > 0) continue;
        int e = errno;
        stop_if_interrupted();
        if (e == EINTR) {
            clearerr(out);
            continue;
        }
        errno = e;
        fail("cannot write " + name + ": " + system_error_text());
    }
}

static mode_t creation_mode() {
    // The umask can only be read by setting it, so it is zeroed and put back at once, and the
    // result is kept for later calls. A umask of 022 gives 0644.
    static mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return (mode_t)(0666 & ~mask);
    }();
    return mode;
}

// Where a file written to `path` lands: through a symbolic link, the file it
// names, as writing in place would.
static std::string landing_place(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;  // a dangling link is replaced by the file
    std::string resolved = real;
    free(real);
    return resolved;
}

StagedFile::StagedFile(const std::string& name) : target_(name) {
    creation_mode();
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail("cannot create " + name + ": it is a directory");
    std::string target = landing_place(name);
    landing_ = target;
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The same directory keeps the rename within one file system: out/a.y4m is staged as
    // out/.a.y4m.partial- plus six characters from mkstemp.
    std::string temp = dir + "." + base + ".partial-XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) fail("cannot create " + name + ": " + system_error_text());
    temp_ = temp;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(temp_.c_str());
        fail("cannot create " + name + ": " + system_error_text());
    }
    static const size_t kBuffer = 1 << 20;
    setvbuf(file_, nullptr, _IOFBF, kBuffer);
}

StagedFile::~StagedFile() {
    if (file_) fclose(file_);
    if (!published_ && !temp_.empty()) unlink(temp_.c_str());
}

void StagedFile::finish() {
    if (!file_) return;
    // Cleared before anything can fail, so the destructor does not close the stream again and a
    // second finish() does nothing.
    FILE* f = file_;
    file_ = nullptr;
    // mkstemp makes the file private to its owner; fchmod gives it the mode of an ordinarily
    // created file.
    bool ok = fflush(f) == 0 && fchmod(fileno(f), creation_mode()) == 0 && fsync(fileno(f)) == 0;
    int e = errno;
    if (fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        errno = e;
        fail("cannot write " + target_ + ": " + system_error_text());
    }
}

void StagedFile::publish() {
    finish();
    if (rename(temp_.c_str(), landing_.c_str()) != 0) fail("cannot create " + target_ + ": " + system_error_text());
    published_ = true;
}

}  // namespace cli
