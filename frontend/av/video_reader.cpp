#include "frontend/av/video_reader.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "frontend/av/codec_picture.h"
#include "frontend/av/file_access.h"
#include "frontend/av/stream_index.h"

namespace av {

namespace {

// Key frames this near the packets already decoded are reached by decoding
// on rather than by seeking.
constexpr int kDecodeOnWithin = 32;
// Key frames tried, each one further back, before decoding from the start.
constexpr int kKeysTried = 3;

enum class Got { frame, end, failed };
enum class Reach { ok, not_here, failed };

std::string frame_size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// A codec as the file tells it, for looking it up: the container's tag
// (an AVI's or MOV's four-character code) and FFmpeg's name or number.
std::string codec_named(const AVCodecParameters* p) {
    std::string s;
    if (p->codec_tag) {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {0};
        av_fourcc_make_string(tag, p->codec_tag);
        char hex[16];
        snprintf(hex, sizeof hex, "0x%08x", (unsigned)p->codec_tag);
        s = std::string("codec tag ") + tag + " (" + hex + "), ";
    }
    if (p->codec_id == AV_CODEC_ID_NONE) return s + "a codec FFmpeg does not know";
    return s + "codec " + avcodec_get_name(p->codec_id) + " (FFmpeg's id " + std::to_string((int)p->codec_id) + ")";
}

}  // namespace

struct VideoReader::Decoder {
    std::string url;
    FormatPtr format;
    CodecPtr codec;
    int stream = -1;
    StreamIndex index;
    PacketPtr packet{av_packet_alloc()};
    bool pending = false;  // `packet` is read and waits to be sent
    int pending_at = -1;
    FramePtr frame{av_frame_alloc()};
    FramePtr stash{av_frame_alloc()};  // a picture decoded ahead, handed out before any other
    int stash_index = -1;
    RgbConverter converter;
    bool deep = false;

    int next_packet = 0;  // decoding position of the packet the demuxer gives next; -1 just after a seek
    int fed = -1;         // decoding position of the last packet sent to the decoder
    bool draining = false;
    int damaged_at = -1;  // a damaged packet the feeding stopped at, or where the file could not be read on
    std::string refused;  // why the decoder refused the packet at damaged_at; empty: it was not refused
    int last_received = -1;  // the frame of the picture decoded last since decoding started
    int first_missing = -1;  // the first frame passed over by the pictures since then
    int failed_frame = -1;   // the first frame a refused packet kept from coming
    int counter = 0;      // counting mode: the frame the next picture is
    bool live = false;    // decoding on since a seek: frames from next_frame come in order
    int next_frame = 0;
    int first_shown = 0;    // the frame of the key packet decoding started from
    // Frame threads report a damaged packet some packets later; after a
    // failure the decoder runs without them, so that the failure is told at
    // its own frame and the frames before it still come.
    bool frame_threads = true;
    int threads = 0;

    bool without_frame_threads(std::string& why) {
        if (!frame_threads) return false;
        frame_threads = false;
        codec.reset();
        live = false;
        return open_codec(threads, false, why);
    }

    bool open_format(std::string& why) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kFileProtocolOnly, 0);
        av_dict_set(&options, "format_whitelist", kFootageContainers, 0);
        AVFormatContext* f = nullptr;
        int r = avformat_open_input(&f, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (r < 0) {
            why = r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR)
                      ? "cannot open (" + error_text(r) + ")"
                      : "not a video file that can be read (" + error_text(r) + ")";
            return false;
        }
        format.reset(f);
        r = avformat_find_stream_info(f, nullptr);
        if (r < 0) {
            why = "not a video file that can be read (" + error_text(r) + ")";
            return false;
        }
        return true;
    }

    // The best video stream that is not a cover picture.
    bool pick_stream(std::string& why) {
        AVFormatContext* f = format.get();
        int best = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (best >= 0 && (f->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) best = -1;
        for (unsigned i = 0; best < 0 && i < f->nb_streams; ++i)
            if (f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(f->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                best = (int)i;
        if (best < 0) {
            why = "no video stream";
            return false;
        }
        stream = best;
        discard_other_streams();
        return true;
    }

    void discard_other_streams() {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = (int)i == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    bool open_codec(int threads, bool frame_threads, std::string& why) {
        const AVStream* st = format->streams[stream];
        const AVCodec* decoder = nullptr;
        // FFmpeg's own VP8 and VP9 decoders leave the alpha of WebM aside; libvpx's keep it.
        const AVDictionaryEntry* alpha = av_dict_get(st->metadata, "alpha_mode", nullptr, 0);
        if (alpha && strcmp(alpha->value, "1") == 0) {
            if (st->codecpar->codec_id == AV_CODEC_ID_VP9) decoder = avcodec_find_decoder_by_name("libvpx-vp9");
            if (st->codecpar->codec_id == AV_CODEC_ID_VP8) decoder = avcodec_find_decoder_by_name("libvpx");
        }
        if (!decoder) decoder = avcodec_find_decoder(st->codecpar->codec_id);
        if (!decoder) {
            why = "no decoder for its video (" + codec_named(st->codecpar) + ")";
            return false;
        }
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), st->codecpar) < 0) {
            why = "out of memory";
            return false;
        }
        codec->pkt_timebase = st->time_base;
        codec->thread_count = threads;
        codec->thread_type = frame_threads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
        // A damaged packet is an error to report, not a picture to conceal.
        codec->err_recognition |= AV_EF_EXPLODE;
        int r = avcodec_open2(codec.get(), decoder, nullptr);
        if (r < 0) {
            why = std::string("cannot start the ") + decoder->name + " decoder (" + error_text(r) + ")";
            return false;
        }
        return true;
    }

    void reset_decoding() {
        avcodec_flush_buffers(codec.get());
        pending = false;
        av_packet_unref(packet.get());
        av_frame_unref(stash.get());
        stash_index = -1;
        draining = false;
        damaged_at = -1;
        refused.clear();
        last_received = -1;
        first_missing = -1;
        failed_frame = -1;
        fed = -1;
        live = false;
    }

    // The next packet of the stream into `packet`, with its decoding position.
    Got read_packet(int* at, std::string& why) {
        for (;;) {
            av_packet_unref(packet.get());
            int r = av_read_frame(format.get(), packet.get());
            if (r == AVERROR_EOF) return Got::end;
            if (r < 0) {
                why = "the file cannot be read on (" + error_text(r) + ")";
                return Got::failed;
            }
            if (packet->stream_index != stream) continue;
            int position = next_packet >= 0 && index.matches(next_packet, packet.get()) ? next_packet
                                                                                      : index.locate(packet.get());
            if (position < 0) {
                why = "the file reads differently than when it was opened";
                return Got::failed;
            }
            next_packet = position + 1;
            *at = position;
            return Got::frame;
        }
    }

    // Sends the next packet, or starts draining at the end or at damage.
    Got feed(std::string& why) {
        if (draining) return Got::end;
        int at = pending_at;
        if (!pending) {
            Got g = read_packet(&at, why);
            if (g == Got::failed && next_packet >= 0) {
                // a read error partway: what was sent before it still decodes
                damaged_at = next_packet;
                g = Got::end;
            } else if (g == Got::failed) {
                return g;
            }
            if (g == Got::end) {
                if (next_packet >= 0 && next_packet < (int)index.packets.size() && damaged_at < 0)
                    damaged_at = next_packet;
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                return Got::frame;
            }
        }
        pending = false;
        if (index.packets[at].damaged) {
            damaged_at = at;
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            return Got::frame;
        }
        int r = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        // A leading picture of the key frame decoding started from lacks the
        // pictures before that key frame; it is never handed out, and the
        // pictures from the key frame on do not refer to it.
        if (r < 0 && index.by_pts && index.frame_of_packet[at] >= 0 && index.frame_of_packet[at] < first_shown) {
            fed = at;
            return Got::frame;
        }
        if (r < 0 && frame_threads) {
            // told packets late: where, only a decoder without frame threads says
            why = "cannot be decoded (" + error_text(r) + ")";
            return Got::failed;
        }
        if (r < 0) {
            // The pictures sent before it, held for reordering, still come;
            // the first frame that does not is the one that failed.
            refused = "cannot be decoded (" + error_text(r) + ")";
            damaged_at = at;
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            return Got::frame;
        }
        fed = at;
        return Got::frame;
    }

    // The next decoded picture into `frame`, with its frame number.
    Got receive(int* n, bool* corrupt, std::string& why) {
        if (stash_index >= 0) {
            av_frame_unref(frame.get());
            av_frame_move_ref(frame.get(), stash.get());
            *n = stash_index;
            *corrupt = false;
            stash_index = -1;
            return Got::frame;
        }
        for (;;) {
            av_frame_unref(frame.get());
            int r = avcodec_receive_frame(codec.get(), frame.get());
            if (r == AVERROR(EAGAIN)) {
                Got g = feed(why);
                if (g == Got::failed) return g;
                continue;
            }
            if (r == AVERROR_EOF) return Got::end;
            if (r < 0) {
                why = "cannot be decoded (" + error_text(r) + ")";
                return Got::failed;
            }
            *corrupt = (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags;
            if (!index.by_pts) {
                *n = counter++;
                return Got::frame;
            }
            int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            bool discarded = false;
            *n = index.frame_with_pts(pts, &discarded);
            if (*n >= 0) return Got::frame;
            if (discarded) continue;
            why = "the decoder gave a picture with a timestamp the file does not list";
            return Got::failed;
        }
    }

    // Decodes on until frame n is in `frame`.
    Reach decode_until(int n, std::string& why) {
        for (;;) {
            int got = -1;
            bool corrupt = false;
            Got g = receive(&got, &corrupt, why);
            if (g == Got::failed) return Reach::failed;
            if (g == Got::end) {
                if (!refused.empty()) {
                    // pictures come in order: the first passed over, else the one after the last that came
                    int next = std::max(last_received + 1, first_shown);
                    failed_frame = std::min(n, first_missing >= 0 ? first_missing : next);
                    why = refused;
                    return Reach::failed;
                }
                if (damaged_at >= 0) {
                    int damaged_frame = damaged_at < (int)index.frame_of_packet.size() ? index.frame_of_packet[damaged_at] : -1;
                    why = "cannot be decoded: the file is damaged or cut short" +
                          (damaged_frame >= 0 ? " at frame " + std::to_string(damaged_frame) : std::string());
                    return Reach::failed;
                }
                return Reach::not_here;
            }
            int next = std::max(last_received + 1, first_shown);
            if (got > next && first_missing < 0) first_missing = next;
            last_received = std::max(last_received, got);
            if (got < n) continue;
            if (got > n || corrupt) return Reach::not_here;
            return Reach::ok;
        }
    }

    // Leaves the demuxer so that the packet at `position` is read next.
    bool seek_to_packet(int position, std::string& why) {
        if (!codec && !open_codec(threads, frame_threads, why)) return false;  // released (release_decoder)
        reset_decoding();
        const PacketEntry& e = index.packets[position];
        int64_t ts = e.dts != AV_NOPTS_VALUE && (e.pts == AV_NOPTS_VALUE || e.dts < e.pts) ? e.dts : e.pts;
        for (int attempt = 0; attempt < 2 && ts != AV_NOPTS_VALUE; ++attempt) {
            int r = attempt == 0 ? avformat_seek_file(format.get(), stream, INT64_MIN, ts, ts, 0)
                                 : av_seek_frame(format.get(), stream, ts - 1, AVSEEK_FLAG_BACKWARD);
            if (r < 0) continue;
            next_packet = -1;
            if (read_on_to(position, why)) return true;
        }
        // Decoding from the start always works: open the file anew.
        format.reset();
        if (!open_format(why)) return false;
        discard_other_streams();
        next_packet = 0;
        return read_on_to(position, why);
    }

    // Reads packets up to the one at `position` and holds it; false where the
    // demuxer is already past it.
    bool read_on_to(int position, std::string& why) {
        for (;;) {
            int at = -1;
            Got g = read_packet(&at, why);
            if (g != Got::frame || at > position) return false;
            if (at == position) {
                pending = true;
                pending_at = at;
                counter = index.first_frame_from(at);
                first_shown = index.by_pts ? std::max(0, index.frame_of_packet[at]) : 0;
                return true;
            }
        }
    }
};

void show_library_messages(bool show) { av_log_set_level(show ? AV_LOG_INFO : AV_LOG_QUIET); }

VideoReader::VideoReader() = default;
VideoReader::~VideoReader() = default;

bool VideoReader::is_open() const { return d_ != nullptr; }

bool VideoReader::fail(const std::string& what) {
    error_ = path_ + ": " + what;
    return false;
}

bool VideoReader::fail_frame(int n, const std::string& what) {
    error_ = path_ + ": frame " + std::to_string(n) + ": " + what;
    if (d_) d_->live = false;
    return false;
}

std::string VideoReader::beyond_the_end() const {
    return "not in the file: it is cut short or damaged before this frame (" + info_.damage + ")";
}

int VideoReader::next_index() const { return d_ ? d_->next_frame : 0; }

int64_t VideoReader::frame_pts(int n) const { return d_ ? d_->index.frame_pts(n) : AV_NOPTS_VALUE; }

double VideoReader::frame_seconds(int n) const {
    int64_t pts = frame_pts(n);
    return pts == AV_NOPTS_VALUE ? 0.0 : (double)pts * info_.time_base.value();
}

bool VideoReader::open(const std::string& path) { return open_file(path, true); }

bool VideoReader::open_first_frame_later(const std::string& path) { return open_file(path, false); }

bool VideoReader::open_file(const std::string& path, bool first_frame_now) {
    d_.reset();
    info_ = VideoInfo();
    picture_ = Picture();
    error_.clear();
    path_ = path;
    first_pending_ = false;
    first_as_told_ = true;
    auto d = std::make_unique<Decoder>();
    if (!d->packet || !d->frame || !d->stash) return fail("out of memory");
    d->url = file_url(path);
    std::string why;
    d->threads = threads_;
    d->converter.set_threads(threads_);
    // Frame 0 is decoded at the open without frame threads, which decode a
    // frame on each of them before the first comes out (0.7 s of CPU for a
    // 1080p clip's open on 16); the decoder that reads on is opened with
    // them at the first read, frame 0 decoded again. On one thread the
    // decoder of frame 0 reads on. Left for later, frame 0 is decoded once,
    // by the decoder that reads on.
    bool reopen_threaded = threads_ != 1;
    if (!d->open_format(why) || !d->pick_stream(why) || !d->open_codec(threads_, !reopen_threaded, why))
        return fail(why);
    if (!d->index.build(d->format.get(), d->stream, why)) return fail(why);
    if (d->index.packets.empty()) return fail("its video stream holds no frames");
    if (d->index.keys.empty() || d->index.keys[0] != 0) d->index.keys.insert(d->index.keys.begin(), 0);

    const AVStream* st = d->format->streams[d->stream];
    info_.time_base = Rational{st->time_base.num, st->time_base.den};
    AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
    info_.frame_rate = Rational{rate.num, rate.den};
    size_t matrix_size = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size);
    if (matrix && matrix_size >= 9 * sizeof(int32_t)) {
        double counterclockwise = av_display_rotation_get((const int32_t*)matrix);
        if (counterclockwise == counterclockwise) {  // not NaN
            double clockwise = -counterclockwise;
            while (clockwise < 0) clockwise += 360;
            while (clockwise >= 360) clockwise -= 360;
            info_.rotation = clockwise == 0 ? 0 : clockwise;  // no -0
        }
    }
    info_.codec = d->codec->codec->name;
    info_.container = d->format->iformat->name;
    d_ = std::move(d);

    // The stream's parameters tell the picture as the probe decoded it; the
    // first frame decoded says for certain, and where it says otherwise the
    // caller is told (first_frame_as_told).
    const AVCodecParameters* par = st->codecpar;
    if (!first_frame_now && av_pix_fmt_desc_get((AVPixelFormat)par->format) && par->width > 0 && par->height > 0) {
        FramePtr told(av_frame_alloc());
        if (!told) {
            d_.reset();
            return fail("out of memory");
        }
        told->format = par->format;
        told->width = par->width;
        told->height = par->height;
        told->color_range = par->color_range;
        told->colorspace = par->color_space;
        told->color_primaries = par->color_primaries;
        told->color_trc = par->color_trc;
        told->sample_aspect_ratio = par->sample_aspect_ratio;
        describe_picture(told.get());
        describe_frames();
        first_pending_ = true;
        if (reopen_threaded) release_decoder();
        return true;
    }
    if (!decode_frame_0(false)) {
        d_.reset();
        return false;
    }
    if (reopen_threaded) release_decoder();
    return true;
}

// Decodes frame 0 into the stash, for the first read to hand out.
// only_clean: false, error() empty, unless the first picture is whole and
// the clip's first (frame threads tell damage late and otherwise).
bool VideoReader::decode_frame_0(bool only_clean) {
    Decoder& d = *d_;
    std::string why;
    if (!d.seek_to_packet(0, why)) return fail("cannot go back to the start (" + why + ")");

    // The first picture the decoder gives is frame 0: a stream cut within an
    // open GOP starts with pictures that cannot be decoded.
    int first = -1;
    for (;;) {
        bool corrupt = false;
        Got g = d.receive(&first, &corrupt, why);
        if (only_clean && (g != Got::frame || corrupt || first != 0)) return false;
        if (g == Got::end) why = d.index.damage.empty() ? "no picture can be decoded" : d.index.damage;
        if (g != Got::frame) return fail("frame 0: " + why);
        if (!corrupt) break;
    }
    if (d.index.by_pts) {
        d.index.drop_leading_frames(first);
        first = 0;
    }
    if (first != 0) return fail("frame 0: cannot be decoded");
    av_frame_move_ref(d.stash.get(), d.frame.get());
    d.stash_index = 0;
    d.live = true;
    d.next_frame = 0;

    const AVFrame* f = d.stash.get();
    if (!av_pix_fmt_desc_get((AVPixelFormat)f->format) || f->width <= 0 || f->height <= 0)
        return fail("frame 0: a picture of no size or format");
    describe_picture(f);
    describe_frames();
    return true;
}

bool VideoReader::decode_first_frame() {
    error_.clear();
    if (!d_) return fail("not open");
    if (!first_pending_) return true;
    first_pending_ = false;
    VideoInfo told = info_;
    bool ok = decode_frame_0(d_->frame_threads);
    if (!ok && error_.empty()) {
        // Not plainly frame 0 on frame threads: decoded again as the open
        // decodes it, and read on as after an open.
        std::string why;
        d_->codec.reset();
        if (!d_->open_codec(d_->threads, false, why)) {
            d_.reset();
            return fail(why);
        }
        ok = decode_frame_0(false);
        if (ok && d_->threads != 1) release_decoder();
    }
    if (!ok) {
        d_.reset();
        return false;
    }
    const ColourTags &a = told.colour, &b = info_.colour;
    first_as_told_ = told.width == info_.width && told.height == info_.height &&
                     told.pixel_format == info_.pixel_format && told.sample_aspect.num == info_.sample_aspect.num &&
                     told.sample_aspect.den == info_.sample_aspect.den && a.rgb == b.rgb && a.matrix == b.matrix &&
                     a.matrix_tagged == b.matrix_tagged && a.full_range == b.full_range &&
                     a.range_tagged == b.range_tagged && a.primaries == b.primaries && a.transfer == b.transfer;
    return true;
}

// What info() tells of the picture, from a decoded one or from one the
// stream's parameters describe.
void VideoReader::describe_picture(const AVFrame* f) {
    Decoder& d = *d_;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)f->format);
    info_.width = f->width;
    info_.height = f->height;
    AVRational sar = av_guess_sample_aspect_ratio(d.format.get(), d.format->streams[d.stream], (AVFrame*)f);
    info_.sample_aspect = sar.num > 0 && sar.den > 0 ? Rational{sar.num, sar.den} : Rational{1, 1};
    int depth = 0;
    for (int c = 0; c < desc->nb_components; ++c) depth = std::max(depth, (int)desc->comp[c].depth);
    info_.bit_depth = depth;
    d.deep = depth > 8;
    info_.has_alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    info_.alpha_bits = !info_.has_alpha ? 0 : (desc->flags & AV_PIX_FMT_FLAG_PAL) ? 8 : desc->comp[desc->nb_components - 1].depth;
    info_.colour = colour_of(f);
    info_.pixel_format = desc->name;
}

// What info() tells of the frames, from the index.
void VideoReader::describe_frames() {
    Decoder& d = *d_;
    info_.frame_count = d.index.frame_count();
    info_.damage = d.index.damage;
    // Durations a tick apart are a rate the time base cannot hold exactly.
    int64_t shortest = INT64_MAX, longest = 0;
    for (int n = 1; n < info_.frame_count; ++n) {
        int64_t a = d.index.frame_pts(n - 1), b = d.index.frame_pts(n);
        int64_t step;
        // the wild timestamps of a damaged file must not overflow
        if (a == AV_NOPTS_VALUE || b == AV_NOPTS_VALUE || __builtin_sub_overflow(b, a, &step)) break;
        shortest = std::min(shortest, step);
        longest = std::max(longest, step);
    }
    info_.variable_rate = d.index.by_pts && shortest != INT64_MAX && longest > shortest &&
                          (uint64_t)longest - (uint64_t)shortest > 1;
}

bool VideoReader::deliver(host::Frame& out) {
    Decoder& d = *d_;
    const AVFrame* f = d.frame.get();
    int n = d.next_frame;
    if (f->width != info_.width || f->height != info_.height)
        return fail_frame(n, "the picture changes size from " + frame_size(info_.width, info_.height) + " to " +
                                 frame_size(f->width, f->height));
    std::string why;
    if (packed_) {
        PackTarget& t = *packed_;
        if (t.vector) {
            t.vector->resize(packed_picture_bytes((AVPixelFormat)f->format, f->width, f->height));
            t.to = t.vector->data();
            t.room = t.vector->size();
        }
        t.bytes = t.room > 0 ? pack_picture(f, t.to, t.room, why) : 0;
        if (t.bytes == 0)
            return fail_frame(n, why.empty() ? "a picture in a format that cannot be handed to a worker" : why);
        av_frame_unref(d.frame.get());
        d.next_frame = n + 1;
        return true;
    }
    if (!d.converter.convert(f, d.deep, picture_, why, pool_)) return fail_frame(n, why);
    picture_.index = n;
    picture_to_yc(picture_, out, pool_);
    av_frame_unref(d.frame.get());
    d.next_frame = n + 1;
    return true;
}

bool VideoReader::failed(int n, const std::string& why, host::Frame& out) {
    Decoder& d = *d_;
    std::string restart_why;
    if (d.without_frame_threads(restart_why)) return read_at(n, out);
    if (!d.codec) {
        d_.reset();  // no decoder to go on with
        return fail_frame(n, "cannot restart the decoder (" + restart_why + ")");
    }
    return fail_frame(d.failed_frame >= 0 ? d.failed_frame : n, why);
}

void VideoReader::release_decoder(int threads) {
    if (!d_) return;
    Decoder& d = *d_;
    d.codec.reset();
    if (threads > 0) d.threads = threads;
    d.pending = false;
    av_packet_unref(d.packet.get());
    av_frame_unref(d.frame.get());
    av_frame_unref(d.stash.get());
    d.stash_index = -1;
    d.live = false;  // the next read seeks, and so opens the decoder again
}

bool VideoReader::read_next(host::Frame& out) {
    error_.clear();
    if (!d_) return fail("not open");
    if (first_pending_ && !decode_first_frame()) return false;
    Decoder& d = *d_;
    if (d.next_frame >= info_.frame_count) return false;
    if (!d.live) return read_at(d.next_frame, out);
    std::string why;
    int n = d.next_frame;
    if (d.index.frames[n] < 0) return fail_frame(n, beyond_the_end());
    Reach r = d.decode_until(n, why);
    if (r == Reach::failed) return failed(n, why, out);
    if (r == Reach::ok) return deliver(out);
    d.live = false;
    return read_at(n, out);
}

// next: the frame after the one read last, else frame n.
bool VideoReader::read_packed(bool next, int n, PackTarget& target) {
    host::Frame unused;
    packed_ = &target;
    bool ok = next ? read_next(unused) : read_at(n, unused);
    packed_ = nullptr;
    return ok;
}

bool VideoReader::read_next_packed(std::vector<uint8_t>& packed) {
    PackTarget t;
    t.vector = &packed;
    return read_packed(true, 0, t);
}

bool VideoReader::read_at_packed(int n, std::vector<uint8_t>& packed) {
    PackTarget t;
    t.vector = &packed;
    return read_packed(false, n, t);
}

size_t VideoReader::read_next_packed_into(uint8_t* to, size_t room) {
    PackTarget t;
    t.to = to;
    t.room = room;
    return read_packed(true, 0, t) ? t.bytes : 0;
}

size_t VideoReader::read_at_packed_into(int n, uint8_t* to, size_t room) {
    PackTarget t;
    t.to = to;
    t.room = room;
    return read_packed(false, n, t) ? t.bytes : 0;
}

bool VideoReader::read_at(int n, host::Frame& out) {
    error_.clear();
    if (!d_) return fail("not open");
    if (first_pending_ && !decode_first_frame()) return false;
    Decoder& d = *d_;
    if (n < 0 || n >= info_.frame_count)
        return fail("no frame " + std::to_string(n) + " (it has " + std::to_string(info_.frame_count) + ")");
    if (d.index.frames[n] < 0) return fail_frame(n, beyond_the_end());
    const std::vector<int>& keys = d.index.keys;
    int slot = std::max(0, d.index.key_slot_for(n));
    std::string why;
    if (d.live && n >= d.next_frame && keys[slot] <= std::max(d.fed, 0) + kDecodeOnWithin) {
        Reach r = d.decode_until(n, why);
        if (r == Reach::failed) return failed(n, why, out);
        if (r == Reach::ok) {
            d.next_frame = n;
            return deliver(out);
        }
    }
    // Seek to the key frame and decode on; where the frame does not come from
    // it (a leading picture of an open GOP, a picture referring past a key
    // frame that is no IDR picture), one key frame further back.
    for (int tries = 0;; ++tries) {
        if (!d.seek_to_packet(keys[slot], why)) return fail_frame(n, "cannot seek to it (" + why + ")");
        d.live = true;
        Reach r = d.decode_until(n, why);
        // Decoding from a key frame that is no IDR picture can fail where the
        // same pictures decode from further back; only a failure from the
        // start of the stream is the file's.
        if (r == Reach::failed && slot == 0) return failed(n, why, out);
        if (r == Reach::ok) {
            d.next_frame = n;
            return deliver(out);
        }
        if (slot == 0) break;
        slot = tries + 1 >= kKeysTried ? 0 : slot - 1;
    }
    d.live = false;
    return fail_frame(n, "cannot be decoded");
}

}  // namespace av
