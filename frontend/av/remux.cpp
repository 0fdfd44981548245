#include "frontend/av/remux.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "frontend/av/audio_pass.h"
#include "frontend/av/file_access.h"
#include "frontend/av/libav.h"
#include "frontend/av/output_format.h"
#include "frontend/av/video_reader.h"

extern "C" {
#include <libavutil/parseutils.h>
}

namespace av {

namespace {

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

AVRational rate_of(const AVStream* s) { return s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate; }

std::string rate_text(AVRational r) {
    char text[32];
    snprintf(text, sizeof text, "%g", r.den ? av_q2d(r) : 0.0);
    return text;
}

// Whether piece b's video can follow piece a's in one stream: the same
// container, codec and codec setup, size, picture format and rate.
bool alike(const Piece& a, const Piece& b, bool same_rate, std::string& why) {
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
    } else if (same_rate && av_cmp_q(rate_of(a.video), rate_of(b.video)) != 0)
        why = b.name + " runs at " + rate_text(rate_of(b.video)) + " frames a second, not " +
              rate_text(rate_of(a.video)) + against + " (of a clip whose frames are not evenly spaced, name it with "
              "--clip)";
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
    if (!tag || av_parse_time(&us, tag->value, 1) != 0 || us <= 0) return AV_NOPTS_VALUE;
    // Matroska's tag tells where the stream ends, not how long it lasts.
    if (p.video->start_time != AV_NOPTS_VALUE && p.video->start_time > 0)
        us -= av_rescale_q(p.video->start_time, p.video->time_base, AV_TIME_BASE_Q);
    return us;
}

// The clip's frames' timestamps as one render writes them (video_writer.h:
// the reader's, each after the one before, else a frame duration on).
struct ClipTimes {
    std::vector<int64_t> pts;
    AVRational time_base{0, 1};
    AVRational rate{0, 1};  // the clip's average, which one render tags
    bool even = true;       // one frame duration apart throughout
};

bool clip_times(const std::string& clip, ClipTimes& t, std::string& why) {
    VideoReader reader;
    if (!reader.open(clip)) {
        why = reader.error();
        return false;
    }
    const VideoInfo& info = reader.info();
    t.time_base = AVRational{info.time_base.num, info.time_base.den};
    AVRational rate{info.frame_rate.num, info.frame_rate.den};
    t.rate = rate;
    if (t.time_base.num <= 0 || t.time_base.den <= 0) t.time_base = av_inv_q(rate);
    int64_t step = rate.num > 0 && rate.den > 0 ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), t.time_base)) : 1;
    for (int n = 0; n < info.frame_count; ++n) {
        int64_t p = reader.frame_pts(n);
        if (p == AV_NOPTS_VALUE || (n > 0 && p <= t.pts.back())) p = n == 0 ? 0 : t.pts.back() + step;
        if (n > 1 && p - t.pts.back() != t.pts[1] - t.pts[0]) t.even = false;
        t.pts.push_back(p);
    }
    return true;
}

struct Copy {
    AVFormatContext* out = nullptr;
    AVStream* video = nullptr;
    AudioPass* audio = nullptr;
    const JoinPieces* join = nullptr;
    int64_t step = 1;                 // one frame, in the output stream's time base
    int64_t end = AV_NOPTS_VALUE;     // where the pieces so far end, the same
    int64_t last_dts = AV_NOPTS_VALUE;  // of the packet written last, the same
    const ClipTimes* clip = nullptr;  // null: the pieces' own timestamps, continued
    long frames_before = 0;           // in the pieces before this one
    int64_t audio_until = INT64_MIN;  // the audio written up to, in AV_TIME_BASE units
};

// The timestamps of a piece's frames in the order shown, read from its
// packets on a pass of their own, and how many frames its decoding runs
// ahead of the showing at most (B-frames).
bool shown_times(const std::string& name, std::vector<int64_t>& shown, long& depth, std::string& why) {
    Piece p;
    if (!open_piece(name, p, why)) return false;
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        why = "out of memory";
        return false;
    }
    for (int r; (r = av_read_frame(p.format.get(), packet.get())) != AVERROR_EOF; av_packet_unref(packet.get())) {
        if (r < 0) {
            why = name + " cannot be read (" + error_text(r) + "): is it cut short?";
            return false;
        }
        if (packet->stream_index == p.video->index && packet->pts != AV_NOPTS_VALUE) shown.push_back(packet->pts);
    }
    std::vector<int64_t> decoded = shown;
    std::sort(shown.begin(), shown.end());
    depth = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        depth = std::max(depth, (long)i - (long)(std::lower_bound(shown.begin(), shown.end(), decoded[i]) - shown.begin()));
    return true;
}

// One piece's video packets into the output, from where the pieces before it
// end; false with a reason.
bool copy_piece(Copy& c, size_t k, Piece& p, std::string& why) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        why = "out of memory";
        return false;
    }
    // A clip whose frames are not evenly spaced: each frame gets its own
    // timestamp in the clip, by its place among the piece's frames shown.
    bool uneven = c.clip && !c.clip->even;
    std::vector<int64_t> shown;
    long depth = 0;
    if (uneven && !shown_times(p.name, shown, depth, why)) return false;
    long frames = 0;
    int64_t shift = 0, piece_start = AV_NOPTS_VALUE, piece_end = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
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
        if (packet->pts == AV_NOPTS_VALUE) {
            why = p.name + ": frame " + std::to_string(frames) + " has no timestamp";
            return false;
        }
        long place = uneven ? (long)(std::lower_bound(shown.begin(), shown.end(), packet->pts) - shown.begin()) : 0;
        av_packet_rescale_ts(packet.get(), p.video->time_base, c.video->time_base);
        long n = c.frames_before + place;
        if (uneven && n >= (long)c.clip->pts.size()) {
            why = p.name + " holds more frames than the clip of --clip";
            return false;
        }
        if (uneven)
            shift = av_rescale_q(c.clip->pts[n], c.clip->time_base, c.video->time_base) - packet->pts;
        // A piece starts with a key frame, the first it shows: at the clip's
        // first frame, or where the piece before it ends.
        else if (frames == 0)
            shift = k > 0 ? c.end - packet->pts
                    : c.clip ? av_rescale_q(c.clip->pts[0], c.clip->time_base, c.video->time_base) - packet->pts
                             : 0;
        // What the piece covers in its own time, for the check of its end.
        int64_t duration = packet->duration > 0 ? packet->duration : c.step;
        piece_start = frames == 0 ? packet->pts : std::min(piece_start, packet->pts);
        piece_end = frames == 0 ? packet->pts + duration : std::max(piece_end, packet->pts + duration);
        packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
        // Decoded `depth` frames ahead of the showing, at the clip's times:
        // packet i at the time frame i - depth is shown, the first just
        // before the piece's first frame.
        if (uneven && packet->dts != AV_NOPTS_VALUE) {
            long behind = c.frames_before + std::max(0L, frames - depth);
            if (behind >= (long)c.clip->pts.size()) behind = (long)c.clip->pts.size() - 1;
            packet->dts = av_rescale_q(c.clip->pts[behind], c.clip->time_base, c.video->time_base) -
                          std::max(0L, depth - frames);
        }
        end = frames == 0 ? packet->pts + duration : std::max(end, packet->pts + duration);
        // A piece that holds back fewer frames for reordering than the next
        // (one frame alone, or no B-frames yet) leaves the next one's first
        // decode times at or before its last: they follow it instead, still
        // before the frames are shown.
        if (packet->dts != AV_NOPTS_VALUE && c.last_dts != AV_NOPTS_VALUE && packet->dts <= c.last_dts)
            packet->dts = c.last_dts + 1;
        if (packet->dts != AV_NOPTS_VALUE && packet->dts > packet->pts) packet->dts = packet->pts;
        if (packet->dts != AV_NOPTS_VALUE) c.last_dts = packet->dts;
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
    c.end = end;
    c.frames_before += frames;
    return true;
}

}  // namespace

bool join_pieces(const JoinPieces& join, const std::string& path, const std::string& target_name,
                 std::vector<std::string>& warnings, std::string& why) {
    if (join.pieces.empty()) {
        why = "no pieces to join";
        return false;
    }
    // With the clip, the frames are where one render puts them: from the
    // clip's first frame on (a piece's own muxer may have moved its frames
    // to make room for its audio), each at the clip's timestamp where the
    // frames are not evenly spaced.
    ClipTimes times;
    if (!join.clip.empty()) {
        if (!clip_times(join.clip, times, why)) return false;
        if (times.pts.empty()) {
            why = join.clip + " holds no frames";
            return false;
        }
    }
    // Every piece opened and compared before anything is written; pieces
    // of a clip of uneven frames tell rates of their own frames alone.
    std::vector<Piece> pieces(join.pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (!open_piece(join.pieces[k], pieces[k], why)) return false;
        if (k > 0 && !alike(pieces[0], pieces[k], join.clip.empty() || times.even, why)) return false;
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
    if (pieces_have_audio && (join.clip.empty() || !join.audio))
        warnings.push_back("the pieces' audio is left out: render --frames cuts each piece's audio to its own "
                           "frames and encodes it anew, which joined is not the clip's audio" +
                           std::string(join.clip.empty() ? "; name the clip with --clip for the whole render's audio"
                                                         : ""));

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
    AVRational rate = times.rate.num > 0 && times.rate.den > 0 ? times.rate : rate_of(first.video);
    video->avg_frame_rate = rate;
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
    if (!join.clip.empty() && join.audio && !audio.open(join.clip, out, choice.audio_encoder, warnings, why))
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
    if (!join.clip.empty()) c.clip = &times;
    c.out = out;
    c.video = video;
    c.audio = &audio;
    c.join = &join;
    c.step = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), video->time_base));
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
