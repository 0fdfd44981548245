// The audio of the input file carried along into a written video file: each
// audio stream's packets copied as they are where the container takes the
// codec, else decoded and encoded to the container's natural codec (AAC for
// MP4 and MOV, Opus for WebM, FLAC for Matroska), else dropped with a
// warning naming the codec. Packets go to the muxer's interleaving queue in
// step with the video, by their timestamps. The audio of a part of the
// input's time (the frames of render --frames) is cut at the sample: each
// stream decoded, cut, and encoded anew.
#ifndef PELSKARI_FRONTEND_AV_AUDIO_PASS_H
#define PELSKARI_FRONTEND_AV_AUDIO_PASS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/av/libav.h"

namespace av {

class AudioPass {
public:
    AudioPass();
    ~AudioPass();
    AudioPass(const AudioPass&) = delete;
    AudioPass& operator=(const AudioPass&) = delete;

    // Opens `input` and adds to `out` (before its header is written) a stream
    // for each audio stream that goes along; those that cannot go along are
    // told in `warnings`. False where the input cannot be read, with a reason.
    bool open(const std::string& input, AVFormatContext* out, const char* natural_encoder,
              std::vector<std::string>& warnings, std::string& why);
    // Before open(): only the audio from `start` (AV_TIME_BASE units;
    // kNoCut: from the input's start) to the `end` finish() is given.
    static constexpr int64_t kNoCut = INT64_MIN;
    void cut(int64_t start, bool at_end);
    int streams() const;
    // Writes the audio that starts before `until` (in AV_TIME_BASE units).
    bool write_until(int64_t until, std::string& why);
    // The rest of the audio up to `end` (AV_TIME_BASE units; the input's
    // end where no cut at the end was asked), and what the encoders hold.
    bool finish(std::string& why, int64_t end = INT64_MAX);

private:
    struct Stream;
    bool write_packet(AVPacket* packet, std::string& why);
    bool decode(Stream& s, AVPacket* packet, std::string& why);
    bool resample(Stream& s, const uint8_t** samples, int count, std::string& why);
    bool drain(Stream& s, bool flush, std::string& why);
    bool start_encoder(Stream& s, const AVCodec* encoder, std::string& dropped, std::string& why);
    bool cut_and_resample(Stream& s, const AVFrame* f, std::string& why);

    FormatPtr input_;
    AVFormatContext* out_ = nullptr;
    std::vector<std::unique_ptr<Stream>> streams_;  // by the input's stream index; null: not carried
    PacketPtr held_;                                // read, and due after the time asked so far
    bool holding_ = false;
    bool ended_ = false;
    bool cutting_ = false, cut_at_end_ = false;
    int64_t cut_start_ = kNoCut, cut_end_ = INT64_MAX;  // AV_TIME_BASE units
};

}  // namespace av

#endif
