#include "frontend/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/errors.h"

namespace frontend {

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

void refuse_input_as_output(const std::string& target, const std::vector<FileId>& inputs) {
    FileId id;
    if (!file_id_of(target, &id)) return;
    for (const FileId& in : inputs)
        if (in == id) fail(target + " is " + in.role + " itself; choose another output");
}

void refuse_control_bytes(const std::string& path) {
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) fail("the file name " + path + " holds a control byte; choose another name");
}

void refuse_unwritable(const std::string& path) {
    // Replacing a file takes only the folder's permission; writing it takes
    // the file's own, which is what the user would need to write it by hand.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
        fail("cannot write " + path + ": " + system_error_text());
}

// The folder a new file at path goes into (through a symbolic link, the
// folder of the file it names).
static std::string folder_of(const std::string& path);

void refuse_uncreatable(const std::string& path) {
    struct stat st;
    bool there = stat(path.c_str(), &st) == 0;
    if (there && S_ISDIR(st.st_mode)) fail("cannot create " + path + ": it is a directory");
    if (there && !S_ISREG(st.st_mode)) return;  // a pipe or a device is written as it is
    std::string folder = folder_of(path);
    if (access(folder.c_str(), W_OK | X_OK) != 0) fail("cannot create " + path + ": " + system_error_text());
}

void refuse_output(const std::string& path, const std::vector<FileId>& inputs) {
    refuse_control_bytes(path);
    refuse_input_as_output(path, inputs);
    refuse_unwritable(path);
    refuse_uncreatable(path);
}

void add_file_id(const std::string& path, const char* role, std::vector<FileId>* ids) {
    FileId id;
    id.role = role;
    if (!path.empty() && file_id_of(path, &id)) ids->push_back(id);
}

bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string kind_of_file(const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISDIR(st.st_mode)) return "a directory";
    return "a regular file";
}

static bool closed_at_start[3];

void hold_closed_standard_streams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        int held = open("/dev/null", O_RDWR);
        if (held >= 0 && held != fd) {  // the lowest free number is fd itself
            dup2(held, fd);
            close(held);
        }
    }
}

bool standard_stream_was_closed(int fd) { return fd >= 0 && fd < 3 && closed_at_start[fd]; }

FILE* open_to_read(const std::string& path) {
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) fail("cannot read " + path + ": " + system_error_text());
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(in);
        fail("cannot read " + path + ": it is a directory");
    }
    return in;
}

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

void fail_to_write(const std::string& name) {
    // A reader that went away (as `head` does) is no error to report: end
    // quietly, as a program killed by SIGPIPE would.
    if (errno == EPIPE) throw Error("", EXIT_CLOSED_PIPE);
    fail("cannot write " + name + ": " + system_error_text());
}

static const size_t kWriteBackBytes = (size_t)32 << 20;

void start_write_back(int fd, size_t bytes, size_t& unsynced) {
    unsynced += bytes;
    if (unsynced < kWriteBackBytes) return;
    unsynced = 0;
    (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void write_fully(FILE* out, const void* buffer, size_t n, const std::string& name) {
    // The stream buffers: a write that failed may still count as done, so
    // its error flag is what tells.
    size_t put = fwrite(buffer, 1, n, out);
    if (put < n || ferror(out)) fail_to_write(name);
}

// The longest name a directory entry can have there.
static size_t name_limit(const std::string& dir) {
    long limit = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? (size_t)limit : 255;
}

static mode_t creation_mode() {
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

// The same place for every name of a file that may not exist yet: links
// followed, the folder made absolute.
static std::string output_place(const std::string& path) {
    std::string target = landing_place(path);
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) return target;
    std::string place = std::string(real) + "/" + base;
    free(real);
    return place;
}

static std::string folder_of(const std::string& path) {
    std::string target = landing_place(path);
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

bool same_output(const std::string& a, const std::string& b) {
    FileId ia, ib;
    if (file_id_of(a, &ia) && file_id_of(b, &ib)) return ia == ib;
    return output_place(a) == output_place(b);
}

// The hidden temporary name beside base: as long as the name allows, and
// shortened from the end of base where the directory cannot hold it.
static std::string temporary_name(const std::string& dir, const std::string& base) {
    static const char kTail[] = ".partial-XXXXXX";
    size_t room = name_limit(dir) - 1 - (sizeof kTail - 1);  // less the leading dot
    return dir + "." + base.substr(0, std::min(base.size(), room)) + kTail;
}

void keep_owner(int fd, uid_t owner, gid_t group) {
    // Where the process may not give the file away (it is not root), the
    // group may still be one of its own; the owner is then the process's.
    if (fchown(fd, owner, group) != 0) {
        int ignored = fchown(fd, (uid_t)-1, group);
        (void)ignored;
    }
}

StagedFile::StagedFile(const std::string& name) : target_(name) {
    creation_mode();
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail("cannot create " + name + ": it is a directory");
    std::string target = landing_place(name);
    landing_ = target;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A pipe or a device takes the output as it comes: nothing to rename.
        int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) fail("cannot write " + name + ": " + system_error_text());
        direct_ = true;
        open_stream(fd);
        return;
    }
    refuse_unwritable(target);
    if (stat(target.c_str(), &st) == 0) {  // the replaced file's mode, owner and group stay
        mode_ = st.st_mode & 07777;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = temporary_name(dir, base);
    int fd;
    {
        OutputsCommitted creating;  // a stop in between would leave the file unknown
        fd = mkstemp(&temp[0]);
        if (fd >= 0) add_temporary_file(temp);
    }
    if (fd < 0) fail("cannot create " + name + ": " + system_error_text());
    temp_ = temp;
    open_stream(fd);
}

void StagedFile::open_stream(int fd) {
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int e = errno;
        close(fd);
        if (!temp_.empty()) {
            unlink(temp_.c_str());
            remove_temporary_file(temp_);
        }
        temp_.clear();
        errno = e;
        fail("cannot create " + target_ + ": " + system_error_text());
    }
    static const size_t kBuffer = 1 << 20;
    setvbuf(file_, nullptr, _IOFBF, kBuffer);
}

StagedFile::~StagedFile() {
    if (file_) fclose(file_);
    if (!published_ && !temp_.empty()) {
        unlink(temp_.c_str());
        remove_temporary_file(temp_);
    }
}

void StagedFile::finish() {
    if (!file_) return;
    FILE* f = file_;
    file_ = nullptr;
    if (!direct_ && mode_ != (mode_t)-1) keep_owner(fileno(f), owner_, group_);
    bool ok = fflush(f) == 0 && !ferror(f) &&
              (direct_ || (fchmod(fileno(f), mode_ != (mode_t)-1 ? mode_ : creation_mode()) == 0 &&
                           fsync(fileno(f)) == 0));
    int e = errno;
    if (fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        errno = e;
        fail_to_write(target_);
    }
}

void StagedFile::publish() {
    finish();
    if (direct_) return;
    OutputsCommitted moving;
    if (rename(temp_.c_str(), landing_.c_str()) != 0) fail("cannot create " + target_ + ": " + system_error_text());
    remove_temporary_file(temp_);
    published_ = true;
}

}  // namespace frontend
