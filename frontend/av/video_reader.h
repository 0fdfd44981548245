// One video stream of a media file read through FFmpeg's libraries: frames
// numbered in presentation order from 0, exactly, read in order or at any
// number. Every failure is a false result with a message naming the file and,
// where one is concerned, the frame; a frame that cannot be decoded is never
// skipped.
#ifndef PELSKARI_FRONTEND_AV_VIDEO_READER_H
#define PELSKARI_FRONTEND_AV_VIDEO_READER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/av/colour.h"
#include "host/sim_host.h"

namespace av {

// FFmpeg's libraries print their own warnings to the standard error; every
// failure that matters comes back from the reader as its message, so a
// program may silence them (for all of FFmpeg in the process).
void show_library_messages(bool show);

struct Rational {
    int num = 0, den = 1;
    double value() const { return den ? (double)num / den : 0.0; }
};

struct VideoInfo {
    int width = 0, height = 0;  // of the decoded picture, as stored (before any rotation)
    int frame_count = 0;        // exact: from the index of every packet
    Rational time_base;         // of the pts below
    Rational frame_rate;        // the stream's average; frames need not be evenly spaced
    bool variable_rate = false; // the frames' durations differ
    Rational sample_aspect{1, 1};
    // Clockwise degrees to turn the stored picture for showing it upright,
    // from the stream's display matrix; 0 without one.
    double rotation = 0;
    bool has_alpha = false;
    int alpha_bits = 0;
    int bit_depth = 8;  // of the decoded samples; deeper than 8 is converted at 16 bits
    ColourTags colour;  // of the first frame (each frame is converted by its own)
    std::string codec, container, pixel_format;
    // Set when the file is cut short or damaged; the frames the damage
    // reaches fail when read.
    std::string damage;
};

class VideoReader {
public:
    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Decoder and conversion threads for the next open (0 = as many as the
    // machine has).
    void set_threads(int threads) { threads_ = threads; }
    // The host's threads for the conversion into the filter's YC (none: the
    // caller's own thread).
    void use_pool(host::ThreadPool* pool) { pool_ = pool; }

    // Probes path, picks its best video stream, indexes its packets and
    // decodes its first frame.
    bool open(const std::string& path);
    // The same, but frame 0 is left to the decoder that reads on (one
    // decode of it, not two): until decode_first_frame() or the first read,
    // info() tells the picture as the stream's parameters do.
    bool open_first_frame_later(const std::string& path);
    // Decodes frame 0 where it was left for later; info() is then the
    // frame's, and first_frame_as_told() whether it told the same picture
    // (size, format, colour, aspect).
    bool decode_first_frame();
    bool first_frame_pending() const { return first_pending_; }
    bool first_frame_as_told() const { return first_as_told_; }
    bool is_open() const;
    const VideoInfo& info() const { return info_; }
    const std::string& path() const { return path_; }

    // The next frame (pitch = width): frame 0 after open, frame n + 1 after
    // frame n was read. False after the last one with error() empty, or on
    // failure with error() set.
    bool read_next(host::Frame& out);
    // Frame n, by seeking to the nearest key frame it can be decoded from.
    bool read_at(int n, host::Frame& out);
    // The same frames as decoded, packed (codec_picture.h) into `packed`
    // unconverted, for another process to convert (picture() stays as it was).
    bool read_next_packed(std::vector<uint8_t>& packed);
    bool read_at_packed(int n, std::vector<uint8_t>& packed);
    // The same into `to` of `room` bytes (a worker's shared memory): the
    // bytes taken, 0 after the last frame or on failure (error() set).
    size_t read_next_packed_into(uint8_t* to, size_t room);
    size_t read_at_packed_into(int n, uint8_t* to, size_t room);
    // Frees the decoder, its threads and the pictures it holds, keeping the
    // file open and its index: the next read opens the decoder again, on
    // `threads` threads where more than 0, and decodes from the key frame
    // before (a render's workers are forked while nothing of the decoder's
    // is live).
    void release_decoder(int threads = 0);
    // The RGB and alpha of the frame read last.
    const Picture& picture() const { return picture_; }
    // The number read_next reads next.
    int next_index() const;

    int64_t frame_pts(int n) const;   // in time_base units; AV_NOPTS_VALUE where unknown
    double frame_seconds(int n) const;

    const std::string& error() const { return error_; }

private:
    struct Decoder;
    bool open_file(const std::string& path, bool first_frame_now);
    bool decode_frame_0(bool only_clean);
    void describe_picture(const AVFrame* f);
    void describe_frames();
    bool fail(const std::string& what);
    bool fail_frame(int n, const std::string& what);
    bool deliver(host::Frame& out);
    bool failed(int n, const std::string& why, host::Frame& out);
    std::string beyond_the_end() const;

    // Where deliver packs the picture rather than converting it: a vector
    // sized to it, or `to` of `room` bytes; `bytes` what it took.
    struct PackTarget {
        std::vector<uint8_t>* vector = nullptr;
        uint8_t* to = nullptr;
        size_t room = 0, bytes = 0;
    };
    bool read_packed(bool next, int n, PackTarget& target);
    PackTarget* packed_ = nullptr;
    std::unique_ptr<Decoder> d_;
    std::string path_, error_;
    VideoInfo info_;
    Picture picture_;
    int threads_ = 0;
    host::ThreadPool* pool_ = nullptr;
    bool first_pending_ = false;  // frame 0 is left for later
    bool first_as_told_ = true;
};

}  // namespace av

#endif
