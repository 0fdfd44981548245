// What each encoder is started with: our defaults for delivering keyed video,
// the one quality number mapped onto the encoder's own knob, and the user's
// KEY=VALUE options over both.
#ifndef PELSKARI_FRONTEND_AV_ENCODER_SETTINGS_H
#define PELSKARI_FRONTEND_AV_ENCODER_SETTINGS_H

#include <string>
#include <vector>

#include "frontend/av/libav.h"

namespace av {

constexpr int kCodecsOwnQuality = -1;

// Quality onto the encoder's knob, lower being better for all of them:
//   libx264     crf 0..51 (its own default 23)
//   libvpx-vp9  crf 0..63 in constant-quality mode (b=0; 31 by default, as
//               libvpx's default bit rate is far too low for keyed footage)
//   prores_ks   a fixed quantiser (qscale) 1..64; by default the profile's
//               own rate, profile 4444 always (4444xq by option profile=5)
//   ffv1        none: lossless (a quality given is told to be of no effect)
//   others      qscale where they take one
// Then our defaults (ProRes profile 4444; VP9 row threads; FFV1 version 3
// in 24 slices with their checksums and every frame a key frame, as editors
// seek it) and
// the user's options, which win. Fills `options` for avcodec_open2 and sets
// what lives on the context; false with a reason for a quality out of range
// or an option that is no KEY=VALUE.
bool encoder_options(AVCodecContext* codec, int quality, const std::vector<std::string>& user_options,
                     AVDictionary** options, std::vector<std::string>& warnings, std::string& why);

// Each of the user's KEY=VALUE options tried on a context of the encoder's
// own, else on the muxer's: false with a line naming the key where neither
// has it (a mistyped key) or its value does not fit.
bool check_user_options(const AVCodec* encoder, AVFormatContext* muxer, const std::vector<std::string>& user_options,
                        std::string& why);

}  // namespace av

#endif
