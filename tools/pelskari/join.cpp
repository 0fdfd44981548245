// pelskari join OUT PIECE...: the outputs of render --frames over
// consecutive ranges, one after another as one stream. YUV4MPEG2: the first
// piece's header, then the frames of every piece, each piece whole and of
// the first one's header; with --counts, of exactly its frames. Video files
// (.mov .webm .mkv .mp4): their packets copied (frontend/video_join.h).
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/media_kinds.h"
#include "frontend/video_join.h"
#include "tools/pelskari/commands.h"

namespace cli {

using frontend::fail;
using frontend::usage_error;

namespace {

// The longest header or FRAME line taken.
const size_t kMaxLine = 4096;
// Bytes copied at a time through memory.
const size_t kCopyChunk = (size_t)1 << 20;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A line up to its line end, which is not kept; false at the end of the stream.
bool read_line(FILE* in, const std::string& name, std::string* line) {
    line->clear();
    for (int c; (c = getc(in)) != EOF;) {
        if (c == '\n') return true;
        if (line->size() >= kMaxLine) fail(name + ": malformed YUV4MPEG2 stream: a line of more than 4096 bytes");
        line->push_back((char)c);
    }
    if (ferror(in)) fail("cannot read " + name + ": " + frontend::system_error_text());
    if (!line->empty()) fail(name + " is truncated: a line without its end");
    return false;
}

// The bytes of a frame's samples as a header gives them (chroma C420*, C422,
// C444, C444alpha, Cmono; 4:2:0 without one).
size_t frame_bytes_of(const std::string& header, const std::string& name) {
    if (header.compare(0, 10, "YUV4MPEG2 ") != 0) fail(name + " is no YUV4MPEG2 stream");
    long w = 0, h = 0;
    std::string chroma = "420";
    size_t at = 10;
    while (at < header.size()) {
        size_t end = header.find(' ', at);
        if (end == std::string::npos) end = header.size();
        std::string field = header.substr(at, end - at);
        if (!field.empty() && field[0] == 'W') w = atol(field.c_str() + 1);
        if (!field.empty() && field[0] == 'H') h = atol(field.c_str() + 1);
        if (!field.empty() && field[0] == 'C') chroma = field.substr(1);
        at = end + 1;
    }
    if (w <= 0 || h <= 0) fail(name + ": malformed YUV4MPEG2 stream: no size in its header");
    size_t pixels = (size_t)w * (size_t)h, cw = (size_t)(w + 1) / 2, ch = (size_t)(h + 1) / 2;
    if (chroma.compare(0, 3, "420") == 0) return pixels + 2 * cw * ch;
    if (chroma == "422") return pixels + 2 * cw * (size_t)h;
    if (chroma == "444") return 3 * pixels;
    if (chroma == "444alpha") return 4 * pixels;
    if (chroma == "mono") return pixels;
    fail(name + ": a chroma format join does not know: C" + chroma);
}

// Copies n bytes from where `in` stands to the end of `out` inside the
// kernel (copy_file_range: no pass through memory, or none at all where
// the file system shares the blocks), and leaves `in` after them. False
// where the system copies nothing between these two (a pipe, another file
// system on an older kernel): the caller copies through memory. *copied
// falls short of n only at the end of `in`.
bool copy_in_kernel(FILE* in, FILE* out, size_t n, const std::string& name, const std::string& shown, size_t* copied) {
    if (fflush(out) != 0) frontend::fail_to_write(shown);
    off_t at = ftello(in);
    if (at < 0) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t got = copy_file_range(fileno(in), &at, fileno(out), nullptr, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                frontend::stop_if_interrupted();
                continue;
            }
            if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                              errno == EBADF || errno == ETXTBSY))
                return false;
            fail("cannot copy " + name + " into " + shown + ": " + frontend::system_error_text());
        }
        if (got == 0) break;
        done += (size_t)got;
    }
    if (fseeko(in, at, SEEK_SET) != 0) fail("cannot read " + name + ": " + frontend::system_error_text());
    *copied = done;
    return true;
}

std::vector<long> counts_of(const std::string& text) {
    std::vector<long> counts;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(at, end - at);
        char* stop = nullptr;
        long n = strtol(part.c_str(), &stop, 10);
        if (part.empty() || *stop || n < 1) usage_error("--counts: give frame counts of 1 or more, not '" + text + "'");
        counts.push_back(n);
        at = end + 1;
    }
    return counts;
}

}  // namespace

int run_join(const CommandLine& cl) {
    if (cl.operands.size() < 2) usage_error("join needs OUT and at least one PIECE (see pelskari join --help)");
    const std::string& out = cl.operands[0];
    std::vector<std::string> pieces(cl.operands.begin() + 1, cl.operands.end());
    bool video = frontend::names_video_file(out);
    if (out != "-" && !ends_with(out, ".y4m") && !video)
        usage_error("join writes YUV4MPEG2 (OUT as .y4m or -) or a video file (.mov, .webm, .mkv, .mp4); PNG "
                    "sequences of several ranges join by their numbers when each range is rendered into the same "
                    "pattern");
    if (!video && (!cl.join_clip.empty() || cl.output.no_audio))
        usage_error(std::string(cl.join_clip.empty() ? "--no-audio" : "--clip") +
                    " is for video files: YUV4MPEG2 pieces hold their timestamps as frame numbers and no audio");
    std::vector<long> counts;
    if (!cl.join_counts.empty()) {
        counts = counts_of(cl.join_counts);
        if (counts.size() != pieces.size())
            usage_error("--counts gives " + std::to_string(counts.size()) + " counts for " +
                        std::to_string(pieces.size()) + " pieces");
    }
    if (video) {
        frontend::join_video_files(out, pieces, counts, cl.join_clip, cl.output.no_audio);
        frontend::stop_if_interrupted();
        return frontend::EXIT_OK;
    }
    std::vector<frontend::FileId> inputs;
    for (const std::string& p : pieces) frontend::add_file_id(p, "a piece", &inputs);
    bool to_stdout = out == "-";
    if (to_stdout && isatty(1)) usage_error("join will not write YUV4MPEG2 to a terminal; redirect standard output");
    if (!to_stdout) frontend::refuse_output(out, inputs);

    std::vector<FILE*> opened;
    struct Closer {
        std::vector<FILE*>& files;
        ~Closer() {
            for (FILE* f : files) fclose(f);
        }
    } closer{opened};
    // every piece opened before OUT is made: a missing one leaves nothing
    for (const std::string& p : pieces) opened.push_back(frontend::open_to_read(p));

    std::unique_ptr<frontend::StagedFile> staged;
    if (!to_stdout) staged.reset(new frontend::StagedFile(out));
    FILE* to = to_stdout ? stdout : staged->stream();
    const std::string shown = to_stdout ? std::string("standard output") : out;
    std::string first_header, line;
    std::vector<char> buffer;
    bool in_kernel = true;  // until the system copies nothing between two of them
    for (size_t k = 0; k < pieces.size(); ++k) {
        FILE* in = opened[k];
        const std::string& name = pieces[k];
        if (!read_line(in, name, &line)) fail(name + " is empty");
        size_t bytes = frame_bytes_of(line, name);
        if (k == 0) {
            first_header = line;
            line.push_back('\n');
            frontend::write_fully(to, line.data(), line.size(), shown);
        } else if (line != first_header) {
            fail(name + " has another header than " + pieces[0] + " ('" + line + "', not '" + first_header + "')");
        }
        long frames = 0;
        while (read_line(in, name, &line)) {
            frontend::stop_if_interrupted();
            if (line.compare(0, 5, "FRAME") != 0)
                fail(name + ": frame " + std::to_string(frames) + ": malformed YUV4MPEG2 stream: no FRAME marker");
            line.push_back('\n');
            frontend::write_fully(to, line.data(), line.size(), shown);
            size_t copied = 0;
            in_kernel = in_kernel && copy_in_kernel(in, to, bytes, name, shown, &copied);
            if (in_kernel && copied < bytes) fail(name + " is short: frame " + std::to_string(frames) + " is truncated");
            if (!in_kernel && buffer.empty()) buffer.resize(kCopyChunk);
            for (size_t left = in_kernel ? 0 : bytes; left > 0;) {
                size_t want = std::min(left, buffer.size());
                size_t got = frontend::read_fully(in, buffer.data(), want, name);
                if (got < want)
                    fail(name + " is short: frame " + std::to_string(frames) + " is truncated");
                frontend::write_fully(to, buffer.data(), got, shown);
                left -= got;
            }
            ++frames;
        }
        if (frames == 0) fail(name + " is short: it holds no frames");
        if (!counts.empty() && frames != counts[k])
            fail(name + " holds " + std::to_string(frames) + " frames, not " + std::to_string(counts[k]));
    }
    if (to_stdout) {
        if (fflush(stdout) != 0 || ferror(stdout)) frontend::fail_to_write(shown);
    } else {
        staged->finish();
        frontend::OutputsCommitted committing;
        staged->publish();
    }
    frontend::stop_if_interrupted();
    return frontend::EXIT_OK;
}

}  // namespace cli
