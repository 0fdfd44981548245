// Where frames come from and go to: YUV4MPEG2 streams (a file or "-"), single
// PNG pictures and numbered PNG sequences, chosen by the name and contents.
#ifndef PELSKARI_FRONTEND_MEDIA_H
#define PELSKARI_FRONTEND_MEDIA_H

#include <memory>
#include <string>
#include <vector>

#include "frontend/files.h"
#include "frontend/y4m.h"
#include "host/sim_host.h"

namespace frontend {

// A frame as its file holds it (a YUV4MPEG2 frame's planes, a decoded
// picture's planes), handed between processes: render --jobs reads the raw
// bytes in its own process and each worker converts them. The converters
// are made before the workers fork and used only in them, so they hold
// plain values and make anything threaded (libswscale) on first use.
class RawToFrame {
public:
    virtual ~RawToFrame() = default;
    // The bytes read_raw gave into the filter's frame (pitch = width), on the
    // pool's threads; fails where they are no frame of this input.
    virtual void convert(const unsigned char* raw, size_t bytes, host::Frame& frame, host::ThreadPool& pool) = 0;
};

class FrameToRaw {
public:
    virtual ~FrameToRaw() = default;
    // The keyed frame (with w * h alpha bytes where the output has alpha)
    // into at most `room` bytes for write_raw; returns how many it took.
    virtual size_t convert(const host::Frame& frame, const unsigned char* alpha, unsigned char* raw, size_t room,
                           host::ThreadPool& pool) = 0;
};

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // The next frame (pitch = width); false after the last one.
    virtual bool read(host::Frame& frame) = 0;
    // Converts on these threads from now on.
    virtual void use_threads(host::ThreadPool*) {}
    // Whether read_at reaches a frame without reading the frames before it
    // (a video file through FFmpeg's libraries, by seeking), so that a
    // reader of frames out of order reads them by read_at.
    virtual bool random_access() const { return false; }
    // Frees what reading holds besides the file and its index (a decoder's
    // threads and pictures) while worker processes are forked, so that
    // nothing of it is shared with them; the next read takes it up again,
    // on `threads` decoding threads where more than 0.
    virtual void release_decoder(int /*threads*/) {}
    // Decodes the first frame of a reader opened with FirstFrame::later.
    // True where the picture is as the open told it; false where width(),
    // height(), frame_count() and the conversions (raw_converter) are now
    // the frame's.
    virtual bool decode_first_frame() { return true; }
    // Whether read_at and read_raw_at reach a frame that way at all: where
    // random_access(), and a YUV4MPEG2 file of bare frame lines by its
    // offset (frontend/y4m_seek.h), which is read in order otherwise.
    virtual bool seeks_frames() const { return random_access(); }
    // Frame n; read() goes on with n + 1. False past the end; only where
    // seeks_frames().
    virtual bool read_at(int, host::Frame&) { return false; }

    // The same frames as their raw bytes, for raw_converter(); by default
    // the frame read() gives, as it is (6 bytes a pixel). raw_frame_bytes is
    // the most any frame takes.
    virtual size_t raw_frame_bytes() const;
    virtual bool read_raw(std::vector<unsigned char>& raw);
    virtual bool read_raw_at(int n, std::vector<unsigned char>& raw);
    virtual std::unique_ptr<RawToFrame> raw_converter() const;
    // The next raw frame (or frame n) read into `to`, which has `room` bytes
    // (a worker's shared memory), rather than into a buffer of its own:
    // returns its bytes, 0 after the last (past the end). A frame larger
    // than room is not copied; the caller fails. By default read_raw and a
    // copy; without the copy where raw_reads_in_place() (a YUV4MPEG2
    // stream reads the file's bytes there).
    virtual size_t read_raw_into(unsigned char* to, size_t room);
    virtual size_t read_raw_at_into(int n, unsigned char* to, size_t room);
    virtual bool raw_reads_in_place() const { return false; }

    const std::string& name() const { return name_; }
    int width() const { return w_; }
    int height() const { return h_; }
    int frame_count() const { return count_; }         // -1 when unknown
    const Y4mFormat* y4m() const { return y4m_.get(); }  // null for PNG input
    long first_number() const { return first_number_; }  // of a sequence; -1 otherwise
    // Read once only (standard input, a named pipe): no second reader for chB.
    bool from_pipe() const { return !seekable_; }
    const std::vector<FileId>& files() const { return files_; }

protected:
    std::string name_;
    int w_ = 0, h_ = 0, count_ = -1;
    long first_number_ = -1;
    bool seekable_ = true;
    std::unique_ptr<Y4mFormat> y4m_;
    std::vector<FileId> files_;

private:
    size_t copied_into(unsigned char* to, size_t room);
    host::Frame raw_scratch_;  // the default read_raw's frame
    std::vector<unsigned char> raw_held_;  // the default read_raw_into's frame
};

// When a video file's first frame is decoded: at the open, or once by the
// decoder that reads on (a render, which reads the clip through); the
// picture is then as the stream's parameters tell it until
// decode_first_frame() or the first read.
enum class FirstFrame { at_open, later };

// A name with %d is a PNG sequence; "-" (standard input) and any other file
// are told by their first bytes: a PNG picture or a YUV4MPEG2 stream.
std::unique_ptr<FrameReader> open_reader(const std::string& path, FirstFrame first = FirstFrame::at_open);

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // The frame is done with when this returns. With an alpha output, `alpha`
    // holds w * h bytes: 0 transparent to 255 opaque.
    virtual void write(const host::Frame& frame, const std::vector<unsigned char>& alpha) = 0;
    void write(const host::Frame& frame) { write(frame, {}); }
    // Converts on these threads from now on.
    virtual void use_threads(host::ThreadPool*) {}
    // Completes the output and moves it into place.
    virtual void finish() = 0;

    // A frame converted elsewhere (a worker, by raw_output's conversion)
    // written as it is, in order; raw may be swapped for a buffer of the
    // writer's. By default the raw bytes are the frame and its alpha as
    // write() takes them.
    virtual void write_raw(std::vector<unsigned char>& raw);
    // The same from memory the caller keeps (a worker's shared memory),
    // done with when this returns: written from there where the output
    // takes the bytes as they are, without a copy of the frame first.
    virtual void write_raw_from(const unsigned char* raw, size_t bytes);
};

struct OutputOptions {
    bool set_chroma = false;  // YUV4MPEG2 output: another chroma format than the input's
    Chroma chroma = Chroma::c444;
    bool alpha = false;  // RGBA PNG or 4:4:4 YUV4MPEG2 with alpha; each frame comes with its alpha
    int first_frame = 0;  // the clip's number of the first frame written (render --frames), for sequences
    int last_frame = -1;  // and of the last one; -1: the clip's last
    // A video file (.mov .webm .mkv .mp4): the encoder (empty: the
    // container's default), its quality (-1: the encoder's own), KEY=VALUE
    // options, and whether the input's audio is left out.
    std::string codec;
    int quality = -1;
    std::vector<std::string> encoder_options;
    bool no_audio = false;
};

// The number of the picture of frame 0 in an output sequence (and in teach's
// numbered previews): the input sequence's first number, or 1 for any other
// input (as ffmpeg numbers pictures); frame n gets that plus n.
long first_output_number(long input_first_number);

// How the writer open_writer opens for these arguments takes raw frames
// (write_raw), known without opening anything, so that workers forked
// before the output is opened convert for it; `bytes` is the most a frame
// takes. Null where the output is of no kind that open_writer opens (it
// says why).
struct RawOutput {
    std::unique_ptr<FrameToRaw> convert;
    size_t bytes = 0;
};
RawOutput raw_output(const std::string& path, const FrameReader& input, const OutputOptions& options);

// Fails at once when path names no known kind of output, or names the input
// or one of the other files read (`also_read`).
std::unique_ptr<FrameWriter> open_writer(const std::string& path, const FrameReader& input,
                                         const OutputOptions& options, const std::vector<FileId>& also_read = {});

}  // namespace frontend

#endif
