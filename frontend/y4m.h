// YUV4MPEG2 streams: 8-bit 4:2:0, 4:2:2, 4:4:4 and mono, read into and
// written from the host's YC frames.
#ifndef PELSKARI_FRONTEND_Y4M_H
#define PELSKARI_FRONTEND_Y4M_H

#include <stdio.h>

#include <string>
#include <vector>

#include "frontend/io_job.h"
#include "frontend/sample_scale.h"
#include "host/sim_host.h"

namespace frontend {

enum class Chroma { c420, c422, c444, mono };

struct Y4mFormat {
    int w = 0, h = 0;
    Chroma chroma = Chroma::c420;
    std::string chroma_tag = "C420jpeg";  // as the stream spelled it
    SampleRange range = SampleRange::limited;
    bool alpha = false;  // 4:4:4 with an alpha plane after the colour planes (C444alpha); written only
    // the header's fields after W and H (rate, interlacing, aspect, chroma,
    // extensions) in their order; the chroma field is written from chroma_tag
    std::vector<std::string> fields;

    int chroma_w() const;
    int chroma_h() const;
    size_t frame_bytes() const;
    std::string header_line() const;
    void set_chroma(Chroma c);
    // 4:4:4 with alpha, the form ffmpeg reads as yuva444p.
    void set_alpha();
};

// Parses "YUV4MPEG2 ..." without the line end; fails with the reason.
Y4mFormat parse_y4m_header(const std::string& line, const std::string& name);
// "420", "422", "444", "mono"; false for anything else
bool chroma_from_name(const std::string& text, Chroma* chroma);

// The samples are read and written on a second thread while the caller works:
// the reader reads frame n + 1 while frame n is converted and processed, the
// writer writes frame n while frame n + 1 is processed. The conversions run
// on the host's threads when given them (use_threads), else on the caller's.
class Y4mReader {
public:
    // `in` is positioned just after the header's line end, or at the frame
    // numbered first_frame (for messages) of a file read from there on.
    Y4mReader(FILE* in, const std::string& name, const Y4mFormat& format, int first_frame = 0);
    ~Y4mReader();
    const Y4mFormat& format() const { return format_; }
    void use_threads(host::ThreadPool* pool) { pool_ = pool; }
    // The next frame converted to the host's scale (pitch = width); false at
    // the clean end of the stream. A broken or truncated frame fails.
    bool read(host::Frame& frame);
    // The next frame's samples as they are (format().frame_bytes()), swapped
    // into `planes`; false at the clean end.
    bool read_raw(std::vector<unsigned char>& planes);
    // The next frame's samples read straight into `to` (room bytes; a frame
    // read ahead already is copied there): returns format().frame_bytes(),
    // or 0 at the clean end; nothing is read where they do not fit.
    size_t read_raw_into(unsigned char* to, size_t room);

private:
    bool next_planes();  // the next frame's samples into planes_[filled_ ^ 1]
    bool read_planes(unsigned char* planes, size_t bytes);
    FILE* in_;
    std::string name_;
    Y4mFormat format_;
    std::vector<unsigned char> planes_[2];
    int filled_ = 0;  // which of planes_ the next frame is read into
    int frames_ = 0;  // frames read from the stream so far
    bool ended_ = false;  // its clean end found
    IoJob next_;  // reading the next frame's samples
    bool next_read_ = false;  // what it found: a frame, or the end
    host::ThreadPool* pool_ = nullptr;
};

// Reads the header line of a stream; the first `have` bytes were read already.
std::string read_y4m_header_line(FILE* in, const std::string& name, const std::string& have);

class Y4mWriter {
public:
    Y4mWriter(FILE* out, const std::string& name, const Y4mFormat& format);
    ~Y4mWriter();
    void use_threads(host::ThreadPool* pool) { pool_ = pool; }
    // Converts the frame at once; its samples are written while the caller
    // goes on, so the frame may change as soon as this returns. alpha: w * h
    // bytes, 0 transparent to 255 opaque, for a format with alpha.
    void write(const host::Frame& frame, const std::vector<unsigned char>& alpha = {});
    // A frame's samples as they are written (format frame_bytes), swapped
    // for a buffer of the writer's.
    void write_raw(std::vector<unsigned char>& planes);
    // The same written from the caller's memory before this returns.
    void write_raw_from(const unsigned char* planes, size_t bytes);
    // Waits until every frame is written.
    void flush();

private:
    void finish_writing();
    void start_writing();
    void write_frame(const unsigned char* planes, size_t bytes);  // with its line, after the header
    FILE* out_;
    std::string name_;
    Y4mFormat format_;
    std::vector<unsigned char> planes_[2];
    int free_ = 0;              // which of planes_ the next frame is converted into
    IoJob writing_;  // the frame before
    bool header_written_ = false;
    size_t unsynced_ = 0;  // bytes written since the last write-back was started
    host::ThreadPool* pool_ = nullptr;
};

// Planes to and from a frame (on the pool's threads when one is given),
// exposed for the tests of the conversion.
void planes_to_frame(const Y4mFormat& format, const unsigned char* planes, host::Frame& frame,
                     host::ThreadPool* pool = nullptr);
void frame_to_planes(const Y4mFormat& format, const host::Frame& frame, unsigned char* planes,
                     host::ThreadPool* pool = nullptr);

}  // namespace frontend

#endif
