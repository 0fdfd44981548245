// Writing keyed video through FFmpeg's libraries: what is written reads back
// through the reader as the RGB the editor's conversion gives and the alpha
// given (exactly for FFV1, within the codec's loss otherwise), with the
// input's timestamps, aspect, rotation and audio; mistakes and names that
// look like other protocols are refused with a line naming the file.
// Inputs are made by the ffmpeg program into av_encode_clips/ of the build
// folder.
#include <gtest/gtest.h>

#ifdef PELSKARI_AV_BUILT

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ffmpeg_program.h"
#include "frontend/av/video_reader.h"
#include "frontend/av/video_writer.h"
#include "host/yc_convert.h"

namespace {

namespace fs = std::filesystem;

const char* kClipFolder = "av_encode_clips";
constexpr int kW = 64, kH = 48, kFrames = 12;

// A file of this process in the clip folder (test processes run side by side).
std::string out_path(const std::string& name) {
    fs::create_directories(kClipFolder);
    return std::string(kClipFolder) + "/" + std::to_string(getpid()) + "_" + name;
}

// An input made by the ffmpeg program, once per process.
std::string clip(const std::string& name, const std::string& args) {
    std::string path = out_path(name);
    if (fs::exists(path)) return path;
    int status = -1;
    ffmpeg_program::output_of("ffmpeg -hide_banner -v error -nostdin -y " + args + " " + path + " 2>&1", &status);
    return status == 0 && fs::exists(path) ? path : "";
}

std::string probe(const std::string& path, const std::string& what) {
    std::string s = ffmpeg_program::output_of("ffprobe -v error " + what + " -of csv=p=0 " + path);
    while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
    return s;
}

// A gradient moving with the frame number, and a matte that keys a moving
// rectangle and ramps from transparent to opaque across the rest.
struct Clip {
    std::vector<host::Frame> frames;
    std::vector<std::vector<unsigned char>> alpha;
    std::vector<std::vector<unsigned char>> rgb;  // what the editor's conversion gives for each frame
};

Clip synthetic(int w = kW, int h = kH, int count = kFrames) {
    Clip c;
    for (int n = 0; n < count; ++n) {
        std::vector<PIXEL> pixels((size_t)w * h);
        std::vector<unsigned char> matte((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                PIXEL& p = pixels[(size_t)w * y + x];
                p.r = (unsigned char)((x * 4 + n * 3) & 255);
                p.g = (unsigned char)(y * 255 / (h - 1));
                p.b = (unsigned char)(255 - (x + y + n) * 2 % 256);
                bool keyed = x >= 8 + n && x < 24 + n && y >= 10 && y < 30;
                matte[(size_t)w * y + x] = keyed ? 0 : (unsigned char)(x * 255 / (w - 1));
            }
        host::Frame f = host::frame_from_rgb(w, h, pixels);
        std::vector<unsigned char> back((size_t)w * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                PIXEL p = host::yc_to_rgb(f.at(x, y));
                unsigned char* b = &back[((size_t)w * y + x) * 3];
                b[0] = p.r, b[1] = p.g, b[2] = p.b;
            }
        c.frames.push_back(std::move(f));
        c.alpha.push_back(std::move(matte));
        c.rgb.push_back(std::move(back));
    }
    return c;
}

av::WriterSettings settings_for(int w = kW, int h = kH) {
    av::WriterSettings s;
    s.width = w;
    s.height = h;
    s.frame_rate = av::Rational{25, 1};
    s.time_base = av::Rational{1, 25};
    s.threads = 2;
    return s;
}

bool write_clip(const std::string& path, const av::WriterSettings& s, const Clip& c, std::string* error,
                const std::string& target = "") {
    av::VideoWriter w;
    bool ok = w.open(path, target.empty() ? path : target, s);
    for (size_t n = 0; ok && n < c.frames.size(); ++n) ok = w.write(c.frames[n], c.alpha[n].data());
    ok = ok && w.finish();
    if (error) *error = w.error();
    return ok;
}

// The differences between what was written and what reads back.
struct Loss {
    int frames = 0;
    int colour_max = 0, alpha_max = 0;
    double colour_mean = 0;
    bool had_alpha = false;
};

int to8(int v, int bits) { return bits == 8 ? v : (v * 255 + ((1 << bits) - 1) / 2) / ((1 << bits) - 1); }

Loss read_back(const std::string& path, const Clip& c) {
    Loss l;
    av::VideoReader r;
    EXPECT_TRUE(r.open(path)) << r.error();
    host::Frame f;
    double sum = 0;
    size_t count = 0;
    while (r.read_next(f) && l.frames < (int)c.frames.size()) {
        const av::Picture& p = r.picture();
        const std::vector<unsigned char>& want = c.rgb[l.frames];
        for (size_t i = 0; i < want.size(); ++i) {
            int got = p.deep ? to8(p.rgb16[i], 16) : p.rgb8[i];
            int d = std::abs(got - want[i]);
            l.colour_max = std::max(l.colour_max, d);
            sum += d;
            ++count;
        }
        l.had_alpha = !p.alpha.empty();
        for (size_t i = 0; i < p.alpha.size(); ++i)
            l.alpha_max = std::max(l.alpha_max, std::abs(to8(p.alpha[i], p.alpha_bits) - c.alpha[l.frames][i]));
        ++l.frames;
    }
    EXPECT_TRUE(r.error().empty()) << r.error();
    l.colour_mean = count ? sum / count : 0;
    return l;
}

class AvEncode : public testing::Test {
protected:
    void SetUp() override {
        if (!ffmpeg_program::available()) GTEST_SKIP() << "needs the ffmpeg program (tools/install-deps.sh test)";
        av::show_library_messages(false);
    }
    // The files of this process go with it.
    void TearDown() override {
        std::error_code ignored;
        if (!fs::is_directory(kClipFolder, ignored)) return;
        std::string mine = std::to_string(getpid()) + "_";
        for (const auto& entry : fs::directory_iterator(kClipFolder, ignored))
            if (entry.path().filename().string().rfind(mine, 0) == 0) fs::remove(entry.path(), ignored);
    }
};

TEST_F(AvEncode, Ffv1IsExactInColourAndAlpha) {
    Clip c = synthetic();
    for (bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        av::WriterSettings s = settings_for();
        s.alpha = alpha;
        std::string path = out_path(alpha ? "exact_alpha.mkv" : "exact.mkv");
        std::string error;
        ASSERT_TRUE(write_clip(path, s, c, &error)) << error;
        EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=codec_name,pix_fmt"),
                  alpha ? "ffv1,bgra" : "ffv1,bgr0");
        Loss l = read_back(path, c);
        EXPECT_EQ(l.frames, kFrames);
        EXPECT_EQ(l.colour_max, 0);
        EXPECT_EQ(l.had_alpha, alpha);
        EXPECT_EQ(l.alpha_max, 0);
    }

    // A frame that comes without its alpha is opaque.
    Clip opaque = synthetic(kW, kH, 2);
    for (auto& matte : opaque.alpha) matte.assign(matte.size(), 255);
    av::WriterSettings s = settings_for();
    s.alpha = true;
    std::string path = out_path("opaque.mkv");
    av::VideoWriter w;
    ASSERT_TRUE(w.open(path, path, s)) << w.error();
    for (const host::Frame& f : opaque.frames) ASSERT_TRUE(w.write(f, nullptr)) << w.error();
    ASSERT_TRUE(w.finish()) << w.error();
    Loss l = read_back(path, opaque);
    EXPECT_TRUE(l.had_alpha);
    EXPECT_EQ(l.alpha_max, 0);
}

// Tolerances on 8-bit samples. ProRes 4444 codes alpha losslessly and
// colour at 10 bits 4:4:4 with a light quantiser: a step at most (measured:
// 1, mean 0.5). VP9 at its default quality and H.264 halve the chroma, so
// the gradient's sharp edge smears by tens of steps (measured: 89 and 92)
// while the mean stays within a few (2.4, 2.6); VP9 codes alpha as a second
// picture of its own, within 32 steps (measured: 13). ffprobe tells what
// FFmpeg's own decoders give: ProRes at 12 bits, VP9 without its alpha.
TEST_F(AvEncode, LossyCodecsKeepColourAndAlphaWithinTheirLoss) {
    struct Case {
        const char* name;
        bool alpha;
        const char* codec_and_format;
        int colour_max;
        double colour_mean;
        int alpha_max;
    } cases[] = {
        {"alpha.mov", true, "prores,yuva444p12le", 2, 0.75, 0},
        {"plain.mov", false, "prores,yuv444p12le", 2, 0.75, 0},
        {"alpha.webm", true, "vp9,yuv420p", 120, 4.0, 32},
        {"plain.mp4", false, "h264,yuv420p", 120, 4.0, 0},
    };
    Clip c = synthetic();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        av::WriterSettings s = settings_for();
        s.alpha = k.alpha;
        std::string path = out_path(k.name);
        std::string error;
        ASSERT_TRUE(write_clip(path, s, c, &error)) << error;
        EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=codec_name,pix_fmt"), k.codec_and_format);
        // Standard definition: BT.601, limited range, tagged.
        EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=color_range,color_space"), "tv,smpte170m")
            << probe(path, "-show_streams");
        Loss l = read_back(path, c);
        EXPECT_EQ(l.frames, kFrames);
        EXPECT_LE(l.colour_max, k.colour_max);
        EXPECT_LE(l.colour_mean, k.colour_mean);
        EXPECT_EQ(l.had_alpha, k.alpha);
        EXPECT_LE(l.alpha_max, k.alpha_max);
    }
}

// The matrix by the size unless the input told one; YUV in limited range
// whatever the input's was (MOV could not tell full range: read back as
// limited, such a picture would lose its contrast); the stream tagged with
// what was applied. ProRes's loss on these taller gradients: 3 steps.
TEST_F(AvEncode, TheMatrixAndRangeAppliedAreTagged) {
    av::ColourTags untagged, told_709_full, rgb_input;
    told_709_full.matrix = SWS_CS_ITU709;
    told_709_full.matrix_tagged = true;
    told_709_full.full_range = told_709_full.range_tagged = true;
    rgb_input.rgb = rgb_input.full_range = rgb_input.range_tagged = true;  // a PNG or RGB video tells no matrix
    struct Case {
        const char* name;
        int w, h;
        av::ColourTags colour;
        const char* tags;  // ffprobe's order: range, matrix, transfer, primaries
    } cases[] = {
        {"hd.mov", 96, 720, untagged, "tv,bt709,bt709,bt709"},
        {"sd.mov", 96, 480, untagged, "tv,smpte170m,smpte170m,smpte170m"},
        {"pal.mov", 96, 576, untagged, "tv,bt470bg,smpte170m,bt470bg"},
        {"told.mov", 96, 480, told_709_full, "tv,bt709,bt709,bt709"},
        {"rgb_in.mov", 96, 480, rgb_input, "tv,smpte170m,smpte170m,smpte170m"},
        {"rgb_out.mkv", 96, 720, told_709_full, "pc,gbr,bt709,bt709"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Clip c = synthetic(k.w, k.h, 2);
        av::WriterSettings s = settings_for(k.w, k.h);
        s.colour = k.colour;
        std::string path = out_path(k.name);
        std::string error;
        ASSERT_TRUE(write_clip(path, s, c, &error)) << error;
        EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=color_range,color_space,color_transfer,color_primaries"),
                  k.tags);
        // The reader takes the tags back: the colour comes back within ProRes's loss.
        Loss l = read_back(path, c);
        EXPECT_LE(l.colour_max, 3);
    }
}

TEST_F(AvEncode, RefusesAlphaWhereTheContainerCannotCarryIt) {
    av::WriterSettings s = settings_for();
    s.alpha = true;
    std::string path = out_path("alpha.mp4");
    av::VideoWriter w;
    EXPECT_FALSE(w.open(path, path, s));
    EXPECT_NE(w.error().find(path + ": "), std::string::npos) << w.error();
    for (const char* carrier : {".mov", ".webm", ".mkv"}) EXPECT_NE(w.error().find(carrier), std::string::npos) << w.error();
    EXPECT_FALSE(fs::exists(path));
}

// The container follows the name the user gave, not the temporary file
// written on the way.
TEST_F(AvEncode, TheContainerIsTheTargetsNotTheTemporaryFilesName) {
    Clip c = synthetic(kW, kH, 3);
    std::string temporary = out_path(".target.mov.part");
    std::string error;
    ASSERT_TRUE(write_clip(temporary, settings_for(), c, &error, "target.mov")) << error;
    EXPECT_NE(probe(temporary, "-show_entries format=format_name").find("mov"), std::string::npos);
    EXPECT_EQ(probe(temporary, "-select_streams v -show_entries stream=codec_name"), "prores");
}

TEST_F(AvEncode, KeepsTimestampsAspectAndRotation) {
    // Frames 1/30 s apart, then 2/30, then 3/30; pixels 4:3 wide; shown
    // turned a quarter counterclockwise.
    std::string vfr = clip("vfr.mp4",
                           "-f lavfi -i testsrc2=size=64x48:rate=30 -frames:v 30"
                           " -vf setsar=4/3,setpts='if(lt(N\\,10)\\,N\\,if(lt(N\\,20)\\,10+2*(N-10)\\,30+3*(N-20)))/30/TB'"
                           " -fps_mode vfr -c:v libx264 -bf 2");
    ASSERT_FALSE(vfr.empty());
    std::string input = clip("vfr_rotated.mp4", "-i " + vfr + " -c copy -metadata:s:v:0 rotate=90");
    ASSERT_FALSE(input.empty());
    av::VideoReader in;
    ASSERT_TRUE(in.open(input)) << in.error();
    ASSERT_TRUE(in.info().variable_rate);
    ASSERT_EQ(in.info().rotation, 270);
    struct Case {
        const char* name;
        double seconds_within;  // Matroska counts in milliseconds
        bool rotation_kept;
    } cases[] = {{"kept.mov", 1e-9, true}, {"kept.mp4", 1e-9, true}, {"kept.mkv", 0.5e-3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        av::WriterSettings s = av::settings_from(in);
        s.threads = 2;
        std::string path = out_path(k.name);
        av::VideoWriter w;
        ASSERT_TRUE(w.open(path, path, s)) << w.error();
        host::Frame f;
        ASSERT_TRUE(in.read_at(0, f)) << in.error();
        do ASSERT_TRUE(w.write(f, nullptr)) << w.error();
        while (in.read_next(f));
        ASSERT_TRUE(in.error().empty()) << in.error();
        ASSERT_TRUE(w.finish()) << w.error();
        EXPECT_EQ(w.frames_written(), 30);
        bool warned = false;
        for (const std::string& line : w.warnings()) warned |= line.find("rotation") != std::string::npos;
        EXPECT_EQ(warned, !k.rotation_kept);

        av::VideoReader out;
        ASSERT_TRUE(out.open(path)) << out.error();
        ASSERT_EQ(out.info().frame_count, 30);
        for (int n = 0; n < 30; ++n) EXPECT_NEAR(out.frame_seconds(n), in.frame_seconds(n), k.seconds_within) << n;
        EXPECT_EQ(out.info().sample_aspect.num, 4);
        EXPECT_EQ(out.info().sample_aspect.den, 3);
        EXPECT_EQ(out.info().rotation, k.rotation_kept ? 270 : 0);
    }
}

// The checksums of a file's packets of audio, as the ffmpeg program lists
// them (size and MD5 of each).
std::vector<std::string> audio_packets(const std::string& path) {
    std::istringstream lines(ffmpeg_program::output_of("ffmpeg -hide_banner -v error -nostdin -i " + path + " -map 0:a -c copy -f framemd5 -"));
    std::vector<std::string> packets;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t size = line.rfind(',', line.rfind(',') - 1);
        packets.push_back(line.substr(size + 1));
    }
    return packets;
}

TEST_F(AvEncode, CarriesTheInputsAudio) {
    std::string input = clip("with_audio.mkv",
                             "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100"
                             " -t 1 -c:v libx264 -c:a pcm_s16le");
    ASSERT_FALSE(input.empty());
    std::vector<std::string> original = audio_packets(input);
    ASSERT_GT(original.size(), 3u);
    std::string original_samples = ffmpeg_program::output_of("ffmpeg -v error -nostdin -i " + input + " -map 0:a -c copy -f s16le -");
    ASSERT_EQ(original_samples.size(), 44100u * 2);

    struct Case {
        const char* name;
        bool no_audio;
        const char* audio_codec;  // as written; empty: none
        bool copied;
    } cases[] = {
        {"audio.mkv", false, "pcm_s16le", true},  {"audio.mov", false, "pcm_s16le", true},
        {"audio.mp4", false, "aac", false},       {"audio.webm", false, "opus", false},
        {"no_audio.mkv", true, "", false},
    };
    av::VideoReader in;
    ASSERT_TRUE(in.open(input)) << in.error();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        av::WriterSettings s = av::settings_from(in);
        s.no_audio = k.no_audio;
        s.threads = 2;
        std::string path = out_path(k.name);
        av::VideoWriter w;
        ASSERT_TRUE(w.open(path, path, s)) << w.error();
        host::Frame f;
        for (int n = 0; n < in.info().frame_count; ++n) {
            ASSERT_TRUE(in.read_at(n, f)) << in.error();
            ASSERT_TRUE(w.write(f, nullptr)) << w.error();
        }
        ASSERT_TRUE(w.finish()) << w.error();
        EXPECT_EQ(probe(path, "-select_streams a -show_entries stream=codec_name"), k.audio_codec);
        if (k.copied) {
            // Matroska keeps the packets as they were; MOV holds PCM in
            // chunks of its own, so there the samples are compared.
            if (std::string(k.name).find(".mkv") != std::string::npos) {
                EXPECT_EQ(audio_packets(path), original);
            }
            EXPECT_EQ(ffmpeg_program::output_of("ffmpeg -v error -nostdin -i " + path + " -map 0:a -c copy -f s16le -"), original_samples);
        } else if (*k.audio_codec) {
            bool told = false;
            for (const std::string& line : w.warnings()) told |= line.find(k.audio_codec) != std::string::npos;
            EXPECT_TRUE(told) << "the re-encoding is told";
            // A second of the tone (resampled for Opus, which takes 48 kHz),
            // decoded as the input's samples are.
            std::string samples = ffmpeg_program::output_of("ffmpeg -v error -nostdin -i " + path + " -map 0:a -f s16le -ac 1 -ar 44100 -");
            EXPECT_NEAR(samples.size() / 2.0 / 44100, 1.0, 0.05);
            double power = 0;
            for (size_t i = 0; i + 1 < samples.size(); i += 2) {
                double v = (int16_t)((unsigned char)samples[i] | (unsigned char)samples[i + 1] << 8);
                power += v * v;
            }
            double original_power = 0;
            for (size_t i = 0; i + 1 < original_samples.size(); i += 2) {
                double v = (int16_t)((unsigned char)original_samples[i] | (unsigned char)original_samples[i + 1] << 8);
                original_power += v * v;
            }
            EXPECT_NEAR(power / original_power, 1.0, 0.1);
        }
        // The video is all there, and the audio interleaved with it: the
        // packets in the file change stream many times, not once.
        EXPECT_EQ(probe(path, "-select_streams v -count_packets -show_entries stream=nb_read_packets"), "25");
        std::istringstream order(probe(path, "-show_entries packet=codec_type"));
        int changes = 0;
        std::string last;
        for (std::string line; std::getline(order, line); last = line) changes += !last.empty() && line != last;
        if (*k.audio_codec) {
            EXPECT_GE(changes, 4);
        }
    }
}

// A render stopped part way drops its writer unfinished, audio and all; the
// caller removes the file it was writing.
TEST_F(AvEncode, AWriterDroppedUnfinishedLeavesItsFileAsWritten) {
    std::string input = clip("abandoned_in.mkv",
                             "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=sample_rate=44100"
                             " -t 1 -c:v ffv1 -c:a pcm_s16le");
    ASSERT_FALSE(input.empty());
    av::VideoReader in;
    ASSERT_TRUE(in.open(input)) << in.error();
    std::string path = out_path("abandoned.mp4");
    {
        av::VideoWriter w;
        ASSERT_TRUE(w.open(path, path, av::settings_from(in))) << w.error();
        host::Frame f;
        for (int n = 0; n < 10 && in.read_next(f); ++n) ASSERT_TRUE(w.write(f, nullptr)) << w.error();
    }
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(AvEncode, RefusesMistakesNamingThem) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int quality;
        const char* codec;
        const char* told;  // in the message
    } cases[] = {
        {"typo.mp4", {"preset=fast", "crff=20"}, -1, "", "\"crff\""},
        {"noequals.mkv", {"level"}, -1, "", "\"level\" is not KEY=VALUE"},
        {"quality.mp4", {}, 52, "", "quality 52 is out of the range of libx264 (0 to 51"},
        {"quality.mov", {}, 0, "", "quality 0 is out of the range of prores_ks (1 to 64"},
        {"badvalue.mov", {"profile=9"}, -1, "", "option \"profile\" of prores_ks cannot be 9"},
        {"badmuxer.mov", {"movflags=+nosuch"}, -1, "", "option \"movflags\" of mov cannot be +nosuch"},
        {"nocodec.mkv", {}, -1, "no_such_codec", "no encoder no_such_codec"},
        {"wrongbox.webm", {}, -1, "libx264", "cannot hold h264"},
        {"extension.avi", {}, -1, "", ".mov, .webm, .mkv, .mp4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        av::WriterSettings s = settings_for();
        s.options = k.options;
        s.quality = k.quality;
        s.codec = k.codec;
        std::string path = out_path(k.name);
        av::VideoWriter w;
        EXPECT_FALSE(w.open(path, path, s));
        EXPECT_EQ(w.error().rfind(path + ": ", 0), 0u) << w.error();
        EXPECT_NE(w.error().find(k.told), std::string::npos) << w.error();
        EXPECT_EQ(w.error().find('\n'), std::string::npos);
        EXPECT_FALSE(fs::exists(path));
    }

    // Options the encoder or the muxer takes pass, with the quality on the
    // codec's knob.
    av::WriterSettings s = settings_for();
    s.options = {"preset=ultrafast", "movflags=+faststart"};
    s.quality = 30;
    std::string path = out_path("options.mp4");
    std::string error;
    EXPECT_TRUE(write_clip(path, s, synthetic(kW, kH, 3), &error)) << error;

    // A frame of another size fails naming the frame.
    av::VideoWriter w;
    ASSERT_TRUE(w.open(out_path("sizes.mkv"), out_path("sizes.mkv"), settings_for()));
    Clip c = synthetic(kW, kH, 2), other = synthetic(kW / 2, kH, 1);
    ASSERT_TRUE(w.write(c.frames[0], nullptr)) << w.error();
    EXPECT_FALSE(w.write(other.frames[0], nullptr));
    EXPECT_NE(w.error().find("frame 1: "), std::string::npos) << w.error();
    EXPECT_FALSE(w.finish());
}

// A name that looks like another protocol is a file name all the same.
TEST_F(AvEncode, NamesAreFilesWhateverTheyLookLike) {
    Clip c = synthetic(kW, kH, 2);
    std::string error;
    // "http:" is a folder that is not there.
    EXPECT_FALSE(write_clip("http://127.0.0.1:9/x.mkv", settings_for(), c, &error));
    EXPECT_NE(error.find("cannot create the file"), std::string::npos) << error;

    // "concat:" written is a file of that name in the working folder.
    std::string literal = "concat:" + std::to_string(getpid()) + ".mkv";
    ASSERT_TRUE(write_clip(literal, settings_for(), c, &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(literal));
    fs::remove(literal);

    // Audio from "concat:" would read the files listed; it is refused.
    std::string a = clip("part_a.mkv", "-f lavfi -i sine -t 0.2 -c:a flac");
    ASSERT_FALSE(a.empty());
    av::WriterSettings s = settings_for();
    s.audio_from = "concat:" + a + "|" + a;
    av::VideoWriter w;
    EXPECT_FALSE(w.open(out_path("concat_audio.mkv"), out_path("concat_audio.mkv"), s));
    EXPECT_NE(w.error().find("cannot read the audio of concat:"), std::string::npos) << w.error();
}

}  // namespace

#else

TEST(AvEncode, Skipped) { GTEST_SKIP() << "real media not built (needs libavformat-dev libavcodec-dev libavutil-dev libswscale-dev)"; }

#endif
