#include "frontend/av/audio_pass.h"

#include <stdlib.h>

#include <algorithm>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "frontend/av/file_access.h"

namespace av {

namespace {

// AAC's bit rate per channel: transparent for speech and music alike.
constexpr int64_t kAacBitsPerChannel = 96000;
// Samples per encoded frame for encoders that take any number.
constexpr int kVariableFrameSamples = 4096;

struct ResamplerFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// The encoder's sample format nearest the decoder's: the same one where it
// takes it, else its first.
AVSampleFormat sample_format_for(const AVCodec* encoder, AVSampleFormat source) {
    if (!encoder->sample_fmts) return source;
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == source) return source;
    AVSampleFormat planar = av_get_planar_sample_fmt(source), packed = av_get_packed_sample_fmt(source);
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == planar || *f == packed) return *f;
    return encoder->sample_fmts[0];
}

int sample_rate_for(const AVCodec* encoder, int source) {
    if (!encoder->supported_samplerates) return source;
    int best = 0;
    for (const int* r = encoder->supported_samplerates; *r; ++r) {
        if (*r == source) return source;
        if (best < source ? *r > best : (*r >= source && *r < best)) best = *r;  // the nearest above, else the highest
    }
    return best ? best : encoder->supported_samplerates[0];
}

}  // namespace

struct AudioPass::Stream {
    int in_index = -1;
    AVStream* out = nullptr;
    bool copy = true;
    // re-encoding
    CodecPtr decoder, encoder;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
    int64_t next_pts = AV_NOPTS_VALUE;  // of the next encoded frame, in 1 / sample rate
    int64_t next_in = AV_NOPTS_VALUE;   // of the next decoded sample, in 1 / its sample rate
    FramePtr decoded{av_frame_alloc()};
    PacketPtr encoded{av_packet_alloc()};
};

AudioPass::AudioPass() : held_(av_packet_alloc()) {}
AudioPass::~AudioPass() = default;

int AudioPass::streams() const {
    int n = 0;
    for (const auto& s : streams_) n += s != nullptr;
    return n;
}

bool AudioPass::open(const std::string& input, AVFormatContext* out, const char* natural_encoder,
                     std::vector<std::string>& warnings, std::string& why) {
    out_ = out;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kFileProtocolOnly, 0);
    av_dict_set(&options, "format_whitelist", kFootageContainers, 0);
    AVFormatContext* f = nullptr;
    std::string url = file_url(input);
    int r = avformat_open_input(&f, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r >= 0) {
        input_.reset(f);
        r = avformat_find_stream_info(f, nullptr);
    }
    if (r < 0) {
        why = "cannot read the audio of " + input + " (" + error_text(r) + ")";
        return false;
    }
    streams_.resize(f->nb_streams);
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        AVStream* in = f->streams[i];
        in->discard = AVDISCARD_ALL;
        if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const char* codec_name = avcodec_get_name(in->codecpar->codec_id);
        auto s = std::make_unique<Stream>();
        s->in_index = (int)i;
        bool taken = avformat_query_codec(out->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1;
        // Packets cannot be cut within: a cut stream is always encoded anew.
        s->copy = taken && !cutting_;
        std::string dropped;
        if (!s->copy) {
            // Decoded and encoded anew where both sides are at hand (a cut
            // stream in its own codec where the container takes it); one
            // that does not start is dropped rather than failing the video.
            const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
            const AVCodec* encoder = nullptr;
            if (taken) encoder = avcodec_find_encoder(in->codecpar->codec_id);
            if (encoder && (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) encoder = nullptr;
            if (!encoder) encoder = avcodec_find_encoder_by_name(natural_encoder);
            if (!decoder || !encoder) {
                dropped = std::string("no ") + (!decoder ? "decoder for it" : natural_encoder) + " in this FFmpeg";
            } else {
                s->decoder.reset(avcodec_alloc_context3(decoder));
                s->encoder.reset(avcodec_alloc_context3(encoder));
                if (!s->decoder || !s->encoder || avcodec_parameters_to_context(s->decoder.get(), in->codecpar) < 0) {
                    why = "out of memory";
                    return false;
                }
                s->decoder->pkt_timebase = in->time_base;
                if (!start_encoder(*s, encoder, dropped, why)) return false;
            }
            if (dropped.empty()) {
                s->fifo.reset(av_audio_fifo_alloc(s->encoder->sample_fmt, s->encoder->ch_layout.nb_channels, 1));
                if (!s->fifo) {
                    why = "out of memory";
                    return false;
                }
                std::string stream = "the audio of stream " + std::to_string(i) + " (" + codec_name + ")";
                warnings.push_back(cutting_ ? stream + " is cut to the frames' time and encoded anew as " + encoder->name
                                            : stream + " goes into a " + out->oformat->name + " file as " + encoder->name);
            }
        }
        if (!dropped.empty()) {
            warnings.push_back("the audio of stream " + std::to_string(i) + " (" + codec_name + ") is dropped: " +
                               dropped);
            continue;
        }
        s->out = avformat_new_stream(out, nullptr);
        if (!s->out) {
            why = "out of memory";
            return false;
        }
        if (s->copy) {
            r = avcodec_parameters_copy(s->out->codecpar, in->codecpar);
            s->out->codecpar->codec_tag = 0;  // the container's own tag for the codec
            s->out->time_base = in->time_base;
        } else {
            r = avcodec_parameters_from_context(s->out->codecpar, s->encoder.get());
            s->out->time_base = s->encoder->time_base;
        }
        if (r < 0) {
            why = "out of memory";
            return false;
        }
        s->out->disposition = in->disposition;
        // Its language and title; the rest (durations, encoder names) told
        // of the input's stream, not of this one.
        for (const char* tag : {"language", "title"}) {
            const AVDictionaryEntry* e = av_dict_get(in->metadata, tag, nullptr, 0);
            if (e) av_dict_set(&s->out->metadata, tag, e->value, 0);
        }
        in->discard = AVDISCARD_DEFAULT;
        streams_[i] = std::move(s);
    }
    // A cut stream is read from its start, not from a seek: its samples are
    // counted from there, where a seek's rounded timestamp could move them.
    if (streams() == 0) input_.reset();  // not read through for nothing
    return true;
}

// Opens the decoder and `encoder` for it; `dropped` says why where either
// does not start.
bool AudioPass::start_encoder(Stream& s, const AVCodec* encoder, std::string& dropped, std::string& why) {
    AVCodecContext* e = s.encoder.get();
    int r = avcodec_open2(s.decoder.get(), s.decoder->codec, nullptr);
    if (r >= 0) {
        AVCodecContext* d = s.decoder.get();
        e->sample_fmt = sample_format_for(encoder, d->sample_fmt);
        e->sample_rate = sample_rate_for(encoder, d->sample_rate);
        if (d->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&e->ch_layout, d->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&e->ch_layout, &d->ch_layout) < 0) {
            why = "out of memory";
            return false;
        }
        e->time_base = AVRational{1, e->sample_rate};
        if (encoder->id == AV_CODEC_ID_AAC) e->bit_rate = kAacBitsPerChannel * e->ch_layout.nb_channels;
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(e, encoder, nullptr);
    }
    if (r < 0) dropped = std::string("cannot make ") + encoder->name + " of it (" + error_text(r) + ")";
    return true;
}

void AudioPass::cut(int64_t start, bool at_end) {
    cut_start_ = start;
    cut_at_end_ = at_end;
    cutting_ = start != kNoCut || at_end;
}

bool AudioPass::write_packet(AVPacket* packet, std::string& why) {
    int r = av_interleaved_write_frame(out_, packet);
    if (r < 0) {
        why = "cannot write audio (" + error_text(r) + ")";
        return false;
    }
    return true;
}

// Encodes what the resampler's queue holds in whole frames (all of it when
// flushing), and writes the packets.
bool AudioPass::drain(Stream& s, bool flush, std::string& why) {
    AVCodecContext* e = s.encoder.get();
    bool fixed = e->frame_size > 0 && !(e->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    int size = fixed ? e->frame_size : kVariableFrameSamples;
    for (;;) {
        int queued = av_audio_fifo_size(s.fifo.get());
        int take = queued >= size ? size : flush ? queued : 0;
        int r = 0;
        if (take > 0) {
            FramePtr f(av_frame_alloc());
            if (!f) {
                why = "out of memory";
                return false;
            }
            f->nb_samples = take;
            f->format = e->sample_fmt;
            f->sample_rate = e->sample_rate;
            av_channel_layout_copy(&f->ch_layout, &e->ch_layout);
            r = av_frame_get_buffer(f.get(), 0);
            if (r >= 0 && av_audio_fifo_read(s.fifo.get(), (void**)f->data, take) != take) r = AVERROR(EIO);
            f->pts = s.next_pts;
            s.next_pts += take;
            if (r >= 0) r = avcodec_send_frame(e, f.get());
        } else if (flush) {
            r = avcodec_send_frame(e, nullptr);
        } else {
            return true;
        }
        if (r < 0 && r != AVERROR_EOF) {
            why = std::string("cannot encode audio as ") + e->codec->name + " (" + error_text(r) + ")";
            return false;
        }
        for (;;) {
            r = avcodec_receive_packet(e, s.encoded.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) {
                why = std::string("cannot encode audio as ") + e->codec->name + " (" + error_text(r) + ")";
                return false;
            }
            av_packet_rescale_ts(s.encoded.get(), e->time_base, s.out->time_base);
            s.encoded->stream_index = s.out->index;
            if (!write_packet(s.encoded.get(), why)) return false;
        }
        if (take == 0) return true;  // flushed
    }
}

bool AudioPass::write_until(int64_t until, std::string& why) {
    if (!input_) return true;
    for (;;) {
        AVPacket* p = held_.get();
        if (!holding_ && !ended_) {
            int r = av_read_frame(input_.get(), p);
            if (r == AVERROR_EOF) {
                ended_ = true;
            } else if (r < 0) {
                why = "cannot read on the input's audio (" + error_text(r) + ")";
                return false;
            }
            holding_ = r >= 0;
        }
        if (ended_) return true;
        holding_ = false;
        Stream* s = p->stream_index < (int)streams_.size() ? streams_[p->stream_index].get() : nullptr;
        if (!s) {
            av_packet_unref(p);
            continue;
        }
        const AVStream* in = input_->streams[s->in_index];
        int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (t != AV_NOPTS_VALUE && until != INT64_MAX && av_rescale_q(t, in->time_base, AV_TIME_BASE_Q) >= until) {
            holding_ = true;  // for a later frame
            return true;
        }
        if (s->copy) {
            av_packet_rescale_ts(p, in->time_base, s->out->time_base);
            p->stream_index = s->out->index;
            p->pos = -1;
            if (!write_packet(p, why)) return false;
            av_packet_unref(p);
            continue;
        }
        bool ok = decode(*s, p, why);
        av_packet_unref(p);
        if (!ok) return false;
    }
}

// Sends a packet (null: the end) to the decoder, and what it gives through
// the resampler into the encoder's queue.
bool AudioPass::decode(Stream& s, AVPacket* p, std::string& why) {
    int r = avcodec_send_packet(s.decoder.get(), p);
    // A damaged audio packet is skipped, as players do.
    if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR_EOF) {
        why = std::string("cannot decode the input's audio (") + error_text(r) + ")";
        return false;
    }
    for (;;) {
        r = avcodec_receive_frame(s.decoder.get(), s.decoded.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r == AVERROR_INVALIDDATA) continue;
        if (r < 0) {
            why = std::string("cannot decode the input's audio (") + error_text(r) + ")";
            return false;
        }
        AVFrame* f = s.decoded.get();
        bool ok = cut_and_resample(s, f, why);
        av_frame_unref(f);
        if (!ok || !drain(s, false, why)) return false;
    }
}

// The samples of a decoded frame within the cut through the resampler into
// the encoder's queue.
bool AudioPass::cut_and_resample(Stream& s, const AVFrame* f, std::string& why) {
    const AVStream* in = input_->streams[s.in_index];
    AVCodecContext* e = s.encoder.get();
    AVRational sample{1, f->sample_rate};
    int64_t first = f->best_effort_timestamp != AV_NOPTS_VALUE ? av_rescale_q(f->best_effort_timestamp, in->time_base, sample)
                    : s.next_in != AV_NOPTS_VALUE                ? s.next_in
                                                                 : 0;
    // Timestamps are rounded to the container's time base (a millisecond in
    // Matroska): samples that follow on within a tick are counted on, so the
    // cut falls on the sample.
    int64_t tick = av_rescale_q_rnd(1, in->time_base, sample, AV_ROUND_UP);
    if (s.next_in != AV_NOPTS_VALUE && std::llabs(first - s.next_in) <= tick) first = s.next_in;
    s.next_in = first + f->nb_samples;
    int from = 0, to = f->nb_samples;
    if (cut_start_ != kNoCut) {
        int64_t start = av_rescale_q(cut_start_, AV_TIME_BASE_Q, sample);
        if (start > first) from = (int)std::min<int64_t>(start - first, f->nb_samples);
    }
    if (cut_end_ != INT64_MAX) {
        int64_t end = av_rescale_q(cut_end_, AV_TIME_BASE_Q, sample);
        if (end < first + to) to = (int)std::max<int64_t>(end - first, 0);
    }
    if (from >= to) return true;
    if (!s.resampler) {
        SwrContext* swr = nullptr;
        AVChannelLayout layout;
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, f->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &f->ch_layout);
        int r = swr_alloc_set_opts2(&swr, &e->ch_layout, e->sample_fmt, e->sample_rate, &layout,
                                    (AVSampleFormat)f->format, f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (r >= 0) r = swr_init(swr);
        s.resampler.reset(swr);
        if (r < 0) {
            why = std::string("cannot convert the input's audio (") + error_text(r) + ")";
            return false;
        }
        int64_t start = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : 0;
        s.next_pts = cutting_ ? av_rescale_q(first + from, sample, e->time_base) : av_rescale_q(start, in->time_base, e->time_base);
    }
    // Past the first `from` samples of each channel's plane, or of the one
    // plane of interleaved channels.
    AVSampleFormat format = (AVSampleFormat)f->format;
    bool planar = av_sample_fmt_is_planar(format);
    int channels = f->ch_layout.nb_channels;
    size_t skip = (size_t)from * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    std::vector<const uint8_t*> planes(planar ? channels : 1);
    for (size_t c = 0; c < planes.size(); ++c) planes[c] = f->extended_data[c] + skip;
    return resample(s, planes.data(), to - from, why);
}

// Samples through the resampler into the encoder's queue; null: what the
// resampler still holds.
bool AudioPass::resample(Stream& s, const uint8_t** samples, int count, std::string& why) {
    AVCodecContext* e = s.encoder.get();
    FramePtr converted(av_frame_alloc());
    if (!converted) {
        why = "out of memory";
        return false;
    }
    converted->nb_samples = swr_get_out_samples(s.resampler.get(), count);
    if (converted->nb_samples <= 0) return true;
    converted->format = e->sample_fmt;
    converted->sample_rate = e->sample_rate;
    av_channel_layout_copy(&converted->ch_layout, &e->ch_layout);
    int r = av_frame_get_buffer(converted.get(), 0);
    int got = r < 0 ? r : swr_convert(s.resampler.get(), converted->data, converted->nb_samples, samples, count);
    if (got < 0 || av_audio_fifo_write(s.fifo.get(), (void**)converted->data, got) < got) {
        why = "cannot convert the input's audio";
        return false;
    }
    return true;
}

bool AudioPass::finish(std::string& why, int64_t end) {
    if (cut_at_end_) cut_end_ = end;
    if (!write_until(cut_end_, why)) return false;
    for (auto& s : streams_) {
        if (!s || s->copy) continue;
        // What the decoder and the resampler still hold, then the encoder's.
        if (!decode(*s, nullptr, why)) return false;
        if (s->resampler && !resample(*s, nullptr, 0, why)) return false;
        if (s->next_pts == AV_NOPTS_VALUE) s->next_pts = 0;
        if (!drain(*s, true, why)) return false;
    }
    input_.reset();
    return true;
}

}  // namespace av
