/*
 * Encodes pictures into a new video file through FFmpeg, numbering them from 0 as they arrive and
 * taking audio from the file the settings name. open() builds a complete Output and keeps it only
 * on success. Each picture then gets its time from pts_of(), is preceded by the audio up to that
 * time, and goes through send(), which moves the encoder's packets to the muxer. finish() flushes
 * both and writes the trailer, without which the file stays incomplete. A failure in any of these
 * steps drops the Output, so writing on needs another open().
 */
#include "frontend/av/video_writer.h"

#include <stdio.h>

#include <algorithm>

#include "frontend/av/audio_pass.h"
#include "frontend/av/codec_picture.h"
#include "frontend/av/file_access.h"

namespace av {

namespace {

// Containers that carry a display matrix for the video stream.
bool keeps_rotation(const AVOutputFormat* muxer) {
    // The muxer's name is compared whole, so a muxer of any other name gets the warning in open()
    // instead of a matrix.
    std::string name = muxer->name;
    return name == "mov" || name == "mp4";
}

struct DictionaryFreer {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFreer>;

// A key left in `options` after they were offered to their taker.
std::string first_key(const AVDictionary* options) {
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and a null previous entry
    // starts the search at the front.
    const AVDictionaryEntry* e = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    return e ? e->key : "";
}

}  // namespace

// Everything that lives as long as one open file. The writer's o_ is set exactly while a file is
// open, which is how the methods below tell.
struct VideoWriter::Output {
    OutputChoice choice;
    OutputColour colour;
    AVFormatContext* format = nullptr;  // owned: freed in the destructor
    CodecPtr codec;
    // Belongs to format and is freed with it.
    AVStream* stream = nullptr;
    CodecPicture picture;
    AudioPass audio;
    PacketPtr packet{av_packet_alloc()};

    // avformat_free_context does not close the I/O context, so pb is closed first. No trailer is
    // written here: that happens only in finish().
    ~Output() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Takes the picture's shape, timing and colour from the reader, leaving the other settings at
// their defaults. The pts list has one entry per frame and may hold AV_NOPTS_VALUE, which pts_of()
// replaces with a computed time.
WriterSettings settings_from(const VideoReader& reader) {
    const VideoInfo& info = reader.info();
    WriterSettings s;
    s.width = info.width;
    s.height = info.height;
    s.time_base = info.time_base;
    s.frame_rate = info.frame_rate;
    s.sample_aspect = info.sample_aspect;
    s.rotation = info.rotation;
    s.colour = info.colour;
    s.pts.resize(info.frame_count);
    for (int n = 0; n < info.frame_count; ++n) s.pts[n] = reader.frame_pts(n);
    s.audio_from = reader.path();
    return s;
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

// Dropping o_ closes the output, so later calls report that the file is not open. The false result
// lets callers return it directly.
bool VideoWriter::fail(const std::string& what) {
    error_ = name_ + ": " + what;
    o_.reset();
    return false;
}

// Here n counts the frames written, not the list's: with first_frame 10, the list's frame 12 is
// reported as frame 2.
bool VideoWriter::fail_frame(int n, const std::string& what) { return fail("frame " + std::to_string(n) + ": " + what); }

// "prores_ks yuva444p10le, BT.709, limited range"
static std::string describe(const OutputChoice& c, const OutputColour& colour) {
    std::string s = std::string(c.encoder->name) + " " + av_get_pix_fmt_name(c.pixel_format);
    if (c.rgb) return s + ", RGB";
    ColourTags t;
    t.matrix = colour.matrix;
    t.matrix_tagged = true;
    t.full_range = colour.full_range;
    t.range_tagged = true;
    return s + ", " + t.describe();
}

bool VideoWriter::open(const std::string& path, const std::string& target_name, const WriterSettings& settings) {
    o_.reset();
    error_.clear();
    warnings_.clear();
    description_.clear();
    frames_ = 0;
    last_pts_ = 0;
    // The output format is chosen by this name and messages show it, while the bytes go to path;
    // the two can differ, as when writing under a temporary name.
    name_ = target_name.empty() ? path : target_name;
    settings_ = settings;
    auto o = std::make_unique<Output>();
    std::string why;
    if (!o->packet) return fail("out of memory");
    if (!choose_output(name_, settings.codec, settings.alpha, o->choice, why)) return fail(why);
    const OutputChoice& c = o->choice;
    if (settings.width <= 0 || settings.height <= 0) return fail("a video needs a size");
    AVRational rate{settings.frame_rate.num, settings.frame_rate.den};
    if (rate.num <= 0 || rate.den <= 0) return fail("a video needs a frame rate");
    AVRational time_base{settings.time_base.num, settings.time_base.den};
    // Without a usable time base one tick is one frame: a rate of 30000/1001 gives 1001/30000. The
    // result goes back into settings_ because pts_of() counts in it.
    if (time_base.num <= 0 || time_base.den <= 0) time_base = av_inv_q(rate);
    settings_.time_base = Rational{time_base.num, time_base.den};

    if (avformat_alloc_output_context2(&o->format, c.muxer, nullptr, nullptr) < 0 || !o->format)
        return fail("out of memory");
    AVFormatContext* f = o->format;
    // Nothing the muxer opens itself (MOV's second pass for fast start) may
    // use another protocol either.
    f->protocol_whitelist = av_strdup(kFileProtocolOnly);
    std::string url = file_url(path);
    f->url = av_strdup(url.c_str());

    // The encoder.
    o->codec.reset(avcodec_alloc_context3(c.encoder));
    AVCodecContext* e = o->codec.get();
    if (!e || !f->protocol_whitelist || !f->url) return fail("out of memory");
    e->width = settings.width;
    e->height = settings.height;
    e->pix_fmt = c.pixel_format;
    e->time_base = time_base;
    e->framerate = rate;
    if (settings.sample_aspect.num > 0 && settings.sample_aspect.den > 0)
        e->sample_aspect_ratio = AVRational{settings.sample_aspect.num, settings.sample_aspect.den};
    o->colour = output_colour(settings.colour, settings.height, c.rgb);
    e->colorspace = o->colour.space;
    e->color_range = o->colour.range;
    e->color_primaries = o->colour.primaries;
    e->color_trc = o->colour.transfer;
    e->thread_count = settings.threads;
    // Must be set before avcodec_open2, since the encoder then puts its headers in extradata,
    // which is copied to the stream's parameters below.
    if (f->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!check_user_options(c.encoder, f, settings.options, why)) return fail(why);
    AVDictionary* options = nullptr;
    bool ok = encoder_options(e, settings.quality, settings.options, &options, warnings_, why);
    // avcodec_open2 replaces the dictionary with the entries it did not recognise.
    int r = ok ? avcodec_open2(e, c.encoder, &options) : 0;
    // What the encoder did not take is the muxer's.
    DictionaryPtr muxer_options(options);
    // Checked only once muxer_options owns the dictionary, so that it is freed on this return too.
    if (!ok) return fail(why);
    if (r < 0) return fail(std::string("cannot start the ") + c.encoder->name + " encoder (" + error_text(r) + ")");

    // The video stream.
    o->stream = avformat_new_stream(f, nullptr);
    if (!o->stream || avcodec_parameters_from_context(o->stream->codecpar, e) < 0) return fail("out of memory");
    // Only a request: avformat_write_header may choose another time base, so send() rescales every
    // packet.
    o->stream->time_base = time_base;
    o->stream->avg_frame_rate = rate;
    o->stream->sample_aspect_ratio = e->sample_aspect_ratio;
    if (settings.rotation != 0) {
        if (keeps_rotation(f->oformat)) {
            int32_t* matrix = (int32_t*)av_stream_new_side_data(o->stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            if (!matrix) return fail("out of memory");
            av_display_rotation_set(matrix, settings.rotation);
        } else {
            char degrees[32];
            snprintf(degrees, sizeof degrees, "%g", settings.rotation);
            warnings_.push_back(std::string("the rotation (") + degrees + " degrees clockwise) is not kept: an " +
                                c.extension + " file written by this FFmpeg cannot carry it");
        }
    }

    // The audio, before the header that lists its streams.
    int frames = (int)settings.pts.size();
    // Only a range that leaves frames out is a cut. Of 100 frames, first_frame 0 and last_frame 99
    // cut nothing, while last_frame 98 cuts the end; a negative last_frame means no end cut.
    bool cut_start = settings.first_frame > 0 && settings.first_frame < frames;
    bool cut_end = settings.last_frame >= 0 && settings.last_frame + 1 < frames;
    if (cut_start || cut_end)
        o->audio.cut(cut_start ? av_rescale_q(pts_of(0), time_base, AV_TIME_BASE_Q) : AudioPass::kNoCut, cut_end);
    if (!settings.no_audio && !settings.audio_from.empty() &&
        !o->audio.open(settings.audio_from, f, c.audio_encoder, warnings_, why))
        return fail(why);

    if (!o->picture.init(settings.width, settings.height, c.pixel_format, o->colour, settings.threads, why))
        return fail(why);

    AVDictionary* io_options = nullptr;
    av_dict_set(&io_options, "protocol_whitelist", kFileProtocolOnly, 0);
    // Opened this late so that settings refused above return before a file at path is created or
    // truncated.
    r = avio_open2(&f->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io_options);
    av_dict_free(&io_options);
    if (r < 0) return fail("cannot create the file (" + error_text(r) + ")");
    // Ownership is released for the call because avformat_write_header frees this dictionary and
    // hands back another, holding what it did not take.
    options = muxer_options.release();
    r = avformat_write_header(f, &options);
    muxer_options.reset(options);
    if (r < 0) return fail("cannot start the " + std::string(f->oformat->name) + " file (" + error_text(r) + ")");
    // An option still here was taken by neither the encoder nor the muxer, and is an error rather
    // than silently ignored.
    if (av_dict_count(options) > 0)
        return fail("the " + std::string(f->oformat->name) + " muxer did not take option \"" + first_key(options) + "\"");
    description_ = describe(c, o->colour);
    o_ = std::move(o);
    return true;
}

// Frame n written is the list's frame first_frame + n.
int64_t VideoWriter::pts_of(int n) const {
    const std::vector<int64_t>& list = settings_.pts;
    int k = settings_.first_frame + n;
    // Times must rise strictly, so a list entry that is unknown or not past last_pts_ is replaced.
    // At 25 frames a second in 1/1000 units, the list 0, 40, 40, 120 is written as 0, 40, 80, 120.
    // Frame 0 has no predecessor and may start at any time, even below zero.
    if (k < (int)list.size() && list[k] != AV_NOPTS_VALUE && (n == 0 || list[k] > last_pts_)) return list[k];
    AVRational tb{settings_.time_base.num, settings_.time_base.den};
    AVRational frame{settings_.frame_rate.den, settings_.frame_rate.num};
    // One frame's length in ticks: 33 at 30 frames a second in 1/1000 units. The floor of 1 keeps
    // times rising where a frame is shorter than half a tick and would round to 0.
    int64_t step = std::max<int64_t>(av_rescale_q(1, frame, tb), 1);
    // Without a list the start is computed: first_frame 10 with a step of 33 starts at 330.
    if (n == 0) return list.empty() ? settings_.first_frame * step : 0;
    return last_pts_ + step;
}

// Where the last frame written ends, as the audio is cut: where the next
// frame of the list starts (AV_TIME_BASE units).
int64_t VideoWriter::audio_end() const {
    AVRational tb{settings_.time_base.num, settings_.time_base.den};
    return av_rescale_q(frames_ == 0 ? pts_of(0) : pts_of(frames_), tb, AV_TIME_BASE_Q);
}

// A null frame puts the encoder into draining, and the loop then runs until AVERROR_EOF. After an
// ordinary frame it ends at EAGAIN, when the encoder wants more input; one frame may yield no
// packet or several.
bool VideoWriter::send(AVFrame* frame, std::string& why) {
    Output& o = *o_;
    AVCodecContext* e = o.codec.get();
    int r = avcodec_send_frame(e, frame);
    if (r < 0) {
        why = "cannot be encoded (" + error_text(r) + ")";
        return false;
    }
    for (;;) {
        r = avcodec_receive_packet(e, o.packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) {
            why = "cannot be encoded (" + error_text(r) + ")";
            return false;
        }
        // With an encoder time base of 1/25 and a stream one of 1/12800, pts 3 becomes 1536.
        av_packet_rescale_ts(o.packet.get(), e->time_base, o.stream->time_base);
        o.packet->stream_index = o.stream->index;
        // Takes over the packet's data and leaves the packet blank, so the same one serves the
        // next round.
        r = av_interleaved_write_frame(o.format, o.packet.get());
        if (r < 0) {
            why = "cannot be written (" + error_text(r) + ")";
            return false;
        }
    }
}

// The alpha plane is passed on only where the settings ask for alpha.
bool VideoWriter::write(const host::Frame& yc, const unsigned char* alpha) {
    error_.clear();
    int n = frames_;
    if (!o_) return fail_frame(n, "the file is not open");
    std::string why;
    FramePtr picture = o_->picture.make(yc, settings_.alpha ? alpha : nullptr, why);
    if (!picture) return fail_frame(n, why);
    return write_picture(std::move(picture));
}

// The current write position, and 0 once finish() or a failure has closed the file.
int64_t VideoWriter::bytes_written() const {
    return o_ && o_->format && o_->format->pb ? avio_tell(o_->format->pb) : 0;
}

AVPixelFormat VideoWriter::pixel_format() const { return o_ ? o_->choice.pixel_format : AV_PIX_FMT_NONE; }

// While a file is open the reference points into o_, so it must not be kept past finish(), a
// failure or the next open().
const OutputColour& VideoWriter::colour() const {
    static const OutputColour none;
    return o_ ? o_->colour : none;
}

bool VideoWriter::write_picture(FramePtr picture) {
    error_.clear();
    int n = frames_;
    if (!o_) return fail_frame(n, "the file is not open");
    std::string why;
    if (picture->width != settings_.width || picture->height != settings_.height || picture->format != o_->choice.pixel_format)
        return fail_frame(n, "internal error: a picture of another size or format");
    // Computed before last_pts_ moves on, since it depends on the previous frame's time.
    int64_t pts = pts_of(n);
    picture->pts = pts;
    picture->color_range = o_->colour.range;
    picture->colorspace = o_->colour.space;
    picture->color_primaries = o_->colour.primaries;
    picture->color_trc = o_->colour.transfer;
    picture->sample_aspect_ratio = o_->codec->sample_aspect_ratio;
    AVRational tb{settings_.time_base.num, settings_.time_base.den};
    // The audio goes first, up to this frame's start, to keep the two streams close together in
    // the file.
    if (!o_->audio.write_until(av_rescale_q(pts, tb, AV_TIME_BASE_Q), why)) return fail_frame(n, why);
    if (!send(picture.get(), why)) return fail_frame(n, why);
    last_pts_ = pts;
    frames_ = n + 1;
    return true;
}

bool VideoWriter::finish() {
    error_.clear();
    if (!o_) return fail("the file is not open");
    std::string why;
    // The encoder may still hold delayed frames; their packets must reach the muxer before the
    // trailer.
    if (!send(nullptr, why)) return fail("at the end: " + why);
    if (!o_->audio.finish(why, audio_end())) return fail(why);
    int r = av_write_trailer(o_->format);
    if (r < 0) return fail("cannot complete the file (" + error_text(r) + ")");
    // Closed here rather than in the destructor so that an error in writing the last buffered
    // bytes is reported. It also nulls pb, so the destructor does not close it again.
    r = avio_closep(&o_->format->pb);
    if (r < 0) return fail("cannot complete the file (" + error_text(r) + ")");
    o_.reset();
    return true;
}

}  // namespace av
