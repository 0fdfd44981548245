#include "frontend/av/remux.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "frontend/av/audio_pass.h"
#include "frontend/av/file_access.h"
#include "frontend/av/libav.h"
#include "frontend/av/output_format.h"

extern "C" {
#include <libavutil/parseutils.h>
}

namespace av {

namespace {

// Packets in decode order within which a stream shows its first frame:
// more than any codec reorders.
constexpr int kReorderWindow = 32;

struct Piece {
    std::string name;
    FormatPtr format;
    AVStream* video = nullptr;
    bool has_audio = false;
};

// The joined file: closed and freed when it goes, finished or not.
struct Joined {
    AVFormatContext* format = nullptr;
    ~Joined() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

bool has_extension(const std::string& name, const std::string& extension) {
    return name.size() > extension.size() &&
           strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0;
}

bool open_file(const std::string& name, Piece& p, std::string& why) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kFileProtocolOnly, 0);
    av_dict_set(&options, "format_whitelist", kFootageContainers, 0);
    AVFormatContext* f = nullptr;
    std::string url = file_url(name);
    int r = avformat_open_input(&f, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r >= 0) {
        p.format.reset(f);
        r = avformat_find_stream_info(f, nullptr);
    }
    if (r < 0) {
        why = name + " is no video file that can be read (" + error_text(r) + "): is it cut short?";
        return false;
    }
    return true;
}

bool open_piece(const std::string& name, Piece& p, std::string& why) {
    p.name = name;
    if (!open_file(name, p, why)) return false;
    AVFormatContext* f = p.format.get();
    int v = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0) {
        why = name + " holds no video";
        return false;
    }
    p.video = f->streams[v];
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        p.has_audio |= f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if ((int)i != v) f->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

// When the clip's first frame is shown, in AV_TIME_BASE units: the earliest
// timestamp among its first video packets, which hold the first frame
// whatever their reordering. AV_NOPTS_VALUE where it tells none.
int64_t first_frame_time(const std::string& clip, std::string& why) {
    Piece p;
    if (!open_piece(clip, p, why)) return AV_NOPTS_VALUE;
    PacketPtr packet(av_packet_alloc());
    int64_t first = AV_NOPTS_VALUE;
    for (int seen = 0; packet && seen < kReorderWindow && av_read_frame(p.format.get(), packet.get()) >= 0;) {
        if (packet->stream_index == p.video->index) {
            ++seen;
            if (packet->pts != AV_NOPTS_VALUE && (first == AV_NOPTS_VALUE || packet->pts < first)) first = packet->pts;
        }
        av_packet_unref(packet.get());
    }
    return first == AV_NOPTS_VALUE ? first : av_rescale_q(first, p.video->time_base, AV_TIME_BASE_Q);
}

AVRational rate_of(const AVStream* s) { return s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate; }

std::string rate_text(AVRational r) {
    char text[32];
    snprintf(text, sizeof text, "%g", r.den ? av_q2d(r) : 0.0);
    return text;
}

// Whether piece b's video can follow piece a's in one stream: the same
// container, codec and codec setup, size, picture format and rate.
bool alike(const Piece& a, const Piece& b, std::string& why) {
    const AVCodecParameters *x = a.video->codecpar, *y = b.video->codecpar;
    const std::string against = " as " + a.name + " is";
    if (strcmp(a.format->iformat->name, b.format->iformat->name) != 0)
        why = b.name + " is a " + b.format->iformat->name + " file, not " + a.format->iformat->name + against;
    else if (x->codec_id != y->codec_id)
        why = b.name + " holds " + avcodec_get_name(y->codec_id) + " video, not " + avcodec_get_name(x->codec_id) +
              against;
    else if (x->width != y->width || x->height != y->height)
        why = b.name + " is " + std::to_string(y->width) + "x" + std::to_string(y->height) + ", not " +
              std::to_string(x->width) + "x" + std::to_string(x->height) + against;
    else if (x->format != y->format) {
        const char* fx = av_get_pix_fmt_name((AVPixelFormat)x->format);
        const char* fy = av_get_pix_fmt_name((AVPixelFormat)y->format);
        why = b.name + " holds " + (fy ? fy : "unknown") + " pictures, not " + (fx ? fx : "unknown") + against;
    } else if (av_cmp_q(rate_of(a.video), rate_of(b.video)) != 0)
        why = b.name + " runs at " + rate_text(rate_of(b.video)) + " frames a second, not " +
              rate_text(rate_of(a.video)) + against;
    else if (x->extradata_size != y->extradata_size ||
             (x->extradata_size > 0 && memcmp(x->extradata, y->extradata, (size_t)x->extradata_size) != 0))
        why = b.name + " was encoded with other settings than " + a.name + " (its codec's setup differs)";
    else
        return true;
    return false;
}

// How long the container says the piece's video lasts, in AV_TIME_BASE
// units; AV_NOPTS_VALUE where it says nothing (Matroska's DURATION tag,
// else the stream's duration).
int64_t declared_duration(const Piece& p) {
    if (p.video->duration != AV_NOPTS_VALUE && p.video->duration > 0)
        return av_rescale_q(p.video->duration, p.video->time_base, AV_TIME_BASE_Q);
    const AVDictionaryEntry* tag = av_dict_get(p.video->metadata, "DURATION", nullptr, 0);
    int64_t us = 0;
    if (tag && av_parse_time(&us, tag->value, 1) == 0 && us > 0) return us;
    return AV_NOPTS_VALUE;
}

struct Copy {
    AVFormatContext* out = nullptr;
    AVStream* video = nullptr;
    AudioPass* audio = nullptr;
    const JoinPieces* join = nullptr;
    int64_t step = 1;                 // one frame, in the output stream's time base
    int64_t end = AV_NOPTS_VALUE;     // where the pieces so far end, the same
    int64_t last_dts = AV_NOPTS_VALUE;  // of the packet written last, the same
    int64_t start = AV_NOPTS_VALUE;     // where the first piece starts, the same; none: where it says
    int64_t audio_until = INT64_MIN;  // the audio written up to, in AV_TIME_BASE units
};

// One piece's video packets into the output, from where the pieces before it
// end; false with a reason.
bool copy_piece(Copy& c, size_t k, Piece& p, std::string& why) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        why = "out of memory";
        return false;
    }
    long frames = 0;
    int64_t shift = 0, piece_start = AV_NOPTS_VALUE, piece_end = AV_NOPTS_VALUE;
    for (;;) {
        if (c.join->each_packet) c.join->each_packet();
        int r = av_read_frame(p.format.get(), packet.get());
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            why = p.name + " cannot be read after frame " + std::to_string(frames) + " (" + error_text(r) +
                  "): is it cut short?";
            return false;
        }
        if (packet->stream_index != p.video->index) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_rescale_ts(packet.get(), p.video->time_base, c.video->time_base);
        if (packet->pts == AV_NOPTS_VALUE) {
            why = p.name + ": frame " + std::to_string(frames) + " has no timestamp";
            return false;
        }
        // A piece starts with a key frame, the first it shows.
        if (frames == 0) shift = k > 0 ? c.end - packet->pts : c.start != AV_NOPTS_VALUE ? c.start - packet->pts : 0;
        packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
        // A piece that holds back fewer frames for reordering than the next
        // (one frame alone, or no B-frames yet) leaves the next one's first
        // decode times at or before its last: they follow it instead, still
        // before the frames are shown.
        if (packet->dts != AV_NOPTS_VALUE && c.last_dts != AV_NOPTS_VALUE && packet->dts <= c.last_dts)
            packet->dts = c.last_dts + 1;
        if (packet->dts != AV_NOPTS_VALUE) c.last_dts = packet->dts;
        int64_t duration = packet->duration > 0 ? packet->duration : c.step;
        piece_start = frames == 0 ? packet->pts : std::min(piece_start, packet->pts);
        piece_end = frames == 0 ? packet->pts + duration : std::max(piece_end, packet->pts + duration);
        packet->stream_index = c.video->index;
        packet->pos = -1;
        // The audio up to this frame first, as render writes it.
        c.audio_until = std::max(c.audio_until, av_rescale_q(packet->pts, c.video->time_base, AV_TIME_BASE_Q));
        if (!c.audio->write_until(c.audio_until, why)) return false;
        r = av_interleaved_write_frame(c.out, packet.get());
        if (r < 0) {
            why = "frame " + std::to_string(frames) + " of " + p.name + " cannot be written (" + error_text(r) + ")";
            return false;
        }
        ++frames;
    }
    if (frames == 0) {
        why = p.name + " is short: it holds no frames";
        return false;
    }
    // What the container promised: a piece cut short may still open.
    int64_t declared = declared_duration(p);
    int64_t covered = av_rescale_q(piece_end - piece_start, c.video->time_base, AV_TIME_BASE_Q);
    int64_t half_frame = av_rescale_q(c.step, c.video->time_base, AV_TIME_BASE_Q) / 2;
    if ((p.video->nb_frames > 0 && frames < p.video->nb_frames) ||
        (declared != AV_NOPTS_VALUE && covered + half_frame < declared)) {
        why = p.name + " is short: it ends after " + std::to_string(frames) + " frames, before the end its " +
              p.format->iformat->name + " container tells";
        return false;
    }
    if (!c.join->counts.empty() && frames != c.join->counts[k]) {
        why = p.name + " holds " + std::to_string(frames) + " frames, not " + std::to_string(c.join->counts[k]);
        return false;
    }
    c.end = piece_end;
    return true;
}

}  // namespace

bool join_pieces(const JoinPieces& join, const std::string& path, const std::string& target_name,
                 std::vector<std::string>& warnings, std::string& why) {
    if (join.pieces.empty()) {
        why = "no pieces to join";
        return false;
    }
    // Every piece opened and compared before anything is written.
    std::vector<Piece> pieces(join.pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (!open_piece(join.pieces[k], pieces[k], why)) return false;
        if (k > 0 && !alike(pieces[0], pieces[k], why)) return false;
    }
    const Piece& first = pieces[0];
    const AVCodecParameters* params = first.video->codecpar;
    const AVCodec* encoder = avcodec_find_encoder(params->codec_id);
    OutputChoice choice;
    if (!choose_output(target_name, encoder ? encoder->name : "", false, choice, why)) {
        why = target_name + ": " + why;
        return false;
    }
    for (const Piece& p : pieces)
        if (!has_extension(p.name, choice.extension)) {
            why = p.name + " is no " + choice.extension + " file as " + target_name + " is: join pieces of OUT's kind";
            return false;
        }
    bool pieces_have_audio = false;
    for (const Piece& p : pieces) pieces_have_audio |= p.has_audio;
    if (pieces_have_audio && join.audio_from.empty())
        warnings.push_back("the pieces' audio is left out: render --frames writes the clip's audio from its start "
                           "into every piece; name the clip with --audio-from for the whole render's audio");

    Joined joined;
    if (avformat_alloc_output_context2(&joined.format, choice.muxer, nullptr, nullptr) < 0 || !joined.format) {
        why = "out of memory";
        return false;
    }
    AVFormatContext* out = joined.format;
    std::string url = file_url(path);
    out->protocol_whitelist = av_strdup(kFileProtocolOnly);
    out->url = av_strdup(url.c_str());
    AVStream* video = avformat_new_stream(out, nullptr);
    if (!out->protocol_whitelist || !out->url || !video || avcodec_parameters_copy(video->codecpar, params) < 0) {
        why = "out of memory";
        return false;
    }
    // The piece's tag where the container knows it for this codec (ProRes
    // 4444 stays 'ap4h', as the encoder tagged it), else the container's own.
    unsigned tag = params->codec_tag, any = 0;
    const AVCodecTag* const* tags = out->oformat->codec_tag;
    bool keep = !tags || av_codec_get_id(tags, tag) == params->codec_id || !av_codec_get_tag2(tags, params->codec_id, &any);
    video->codecpar->codec_tag = keep ? tag : 0;
    video->time_base = first.video->time_base;
    video->avg_frame_rate = rate_of(first.video);
    // Square pixels where the piece tells none, as render writes them.
    AVRational aspect = av_guess_sample_aspect_ratio(first.format.get(), first.video, nullptr);
    if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
    video->sample_aspect_ratio = video->codecpar->sample_aspect_ratio = aspect;
    size_t matrix_size = 0;
    const uint8_t* matrix = av_stream_get_side_data(first.video, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size);
    if (matrix) {
        uint8_t* copy = av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, matrix_size);
        if (!copy) {
            why = "out of memory";
            return false;
        }
        memcpy(copy, matrix, matrix_size);
    }

    AudioPass audio;
    if (!join.audio_from.empty() && !audio.open(join.audio_from, out, choice.audio_encoder, warnings, why))
        return false;

    AVDictionary* io_options = nullptr;
    av_dict_set(&io_options, "protocol_whitelist", kFileProtocolOnly, 0);
    int r = avio_open2(&out->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io_options);
    av_dict_free(&io_options);
    if (r < 0) {
        why = target_name + ": cannot create the file (" + error_text(r) + ")";
        return false;
    }
    r = avformat_write_header(out, nullptr);
    if (r < 0) {
        why = target_name + ": cannot start the " + std::string(out->oformat->name) + " file (" + error_text(r) + ")";
        return false;
    }

    Copy c;
    // With the clip's audio, the video starts as in one render: at the
    // clip's first frame. A piece's own muxer may have moved its frames to
    // make room for its audio, which is not the audio written here.
    if (!join.audio_from.empty()) {
        int64_t start = first_frame_time(join.audio_from, why);
        if (!why.empty()) return false;
        if (start != AV_NOPTS_VALUE) c.start = av_rescale_q(start, AV_TIME_BASE_Q, video->time_base);
    }
    c.out = out;
    c.video = video;
    c.audio = &audio;
    c.join = &join;
    c.step = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate_of(first.video)), video->time_base));
    for (size_t k = 0; k < pieces.size(); ++k)
        if (!copy_piece(c, k, pieces[k], why)) return false;
    if (!audio.finish(why)) {
        why = target_name + ": " + why;
        return false;
    }
    r = av_write_trailer(out);
    if (r >= 0) r = avio_closep(&out->pb);
    if (r < 0) {
        why = target_name + ": cannot complete the file (" + error_text(r) + ")";
        return false;
    }
    return true;
}

}  // namespace av
