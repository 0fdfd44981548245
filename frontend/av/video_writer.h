// Keyed video written through FFmpeg's libraries into a file for editors and
// compositors: ProRes 4444 in .mov, VP9 in .webm, lossless FFV1 in .mkv
// (each with alpha where asked) and H.264 in .mp4, with the input's
// timestamps, aspect, rotation and colour tags, and its audio carried along.
// Every failure is a false result with a one-line message naming the file
// and, where one is concerned, the frame.
#ifndef PELSKARI_FRONTEND_AV_VIDEO_WRITER_H
#define PELSKARI_FRONTEND_AV_VIDEO_WRITER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/av/codec_picture.h"
#include "frontend/av/colour.h"
#include "frontend/av/encoder_settings.h"
#include "frontend/av/output_format.h"
#include "frontend/av/video_reader.h"
#include "host/sim_host.h"

namespace av {

struct WriterSettings {
    // The encoder by FFmpeg's name (libx264, libvpx-vp9, prores_ks, ffv1,
    // ...); empty: the container's default.
    std::string codec;
    int quality = kCodecsOwnQuality;   // see encoder_settings.h
    std::vector<std::string> options;  // KEY=VALUE, for the encoder or else the muxer
    bool alpha = false;
    int threads = 0;  // encoder and conversion threads; 0: as many as the machine has

    // The stream, as the input has it.
    int width = 0, height = 0;
    Rational time_base{0, 1};  // of `pts`; none: 1 / frame_rate
    Rational frame_rate{25, 1};
    // Frame n's timestamp in time_base units. Where the list ends, or a
    // timestamp is unknown or not after the one before, frames follow one
    // frame duration apart.
    std::vector<int64_t> pts;
    // The list's frames written: from first_frame to last_frame (-1: its
    // last), as render --frames writes a piece of a clip. A piece has its
    // frames' own timestamps, and the audio of their time only where it
    // starts after the clip's first frame or ends before its last.
    int first_frame = 0, last_frame = -1;
    Rational sample_aspect{1, 1};
    double rotation = 0;  // clockwise degrees to show the picture upright
    // The input's colour: its matrix applied where it told one, its
    // primaries and transfer tagged (codec_picture.h).
    ColourTags colour;

    // The file whose audio goes along; empty or no_audio: none.
    std::string audio_from;
    bool no_audio = false;
};

// The stream parameters and timestamps of the video `reader` holds, and its
// file as the audio's source.
WriterSettings settings_from(const VideoReader& reader);

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();  // without finish(): the file is left as far as it was written
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates the file `path` (as a file, whatever its name looks like) in
    // the container that `target_name`'s extension names: the caller may
    // write into a temporary file and name the real target here.
    bool open(const std::string& path, const std::string& target_name, const WriterSettings& settings);
    // The next frame, with w * h alpha bytes (0 transparent to 255 opaque;
    // null: opaque) where the output has alpha; ignored where it has none.
    bool write(const host::Frame& yc, const unsigned char* alpha);
    // The next frame as a picture made elsewhere the way write() makes one
    // (by a CodecPicture of pixel_format() and colour(), with the alpha
    // where alpha() says).
    bool write_picture(FramePtr picture);
    AVPixelFormat pixel_format() const;
    const OutputColour& colour() const;
    bool alpha() const { return settings_.alpha; }
    // Flushes the encoders, writes the rest of the audio and the trailer,
    // closes the file.
    bool finish();

    const std::string& error() const { return error_; }
    // What was done otherwise than asked (audio re-encoded or dropped, a
    // rotation the container cannot carry, ...), one line each.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // "prores_ks yuva444p10le, BT.709 limited range" and so on.
    const std::string& description() const { return description_; }
    int frames_written() const { return frames_; }
    // How far into the file the muxer has written (0 when not open).
    int64_t bytes_written() const;

private:
    struct Output;
    bool fail(const std::string& what);
    bool fail_frame(int n, const std::string& what);
    bool send(AVFrame* frame, std::string& why);
    int64_t pts_of(int n) const;
    int64_t audio_end() const;

    std::unique_ptr<Output> o_;
    std::string name_, error_, description_;
    std::vector<std::string> warnings_;
    WriterSettings settings_;
    int frames_ = 0;
    int64_t last_pts_ = 0;
};

}  // namespace av

#endif
