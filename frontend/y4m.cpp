/*
 * Turns YUV4MPEG2 byte streams into YC frames and back. A stream is one header line, held as a
 * Y4mFormat, then for each frame a FRAME line and its planes: luma, cb, cr and, when written with
 * alpha, the alpha plane. Reader and writer each own two buffers: one is with the caller's side
 * while a background job fills or writes the other. Each waits for its job before it starts
 * another or touches the stream itself, which keeps the frames in order and lets the unlocked
 * members be shared.
 */
#include "frontend/y4m.h"

#include <fcntl.h>
#include <string.h>

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/frame_limits.h"

namespace frontend {

static const char kMagic[] = "YUV4MPEG2";
static const size_t kMaxHeaderLine = 4096;
// Tags a header holds once: width, height, chroma, rate, interlacing, aspect.
static const char kSingleTags[] = "WHCFIA";

// Rounds up, so an odd last column still gets a chroma sample: width 5 gives 3 for 4:2:0 and
// 4:2:2. Mono gives 0, which removes the chroma planes from frame_bytes().
int Y4mFormat::chroma_w() const {
    switch (chroma) {
    case Chroma::c420:
    case Chroma::c422: return (w + 1) / 2;
    case Chroma::c444: return w;
    default: return 0;
    }
}

int Y4mFormat::chroma_h() const {
    switch (chroma) {
    case Chroma::c420: return (h + 1) / 2;
    case Chroma::c422:
    case Chroma::c444: return h;
    default: return 0;
    }
}

// A 5x3 frame in 4:2:0 takes 15 luma bytes and two chroma planes of 3x2, 27 in all. Alpha adds a
// second plane of w * h. The casts come first so that the products are not computed in int.
size_t Y4mFormat::frame_bytes() const {
    return (size_t)w * h * (alpha ? 2 : 1) + 2 * (size_t)chroma_w() * chroma_h();
}

std::string Y4mFormat::header_line() const {
    std::string line = std::string(kMagic) + " W" + std::to_string(w) + " H" + std::to_string(h);
    bool chroma_written = false;
    // A chroma entry in `fields` only marks the place: chroma_tag is written there, so
    // set_chroma() and set_alpha() need not touch the list. Without such an entry the tag goes
    // last.
    for (const std::string& f : fields) {
        bool is_chroma = f[0] == 'C';
        line += " " + (is_chroma ? chroma_tag : f);
        chroma_written |= is_chroma;
    }
    if (!chroma_written) line += " " + chroma_tag;
    return line + "\n";
}

void Y4mFormat::set_chroma(Chroma c) {
    // An unchanged chroma keeps the tag the stream came with, such as C420mpeg2, instead of the
    // general one below.
    if (c == chroma) return;
    chroma = c;
    // Indexed by the enum's value, so the order must stay that of Chroma.
    static const char* const tags[] = {"C420jpeg", "C422", "C444", "Cmono"};
    chroma_tag = tags[(int)c];
}

void Y4mFormat::set_alpha() {
    chroma = Chroma::c444;
    chroma_tag = "C444alpha";
    alpha = true;
}

bool chroma_from_name(const std::string& text, Chroma* chroma) {
    static const struct {
        const char* name;
        Chroma chroma;
    } names[] = {{"420", Chroma::c420}, {"422", Chroma::c422}, {"444", Chroma::c444}, {"mono", Chroma::mono}};
    for (const auto& n : names)
        if (text == n.name) {
            *chroma = n.chroma;
            return true;
        }
    return false;
}

// Compares the whole tag, so a longer one such as C420p10 is refused and not read as 8-bit. The
// 4:2:0 variants all become c420; only chroma_tag remembers which one it was.
static bool chroma_from_tag(const std::string& tag, Chroma* chroma) {
    static const struct {
        const char* tag;
        Chroma chroma;
    } tags[] = {{"C420", Chroma::c420},     {"C420jpeg", Chroma::c420}, {"C420paldv", Chroma::c420},
                {"C420mpeg2", Chroma::c420}, {"C422", Chroma::c422},     {"C444", Chroma::c444},
                {"Cmono", Chroma::mono}};
    for (const auto& t : tags)
        if (tag == t.tag) {
            *chroma = t.chroma;
            return true;
        }
    return false;
}

static bool parse_dimension(const std::string& digits, int* value) {
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 9) return false;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

Y4mFormat parse_y4m_header(const std::string& line, const std::string& name) {
    if (line.compare(0, strlen(kMagic), kMagic) != 0) fail(name + " is not a YUV4MPEG2 stream");
    if (!line.empty() && line.back() == '\r')
        fail(name + ": malformed YUV4MPEG2 header: its line ends in CR LF, a Windows line end, where YUV4MPEG2 has "
                    "LF alone");
    Y4mFormat f;
    bool have_w = false, have_h = false, range_given = false;
    std::string first_of[128];  // the field of each single-letter tag seen, to refuse a second one
    size_t pos = strlen(kMagic);
    while (pos < line.size()) {
        // The magic was compared only as a prefix, so this is also what refuses "YUV4MPEG25 W4".
        // Later rounds start at a space, because each field ends at one or at the end of the line.
        if (line[pos] != ' ') fail(name + ": malformed YUV4MPEG2 header");
        size_t end = line.find(' ', pos + 1);
        if (end == std::string::npos) end = line.size();
        std::string field = line.substr(pos + 1, end - pos - 1);
        pos = end;
        // Two spaces in a row give an empty field, which is skipped.
        if (field.empty()) continue;
        std::string value = field.substr(1);
        // strchr() also finds the string's closing null, so a field that starts with a null byte
        // must be ruled out first. The letters it can match are ASCII, which keeps the index below
        // 128.
        if (field[0] && strchr(kSingleTags, field[0])) {
            std::string& first = first_of[(unsigned char)field[0]];
            if (!first.empty())
                fail(name + ": malformed YUV4MPEG2 header: two " + field.substr(0, 1) + " fields (" + first + " and " +
                     field + ")");
            first = field;
        }
        switch (field[0]) {
        case 'W':
            if (!parse_dimension(value, &f.w)) fail(name + ": malformed YUV4MPEG2 header: bad width " + field);
            have_w = true;
            break;
        case 'H':
            if (!parse_dimension(value, &f.h)) fail(name + ": malformed YUV4MPEG2 header: bad height " + field);
            have_h = true;
            break;
        case 'C':
            if (!chroma_from_tag(field, &f.chroma))
                fail(name + ": unsupported chroma format " + field +
                     " (8-bit 4:2:0, 4:2:2, 4:4:4 and mono are supported)");
            f.chroma_tag = field;
            f.fields.push_back(field);  // keeps its place in the header
            break;
        default:
            if (field == "XCOLORRANGE=FULL") f.range = SampleRange::full;
            if (field == "XCOLORRANGE=LIMITED") f.range = SampleRange::limited;
            // Any XCOLORRANGE counts as given, even with a value not known here: the range then
            // stays limited, and the rule for mono below does not apply.
            range_given |= field.compare(0, 12, "XCOLORRANGE=") == 0;
            f.fields.push_back(field);
        }
    }
    if (!have_w || !have_h) fail(name + ": malformed YUV4MPEG2 header: no " + (have_w ? "height" : "width"));
    // Decided after the loop, since the chroma and range fields may come in either order.
    if (f.chroma == Chroma::mono && !range_given) f.range = SampleRange::full;  // as ffmpeg writes and reads it
    // Checked before the format is returned, as the reader and the writer size their buffers from
    // it.
    check_frame_size(f.w, f.h, name);
    return f;
}

enum class LineEnd { complete, stream_end, too_long };

// Appends to `line` the bytes up to the next '\n' (read, not kept), at most
// kMaxHeaderLine of them.
static LineEnd read_line(FILE* in, const std::string& name, std::string& line) {
    stop_if_interrupted();  // a signal that came before the read would not break it
    // Bytes already in `line` count towards the limit, so for a header the magic is included.
    while (line.size() < kMaxHeaderLine) {
        int c = getc(in);
        if (c == EOF) {
            if (ferror(in)) {
                // A signal noted meanwhile goes first, so the program ends with the signal's exit
                // status and not with a read error.
                stop_if_interrupted();
                fail("cannot read " + name + ": " + system_error_text());
            }
            return LineEnd::stream_end;
        }
        if (c == '\n') return LineEnd::complete;
        line.push_back((char)c);
    }
    return LineEnd::too_long;
}

// The same, failing at the end of the stream with `truncated`, and on a line
// too long with `what_line` and why.
static void read_whole_line(FILE* in, const std::string& name, std::string& line, const std::string& truncated,
                            const std::string& what_line) {
    // The first two cases rely on fail() not returning; otherwise they would run into the next.
    switch (read_line(in, name, line)) {
    case LineEnd::stream_end: fail(truncated);
    case LineEnd::too_long:
        fail(what_line + " is too long (more than " + std::to_string(kMaxHeaderLine) + " bytes)");
    case LineEnd::complete: break;
    }
}

std::string read_y4m_header_line(FILE* in, const std::string& name, const std::string& have) {
    std::string line = have;
    size_t magic = strlen(kMagic);
    // Reads only enough to judge the magic, so other input is refused without a search for its
    // line end. A newline ends the loop early: "YUV" and a newline fail the comparison below.
    while (line.size() < magic && line.find('\n') == std::string::npos) {
        int c = getc(in);
        if (c == EOF) break;
        line.push_back((char)c);
    }
    stop_if_interrupted();
    if (line.empty()) fail(name + " is empty");
    if (line.compare(0, magic, kMagic) != 0) fail(name + " is neither a YUV4MPEG2 stream nor a PNG picture");
    read_whole_line(in, name, line, name + ": truncated YUV4MPEG2 header",
                    name + ": malformed YUV4MPEG2 stream: the header line");
    return line;
}

Y4mReader::Y4mReader(FILE* in, const std::string& name, const Y4mFormat& format, int first_frame)
    : in_(in), name_(name), format_(format), frames_(first_frame) {
    // Only the buffers are made here; the stream is not touched before the first frame is asked
    // for.
    for (auto& p : planes_) p.resize(format.frame_bytes());
}

// Members are destroyed in reverse order of declaration, so next_ goes before planes_, the buffers
// its job fills. Keep that order in the class.
Y4mReader::~Y4mReader() {}

// Reads the next frame's samples; false at the clean end of the stream.
bool Y4mReader::read_planes(unsigned char* planes, size_t bytes) {
    static const char kFrame[] = "FRAME";
    const size_t marker = sizeof kFrame - 1;
    std::string which = name_ + ": frame " + std::to_string(frames_);
    // the marker first: samples without one are not taken for a line
    std::string line;
    stop_if_interrupted();
    for (int c; line.size() < marker && (c = getc(in_)) != EOF;) line.push_back((char)c);
    // The stream may end only here, before the first byte of a frame's marker; an end further on
    // is an error.
    if (line.empty() && !ferror(in_)) return false;  // the clean end
    // From here an empty `line` means that the FRAME line was accepted. Anything left in it is an
    // error, sorted out below.
    if (line.size() == marker && line == kFrame) {
        int c = getc(in_);
        if (c == '\n') {
            line.clear();
        } else if (c == ' ') {  // parameters of the frame, not used
            // Emptied first, so that the length limit applies to the parameters alone.
            line.clear();
            read_whole_line(in_, name_, line, which + " is truncated",
                            which + ": malformed YUV4MPEG2 stream: its FRAME line");
            line.clear();
        } else if (c != EOF) {
            // Makes the line longer than the marker, so "FRAMES" is reported as malformed and not
            // as truncated.
            line.push_back((char)c);
        }
    }
    if (ferror(in_)) {
        stop_if_interrupted();
        fail("cannot read " + name_ + ": " + system_error_text());
    }
    if (!line.empty()) {
        // The line is shorter than the marker only when the stream ended: "FRA" is a frame cut
        // short, "FRX" is no marker at all.
        if (line.size() < marker && std::string(kFrame).compare(0, line.size(), line) == 0)
            fail(which + " is truncated");
        fail(which + ": malformed YUV4MPEG2 stream: no FRAME marker before its samples");
    }
    size_t got = read_fully(in_, planes, bytes, name_);
    if (got < bytes) fail(which + " is truncated: " + std::to_string(got) + " of " + std::to_string(bytes) + " bytes");
    // Counted only once the frame is whole, so messages number frames from 0, or from first_frame.
    ++frames_;
    return true;
}

// Frame 0 is read directly into planes_[0]; filled_ becomes 1 and the job reads frame 1 into
// planes_[1] while the caller uses planes_[0]. The next call waits for that job and the roles
// swap. The caller's buffer, planes_[filled_ ^ 1], therefore holds its frame only until the next
// call.
bool Y4mReader::next_planes() {
    bool have;
    if (next_.started()) {
        next_.wait();
        have = next_read_;
    } else {
        have = !ended_ && read_planes(planes_[filled_].data(), planes_[filled_].size());
    }
    if (!have) {
        ended_ = true;
        return false;
    }
    // Must come before the job starts, since the job looks up filled_ itself and would otherwise
    // overwrite the frame just handed out.
    filled_ ^= 1;
    // the frame after it is read while this one is converted and processed
    next_.start([this] { next_read_ = read_planes(planes_[filled_].data(), planes_[filled_].size()); });
    return true;
}

bool Y4mReader::read(host::Frame& frame) {
    if (!next_planes()) return false;
    const std::vector<unsigned char>& planes = planes_[filled_ ^ 1];
    // A frame of the right shape is reused, so a caller that passes the same one again causes no
    // new allocation.
    if (frame.w != format_.w || frame.h != format_.h || frame.pitch != format_.w)
        frame = host::Frame(format_.w, format_.h);
    planes_to_frame(format_, planes.data(), frame, pool_);
    return true;
}

bool Y4mReader::read_raw(std::vector<unsigned char>& planes) {
    if (!next_planes()) return false;
    planes.swap(planes_[filled_ ^ 1]);
    // The swapped-in vector may have any size, even 0, and it becomes the target of a later read,
    // which takes its length from size().
    planes_[filled_ ^ 1].resize(format_.frame_bytes());
    return true;
}

size_t Y4mReader::read_raw_into(unsigned char* to, size_t room) {
    size_t bytes = format_.frame_bytes();
    // A result larger than `room` tells the caller what is needed; no frame is used up, so the
    // call can be repeated with more room.
    if (bytes > room) return bytes;
    bool have;
    if (next_.started()) {  // read ahead for read() or read_raw()
        next_.wait();
        have = next_read_;
        if (have) memcpy(to, planes_[filled_].data(), bytes);
    } else {
        // Without a frame read ahead the samples go straight to the caller's memory. No new job is
        // started here and filled_ stays as it is.
        have = !ended_ && read_planes(to, bytes);
    }
    ended_ = !have;
    return have ? bytes : 0;
}

// Calls rows(from, to) over 0..count-1, in bands on the pool's threads if given.
template <typename Rows>
static void in_bands(host::ThreadPool* pool, int count, const Rows& rows) {
    if (pool)
        pool->for_bands(count, rows);
    else
        rows(0, count);
}

// Writes only rows from..to and just reads the planes, so bands can run side by side.
static void planes_to_rows(const Y4mFormat& f, const unsigned char* planes, host::Frame& frame, int from, int to) {
    const SampleScale& s = sample_scale(f.range);
    const unsigned char* luma = planes;
    const unsigned char* cb = planes + (size_t)f.w * f.h;
    const unsigned char* cr = cb + (size_t)f.chroma_w() * f.chroma_h();
    int cw = f.chroma_w();
    // Shifts from a pixel to its chroma sample: in 4:2:0 the pixel x = 5, y = 3 uses column 2 of
    // row 1. Mono leaves the loop before they matter.
    int shift_x = f.chroma == Chroma::c444 ? 0 : 1, shift_y = f.chroma == Chroma::c420 ? 1 : 0;
    for (int y = from; y < to; ++y) {
        PIXEL_YC* row = &frame.at(0, y);
        const unsigned char* l = luma + (size_t)f.w * y;
        if (f.chroma == Chroma::mono) {
            for (int x = 0; x < f.w; ++x) row[x] = PIXEL_YC{s.luma_in[l[x]], 0, 0};
            continue;
        }
        // each chroma sample stands for its whole block
        const unsigned char* b = cb + (size_t)cw * (y >> shift_y);
        const unsigned char* r = cr + (size_t)cw * (y >> shift_y);
        for (int x = 0; x < f.w; ++x)
            row[x] = PIXEL_YC{s.luma_in[l[x]], s.chroma_in[b[x >> shift_x]], s.chroma_in[r[x >> shift_x]]};
    }
}

// The frame must already be f.w by f.h; it is not resized here.
void planes_to_frame(const Y4mFormat& f, const unsigned char* planes, host::Frame& frame, host::ThreadPool* pool) {
    in_bands(pool, f.h, [&](int from, int to) { planes_to_rows(f, planes, frame, from, to); });
}

// The mean of a block's 1, 2 or 4 values, rounded to nearest, halves upward
// (the shift floors, also below zero).
static int block_mean(int sum, int count) {
    int shift = count == 4 ? 3 : count == 2 ? 2 : 1;
    // Sum 10 of 4 values: (20 + 4) >> 3 = 3, from 2.5. Sum -10: (-20 + 4) >> 3 = -2, from -2.5. A
    // single value comes back unchanged.
    return (2 * sum + count) >> shift;
}

// Block rows from..to: the chroma rows and the luma rows they cover (for
// mono and 4:4:4 and 4:2:2, a block row is one row).
static void block_rows_to_planes(const Y4mFormat& f, const host::Frame& frame, unsigned char* planes, int from,
                                 int to) {
    const SampleScale& s = sample_scale(f.range);
    int bw = f.chroma == Chroma::c444 ? 1 : 2, bh = f.chroma == Chroma::c420 ? 2 : 1;
    // The limit matters for an odd height in 4:2:0: with h = 5, block row 2 would cover rows 4 and
    // 5, and only row 4 exists.
    for (int y = from * bh; y < std::min(to * bh, f.h); ++y) {
        const PIXEL_YC* row = &frame.at(0, y);
        unsigned char* l = planes + (size_t)f.w * y;
        for (int x = 0; x < f.w; ++x) l[x] = s.luma(row[x].y);
    }
    if (f.chroma == Chroma::mono) return;
    int cw = f.chroma_w(), ch = f.chroma_h();
    unsigned char* cb = planes + (size_t)f.w * f.h;
    unsigned char* cr = cb + (size_t)cw * ch;
    for (int cy = from; cy < to; ++cy) {
        // the rows of this block row; at an odd bottom edge the block has one row
        const PIXEL_YC* rows[2] = {&frame.at(0, cy * bh), &frame.at(0, std::min(cy * bh + bh - 1, f.h - 1))};
        // Equal pointers mean one row, either because blocks are one row high or at the odd bottom
        // edge.
        int n_rows = rows[1] == rows[0] ? 1 : 2;
        unsigned char* b_out = cb + (size_t)cw * cy;
        unsigned char* r_out = cr + (size_t)cw * cy;
        for (int cx = 0; cx < cw; ++cx) {
            // At an odd right edge the block is one column wide: with w = 5, cx = 2 starts at x =
            // 4. Only real pixels are averaged, so n is 1, 2 or 4, as block_mean() expects.
            int x0 = cx * bw, n_cols = x0 + bw <= f.w ? bw : 1;
            int sum_b = 0, sum_r = 0;
            for (int r = 0; r < n_rows; ++r)
                for (int c = 0; c < n_cols; ++c) {
                    sum_b += rows[r][x0 + c].cb;
                    sum_r += rows[r][x0 + c].cr;
                }
            int n = n_rows * n_cols;
            b_out[cx] = s.chroma(block_mean(sum_b, n));
            r_out[cx] = s.chroma(block_mean(sum_r, n));
        }
    }
}

void frame_to_planes(const Y4mFormat& f, const host::Frame& frame, unsigned char* planes, host::ThreadPool* pool) {
    // Bands are counted in block rows, so no two of them share a chroma row or split the pair of
    // luma rows it is averaged from. An alpha plane is left for the caller to fill.
    int block_rows = f.chroma == Chroma::c420 ? f.chroma_h() : f.h;
    in_bands(pool, block_rows, [&](int from, int to) { block_rows_to_planes(f, frame, planes, from, to); });
}

Y4mWriter::Y4mWriter(FILE* out, const std::string& name, const Y4mFormat& format)
    : out_(out), name_(name), format_(format) {
    for (auto& p : planes_) p.resize(format.frame_bytes());
}

Y4mWriter::~Y4mWriter() {}

void Y4mWriter::finish_writing() { writing_.wait(); }

void Y4mWriter::write(const host::Frame& frame, const std::vector<unsigned char>& alpha) {
    if (format_.alpha && alpha.size() != (size_t)format_.w * format_.h)
        fail("internal error: " + name_ + " needs an alpha plane for every frame");
    // The job may still be writing the other buffer, so the conversion overlaps with the output of
    // the frame before.
    std::vector<unsigned char>& planes = planes_[free_];
    frame_to_planes(format_, frame, planes.data(), pool_);
    // Alpha is the last plane, so it is placed from the end of the buffer.
    if (format_.alpha) std::copy(alpha.begin(), alpha.end(), planes.end() - alpha.size());
    start_writing();
}

void Y4mWriter::write_raw(std::vector<unsigned char>& planes) {
    // Also keeps both buffers at full size through the swap, which write() relies on as it never
    // resizes them.
    if (planes.size() != format_.frame_bytes())
        fail("internal error: a frame of " + std::to_string(planes.size()) + " bytes for " + name_);
    planes.swap(planes_[free_]);
    start_writing();
}

void Y4mWriter::write_raw_from(const unsigned char* planes, size_t bytes) {
    if (bytes != format_.frame_bytes())
        fail("internal error: a frame of " + std::to_string(bytes) + " bytes for " + name_);
    // The frame before must be out first, both for the order in the stream and because
    // write_frame() changes members without a lock.
    finish_writing();
    write_frame(planes, bytes);
}

void Y4mWriter::write_frame(const unsigned char* planes, size_t bytes) {
    // The header goes out with the first frame, so a writer that is given no frame writes nothing.
    if (!header_written_) {
        std::string header = format_.header_line();
        write_fully(out_, header.data(), header.size(), name_);
        header_written_ = true;
    }
    static const char kFrame[] = "FRAME\n";
    write_fully(out_, kFrame, sizeof kFrame - 1, name_);
    write_fully(out_, planes, bytes, name_);
    start_write_back(fileno(out_), bytes, unsynced_);
}

// Writes planes_[free_] while the caller goes on, after the frame before.
void Y4mWriter::start_writing() {
    // Bound before free_ flips, so the job keeps the buffer just filled. After the wait the other
    // buffer is idle and can take the next frame.
    std::vector<unsigned char>& planes = planes_[free_];
    finish_writing();
    free_ ^= 1;
    writing_.start([this, &planes] { write_frame(planes.data(), planes.size()); });
}

// Waits for the job only and does not call fflush() on the stream; Y4mOutput::finish() does what
// remains.
void Y4mWriter::flush() { finish_writing(); }

}  // namespace frontend
