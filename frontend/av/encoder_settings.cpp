/*
 * Builds an encoder's settings in layers from two tables keyed by encoder name. encoder_options
 * writes the matching defaults into the dictionary, then the quality, then the user's options; a
 * later write replaces an earlier one of the same key, so the order decides who wins.
 * check_user_options instead tries the user's options on a throwaway encoder context and, failing
 * that, on the caller's muxer, so that an unknown key or bad value gets a message naming it. Both
 * split an option at its first '='.
 */
#include "frontend/av/encoder_settings.h"

#include <string.h>

namespace av {

namespace {

struct QualityKnob {
    const char* codec;
    const char* option;  // null: qscale on the context
    int lowest, highest;
    int fallback;  // applied when no quality is asked; kCodecsOwnQuality: the encoder's own
};
const QualityKnob kKnobs[] = {
    {"libx264", "crf", 0, 51, kCodecsOwnQuality},
    {"libvpx-vp9", "crf", 0, 63, 31},
    {"prores_ks", nullptr, 1, 64, kCodecsOwnQuality},
};
constexpr int kLargestQscale = 255;

struct Default {
    const char* codec;
    const char* key;
    const char* value;
};
const Default kDefaults[] = {
    {"prores_ks", "profile", "4444"},
    {"libvpx-vp9", "b", "0"},  // constant quality
    {"libvpx-vp9", "row-mt", "1"},
    {"ffv1", "level", "3"},
    {"ffv1", "slicecrc", "1"},
    {"ffv1", "g", "1"},
    {"ffv1", "slices", "24"},  // its threads work by slices: at 1080p twice the speed of its default 4
};

}  // namespace

bool encoder_options(AVCodecContext* codec, int quality, const std::vector<std::string>& user_options,
                     AVDictionary** options, std::vector<std::string>& warnings, std::string& why) {
    // The context must have been allocated for an encoder, as its codec is read here.
    const char* name = codec->codec->name;
    bool lossless = codec->codec->id == AV_CODEC_ID_FFV1;
    for (const Default& d : kDefaults)
        if (strcmp(d.codec, name) == 0) av_dict_set(options, d.key, d.value, 0);

    const QualityKnob* knob = nullptr;
    for (const QualityKnob& k : kKnobs)
        if (strcmp(k.codec, name) == 0) knob = &k;
    // With no quality asked, libvpx-vp9 goes on with 31 and gets crf=31, while libx264 stays at
    // kCodecsOwnQuality and gets no crf at all.
    if (quality == kCodecsOwnQuality && knob) quality = knob->fallback;
    if (quality != kCodecsOwnQuality) {
        int lowest = knob ? knob->lowest : 1, highest = knob ? knob->highest : kLargestQscale;
        // Tested before the range, so any number given for FFV1 only warns and never fails.
        if (lossless) {
            warnings.push_back(std::string("quality has no effect on ") + name + ": it is lossless");
        } else if (quality < lowest || quality > highest) {
            why = "quality " + std::to_string(quality) + " is out of the range of " + name + " (" +
                  std::to_string(lowest) + " to " + std::to_string(highest) + ", lower is better)";
            return false;
        } else if (knob && knob->option) {
            av_dict_set_int(options, knob->option, quality, 0);
        } else {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            // The context takes quality in lambda units, so a qscale of 10 is stored as 10 * 118 =
            // 1180.
            codec->global_quality = quality * FF_QP2LAMBDA;
        }
    }

    for (const std::string& o : user_options) {
        size_t equals = o.find('=');
        if (equals == std::string::npos || equals == 0) {
            why = "encoder option \"" + o + "\" is not KEY=VALUE";
            return false;
        }
        // Only the first '=' splits: "x264-params=keyint=1" sets x264-params to "keyint=1".
        av_dict_set(options, o.substr(0, equals).c_str(), o.substr(equals + 1).c_str(), 0);
    }

    return true;
}

bool check_user_options(const AVCodec* encoder, AVFormatContext* muxer, const std::vector<std::string>& user_options,
                        std::string& why) {
    CodecPtr trial(avcodec_alloc_context3(encoder));
    if (!trial) {
        why = "out of memory";
        return false;
    }
    for (const std::string& o : user_options) {
        size_t equals = o.find('=');
        if (equals == std::string::npos || equals == 0) {
            why = "encoder option \"" + o + "\" is not KEY=VALUE";
            return false;
        }
        std::string key = o.substr(0, equals), value = o.substr(equals + 1);
        // Searching the children reaches the encoder's private options, such as crf, besides the
        // context's general ones.
        int r = av_opt_set(trial.get(), key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        const char* taker = encoder->name;
        // Only an unknown key moves on to the muxer; a value the encoder rejects keeps its error.
        // What the muxer accepts stays set on the caller's context.
        if (r == AVERROR_OPTION_NOT_FOUND) {
            // the muxer's options are set where the file is started in any case
            r = av_opt_set(muxer, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
            taker = muxer->oformat->name;
        }
        if (r == AVERROR_OPTION_NOT_FOUND) {
            why = "unknown option \"" + key + "\" (neither " + encoder->name + " nor the " + muxer->oformat->name +
                  " muxer has it)";
            return false;
        }
        if (r < 0) {
            why = "option \"" + key + "\" of " + taker + " cannot be " + value + " (" + error_text(r) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace av
