// Video files of many kinds through `pelskari render` and `teach`: HEVC
// 10-bit, VP9 and ProRes 4444 with alpha, a variable frame rate and a phone
// clip turned by its metadata key as the ffmpeg program's own decode of them
// does; alpha written as ProRes, VP9 and FFV1 is the matte within the codec's
// loss; the timing, rotation and audio go along where the container holds
// them; damaged and unknown input fails with one line naming the file and
// the frame, exit 1, OUT as it was. Clips are made by the ffmpeg program in
// each test's folder.
#include <gtest/gtest.h>

#ifdef PELSKARI_AV_BUILT

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_cli_av.h"

using namespace cli_test;

namespace {

const int kW = 160, kH = 90, kFrames = 24;

// Frames 1/25 s apart, then 2/25, then 3/25: 30 frames over 2.24 s.
const char* kVariableRate =
    "-f lavfi -i testsrc2=size=160x90:rate=25 -frames:v 30"
    " -vf setpts='if(lt(N\\,10)\\,N\\,if(lt(N\\,20)\\,10+2*(N-10)\\,30+3*(N-20)))/25/TB' -fps_mode vfr -c:v libx264 -bf 2";

// VP9 with an alpha ramp across the picture, after the pattern.
const char* kVp9WithAlpha =
    " -vf format=yuva420p,geq=lum='lum(X\\,Y)':cb='cb(X\\,Y)':cr='cr(X\\,Y)':a='X*255/W' -c:v libvpx-vp9 -g 10";

class CliAvCodecs : public CliAv {
protected:
    // The encoders a case needs that the ffmpeg program lacks, listed for the skip.
    bool lacks(const std::vector<std::string>& encoders) {
        bool any = false;
        for (const std::string& e : encoders)
            if (!ffmpeg_program::has_encoder(e)) {
                missing_ += (missing_.empty() ? "" : ", ") + e;
                any = true;
            }
        return any;
    }
    void skip_if_any_missing() {
        if (!missing_.empty()) GTEST_SKIP() << "the ffmpeg program has no encoder " << missing_ << "; those cases skipped";
    }

    // The presentation times ffprobe lists for the video frames of a file.
    std::vector<double> frame_times(const std::string& name) {
        std::istringstream lines(ffprobe(name, "-select_streams v -show_entries frame=pts_time"));
        std::vector<double> times;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line != ",") times.push_back(std::stod(line));
        return times;
    }

    // The turn a file's video is shown with, as ffprobe tells it (degrees
    // counterclockwise); empty for none.
    std::string rotation(const std::string& name) {
        std::string told = ffprobe(name, "-select_streams v -show_entries stream_side_data=rotation");
        told.erase(std::remove(told.begin(), told.end(), '\n'), told.end());
        return told;
    }

    // Teaching by clicks on frames of a clip, saved as `saved`.
    std::vector<std::string> teach_args(const std::string& in, const std::vector<std::string>& clicks, const std::string& saved) {
        std::vector<std::string> args = {"teach", in};
        for (const std::string& c : clicks) args.insert(args.end(), {"--click", c});
        args.insert(args.end(), {"--save", saved});
        return args;
    }

    std::string missing_;
};

// The largest and the mean difference of two runs of 8-bit samples.
struct Difference {
    int most = 0;
    double mean = 0;
};
Difference difference(const std::string& a, const std::string& b) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int one = std::abs((unsigned char)a[i] - (unsigned char)b[i]);
        d.most = std::max(d.most, one);
        sum += one;
    }
    d.mean = a.empty() ? 0 : sum / (double)a.size();
    return d;
}

}  // namespace

// Keyed through FFV1 with alpha, each clip gives the same output byte for
// byte as the ffmpeg program's own decode of it to RGB (with the reader's
// matrix, range and scaler flags, frames as they come, not turned): PNG
// pictures for 8-bit clips; for deeper ones 16-bit RGB in FFV1, since a
// PNG's 16 bits are rounded to 8 and the reader keeps them. Clicks on frames
// reached by seeking, back and forth across key frames, teach the same
// table on the clip as on that decode.
TEST_F(CliAvCodecs, EachKindOfClipKeysAsTheFfmpegProgramsDecodeOfIt) {
    struct Case {
        const char* what;
        const char* name;
        std::string made_by;
        std::vector<std::string> encoders;
        const char* decoder;  // the ffmpeg program's options before -i
        bool deep;
        int frames;
    } cases[] = {
        {"HEVC 10-bit, open GOPs and B-frames", "hevc10.mp4",
         std::string(kPattern) + " -c:v libx265 -x265-params log-level=error:bframes=4:keyint=8 -pix_fmt yuv420p10le",
         {"libx265"}, "", true, kFrames},
        {"VP9 with alpha", "alpha.webm", std::string(kPattern) + kVp9WithAlpha, {"libvpx-vp9"}, "-c:v libvpx-vp9", false,
         kFrames},
        {"ProRes 4444 with alpha", "alpha.mov",
         std::string(kPattern) + " -vf format=yuva444p10le,geq=lum='lum(X\\,Y)':cb='cb(X\\,Y)':cr='cr(X\\,Y)':a='Y*1023/H'"
                                 " -c:v prores_ks -profile:v 4444",
         {"prores_ks"}, "", true, kFrames},
        {"variable frame rate MP4", "vfr.mp4", kVariableRate, {"libx264"}, "", false, 30},
        {"phone clip turned by its metadata", "phone.mp4", "-i clip.mp4 -c copy -metadata:s:v:0 rotate=90", {}, "-noautorotate",
         false, kFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (lacks(c.encoders)) continue;
        make(c.name, c.made_by);
        std::string decoded = std::string(c.decoder) + " -i " + c.name + " -vf " + (c.deep ? kStraightToRgb : kToRgb) + " -fps_mode passthrough ";
        std::string reference = std::string(c.name) + (c.deep ? ".rgb.mkv" : "%03d.png");
        make(reference, decoded + (c.deep ? "-pix_fmt gbrp16le -c:v ffv1" : "-pix_fmt rgb24"));
        Outcome video = run({"render", c.name, "out.mkv", "--tables", "t.kari", "--alpha"});
        ASSERT_EQ(video.exit_code, 0) << video.err;
        Outcome decode_path = run({"render", reference, "reference.mkv", "--tables", "t.kari", "--alpha"});
        ASSERT_EQ(decode_path.exit_code, 0) << decode_path.err;
        std::string got = rgba("out.mkv"), want = rgba("reference.mkv");
        EXPECT_EQ(got.size(), (size_t)kW * kH * 4 * c.frames);
        EXPECT_TRUE(got == want) << "the keyed frames differ from those of the ffmpeg program's decode";

        std::vector<std::string> clicks = {"40,30,17", "120,70,3", "10,10,22,ctrl", "90,20,11"};
        Outcome a = run(teach_args(c.name, clicks, "video.kari")), b = run(teach_args(reference, clicks, "decoded.kari"));
        ASSERT_EQ(a.exit_code, 0) << a.err;
        ASSERT_EQ(b.exit_code, 0) << b.err;
        EXPECT_TRUE(read_file(path("video.kari")) == read_file(path("decoded.kari"))) << "the tables taught differ";
    }
    skip_if_any_missing();
}

// A clip whose first frame tells more than its stream's parameters (VP9's
// alpha, which only libvpx decodes) renders on workers, started again for
// the frame's picture, as in one process.
TEST_F(CliAvCodecs, AClipWhoseFirstFrameTellsMoreRendersOnWorkersAsInOneProcess) {
    if (lacks({"libvpx-vp9"})) return skip_if_any_missing();
    make("alpha.webm", std::string(kPattern) + kVp9WithAlpha);
    for (const char* alpha : {"--alpha", "--matte"}) {
        SCOPED_TRACE(alpha);
        Outcome one = run({"render", "alpha.webm", "one.mkv", "--tables", "t.kari", alpha, "--jobs", "1"});
        ASSERT_EQ(one.exit_code, 0) << one.err;
        Outcome workers = run({"render", "alpha.webm", "workers.mkv", "--tables", "t.kari", alpha, "--jobs", "3"});
        ASSERT_EQ(workers.exit_code, 0) << workers.err;
        EXPECT_TRUE(rgba("one.mkv") == rgba("workers.mkv"));
        EXPECT_EQ(rgba("workers.mkv").size(), (size_t)kW * kH * 4 * kFrames);
    }
}

// The frames of a variable-rate clip are numbered by their index on every
// path: clicks, a range and chB give what they give on the clip's pictures;
// the output keeps each frame's time (Matroska in milliseconds).
TEST_F(CliAvCodecs, VariableRateFramesAreNumberedByIndexAndKeepTheirTimes) {
    make("vfr.mp4", kVariableRate);
    make("p%03d.png", std::string("-i vfr.mp4 -vf ") + kToRgb + " -fps_mode passthrough -pix_fmt rgb24");
    // frame 25 is 1.8 s in, where a steady 25 fps would have frame 45
    std::vector<std::string> clicks = {"40,30,25", "120,70,14", "10,10,29,ctrl"};
    Outcome a = run(teach_args("vfr.mp4", clicks, "video.kari")), b = run(teach_args("p%03d.png", clicks, "pictures.kari"));
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(read_file(path("video.kari")) == read_file(path("pictures.kari")));

    std::vector<std::string> opts = {"--tables", "video.kari", "--frames", "18:27", "--chb", "--chb-offset", "2"};
    std::vector<std::string> from_video = {"render", "vfr.mp4", "a.y4m"}, from_pictures = {"render", "p%03d.png", "b.y4m"};
    from_video.insert(from_video.end(), opts.begin(), opts.end());
    from_pictures.insert(from_pictures.end(), opts.begin(), opts.end());
    a = run(from_video);
    b = run(from_pictures);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(y4m_frames(read_file(path("a.y4m"))).size(), 10u);
    EXPECT_TRUE(read_file(path("a.y4m")) == read_file(path("b.y4m")));

    std::vector<double> times_in = frame_times("vfr.mp4");
    ASSERT_EQ(times_in.size(), 30u);
    EXPECT_NEAR(times_in[25], 1.8, 1e-6);
    for (const char* out : {"timed.mov", "timed.mkv"}) {
        SCOPED_TRACE(out);
        Outcome r = run({"render", "vfr.mp4", out, "--tables", "t.kari"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<double> times_out = frame_times(out);
        ASSERT_EQ(times_out.size(), times_in.size());
        for (size_t n = 0; n < times_in.size(); ++n) EXPECT_NEAR(times_out[n], times_in[n], 0.5e-3) << "frame " << n;
    }
}

// A phone clip turned by its metadata: .mov and .mp4 keep the turn, .mkv and
// .webm cannot (FFmpeg 5.1's muxers) and say so in a warning, the render
// still done; the audio packets are copied unchanged where the container
// takes AAC, re-encoded for WebM with a warning.
TEST_F(CliAvCodecs, APhoneClipsTurnIsKeptOrWarnedOfAndItsAudioGoesAlong) {
    make("phone.mp4", "-i clip.mp4 -c copy -metadata:s:v:0 rotate=90");
    ASSERT_EQ(rotation("phone.mp4"), "90");
    std::vector<std::string> sound = audio_md5("phone.mp4");
    ASSERT_FALSE(sound.empty());
    struct Case {
        const char* out;
        std::vector<std::string> encoders;
        bool turn_kept;
        bool audio_copied;
    } cases[] = {
        {"out.mov", {"prores_ks"}, true, true},
        {"out.mp4", {"libx264"}, true, true},
        {"out.mkv", {}, false, true},
        {"out.webm", {"libvpx-vp9"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        if (lacks(c.encoders)) continue;
        Outcome r = run({"render", "phone.mp4", c.out, "--tables", "t.kari"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(rotation(c.out), c.turn_kept ? "90" : "");
        bool warned = r.err.find("warning: the rotation (270 degrees clockwise) is not kept") != std::string::npos;
        EXPECT_EQ(warned, !c.turn_kept) << r.err;
        if (c.audio_copied) EXPECT_EQ(audio_md5(c.out), sound);
        else EXPECT_NE(r.err.find("warning: the audio of stream 1 (aac) goes into a webm file as libopus"), std::string::npos) << r.err;
        EXPECT_EQ(atoi(ffprobe(c.out, "-select_streams v -count_frames -show_entries stream=nb_read_frames").c_str()), kFrames);
    }
    skip_if_any_missing();
}

// --alpha into each container that holds it: the alpha is the matte (keyed
// 0, kept 255) and the colour the PNG path's, within the codec's loss, on
// 8-bit samples. ProRes 4444 codes alpha losslessly and colour at 10 bits
// 4:4:4 (measured: colour 2 at most, mean 0.05). VP9 codes the alpha as a
// second picture of its own, which blurs the matte's hard edges a little
// (measured: 23 at most, mean 0.22), and halves the chroma, which smears
// the test picture's sharp colour edges (measured: 122 at most, mean 5.5).
// FFV1 is exact. The ffmpeg program decodes VP9's alpha with libvpx only.
TEST_F(CliAvCodecs, AlphaWrittenIsTheMatteWithinTheCodecsLoss) {
    Outcome m = run({"render", "clip.mp4", "m%03d.png", "--tables", "t.kari", "--matte"});
    ASSERT_EQ(m.exit_code, 0) << m.err;
    Outcome p = run({"render", "f%03d.png", "p%03d.png", "--tables", "t.kari", "--alpha"});
    ASSERT_EQ(p.exit_code, 0) << p.err;
    std::string matte = decode("m%03d.png", "gray"), colour = decode("p%03d.png", "rgb24");
    ASSERT_EQ(matte.size(), (size_t)kW * kH * kFrames);
    ASSERT_NE(matte.find('\0'), std::string::npos);
    ASSERT_NE(matte.find('\xff'), std::string::npos);
    struct Case {
        const char* out;
        std::vector<std::string> encoders;
        const char* stream;  // codec and pixel format, as ffprobe names them
        const char* decoder;
        Difference alpha_within, colour_within;
    } cases[] = {
        {"out.mov", {"prores_ks"}, "prores,yuva444p12le\n", "", {0, 0}, {2, 0.25}},
        {"out.webm", {"libvpx-vp9"}, "vp9,yuv420p\n", "-c:v libvpx-vp9", {48, 1.0}, {160, 8.0}},
        {"out.mkv", {}, "ffv1,bgra\n", "", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        if (lacks(c.encoders)) continue;
        Outcome r = run({"render", "clip.mp4", c.out, "--tables", "t.kari", "--alpha"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ffprobe(c.out, "-select_streams v -show_entries stream=codec_name,pix_fmt"), c.stream);
        std::string alpha = decode(c.out, "gray", c.decoder, "extractplanes=a");
        ASSERT_EQ(alpha.size(), matte.size());
        Difference a = difference(alpha, matte);
        EXPECT_LE(a.most, c.alpha_within.most);
        EXPECT_LE(a.mean, c.alpha_within.mean);
        std::string rgb = decode(c.out, "rgb24", c.decoder, kStraightToRgb);  // as a player shows it
        ASSERT_EQ(rgb.size(), colour.size());
        Difference d = difference(rgb, colour);
        EXPECT_LE(d.most, c.colour_within.most);
        EXPECT_LE(d.mean, c.colour_within.mean);
    }
    skip_if_any_missing();
}

// A packet the decoder refuses, a file cut short and a codec FFmpeg does not
// know: render (in one process or several, with chB) and teach fail with one
// line naming the file and, where a frame is concerned, the frame; exit 1,
// OUT as it was. A range before the damage renders.
TEST_F(CliAvCodecs, DamagedAndUnknownInputFailsNamingTheFileAndTheFrame) {
    // The first length of the 21st video packet made huge: its frame cannot
    // be decoded. Packets come in decoding order; the frame is its time's.
    std::istringstream packets(ffprobe("clip.mp4", "-select_streams v -show_entries packet=pts_time,pos"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(packets, line);)
        if (!line.empty()) lines.push_back(line);
    ASSERT_GT(lines.size(), 20u);
    int broken_frame = (int)lround(std::stod(lines[20]) * 25);
    size_t at = std::stoul(lines[20].substr(lines[20].find(',') + 1));
    std::string bytes = read_file(path("clip.mp4"));
    ASSERT_LT(at + 4, bytes.size());
    bytes.replace(at, 4, "\x7f\xff\xff\xff", 4);
    write_file(path("broken.mp4"), bytes);
    std::string broken = "broken.mp4: frame " + std::to_string(broken_frame) + ": cannot be decoded";
    // The first frame damaged: a render decodes it on frame threads after
    // the open, teach at the open; both tell frame 0.
    std::string first_bytes = read_file(path("clip.mp4"));
    size_t first_at = std::stoul(lines[0].substr(lines[0].find(',') + 1));
    first_bytes.replace(first_at, 4, "\x7f\xff\xff\xff", 4);
    write_file(path("broken0.mp4"), first_bytes);
    std::string broken0 = "broken0.mp4: frame 0: cannot be decoded";

    make("fast.mp4", std::string(kPattern) + " -c:v libx264 -bf 3 -g 12 -movflags +faststart");
    std::string whole = read_file(path("fast.mp4"));
    write_file(path("cut.mp4"), whole.substr(0, whole.size() * 2 / 3));
    // An AVI tells its codec by a four-character code: one FFmpeg has no decoder for.
    make("ffv1.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -c:v ffv1");
    std::string avi = read_file(path("ffv1.avi"));
    for (size_t code; (code = avi.find("FFV1")) != std::string::npos;) avi.replace(code, 4, "QQQQ");
    write_file(path("unknown.avi"), avi);
    // the tag as the file tells it, to look the codec up by
    std::string unknown = "unknown.avi: no decoder for its video (codec tag QQQQ (0x51515151), a codec FFmpeg does not know)";

    for (const char* out : {"out.mkv", "out.y4m", "out.kari"}) write_file(path(out), "the old output");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"broken packet", {"render", "broken.mp4", "out.mkv", "--tables", "t.kari"}, broken},
        {"broken packet, workers", {"render", "broken.mp4", "out.y4m", "--tables", "t.kari", "--jobs", "3"}, broken},
        {"broken packet, chB", {"render", "broken.mp4", "out.mkv", "--tables", "t.kari", "--chb", "--chb-offset", "5"}, broken},
        {"broken packet, range", {"render", "broken.mp4", "out.y4m", "--tables", "t.kari", "--frames", "15:23"}, broken},
        {"broken packet, teach", {"teach", "broken.mp4", "--click", "40,30,22", "--save", "out.kari"}, broken},
        {"broken first frame", {"render", "broken0.mp4", "out.mkv", "--tables", "t.kari"}, broken0},
        {"broken first frame, one process", {"render", "broken0.mp4", "out.y4m", "--tables", "t.kari", "--jobs", "1"}, broken0},
        {"broken first frame, teach", {"teach", "broken0.mp4", "--click", "1,1,0", "--save", "out.kari"}, broken0},
        {"cut short, workers", {"render", "cut.mp4", "out.y4m", "--tables", "t.kari", "--jobs", "3"}, "cut.mp4: frame "},
        {"cut short, teach", {"teach", "cut.mp4", "--click", "40,30,23", "--save", "out.kari"}, "cut.mp4: frame "},
        {"broken packet, range through it", {"render", "broken.mp4", "out.y4m", "--tables", "t.kari", "--frames",
                                             "0:" + std::to_string(broken_frame)}, broken},
        {"unknown codec", {"render", "unknown.avi", "out.mkv"}, unknown},
        {"unknown codec, teach", {"teach", "unknown.avi", "--click", "1,1,0", "--save", "out.kari"}, unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.err.rfind("pelskari: " + c.says, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const char* out : {"out.mkv", "out.y4m", "out.kari"}) EXPECT_EQ(read_file(path(out)), "the old output") << out;
    }
    for (const std::string& f : list_dir(dir)) EXPECT_EQ(f.find(".partial-"), std::string::npos) << "left behind: " << f;

    // the frames up to the damaged frame's group of pictures (12 frames
    // from a key frame)
    int before_damage = broken_frame / 12 * 12;
    ASSERT_GT(before_damage, 0);
    Outcome before = run({"render", "broken.mp4", "out.y4m", "--tables", "t.kari", "--frames", "0:" + std::to_string(before_damage - 1)});
    EXPECT_EQ(before.exit_code, 0) << before.err;
    EXPECT_EQ(y4m_frames(read_file(path("out.y4m"))).size(), (size_t)before_damage);

    // Every frame before the damaged one is intact, B-frames sent before it
    // and held for reordering too: a range of them renders as the same
    // frames of the undamaged clip do, the frame after the range unread, in
    // one process and on workers.
    struct Range {
        int last;
        const char* jobs;
    } ranges[] = {{broken_frame - 1, "1"}, {broken_frame - 1, "3"}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.jobs);
        std::string frames = "0:" + std::to_string(range.last);
        Outcome intact = run({"render", "clip.mp4", "intact.y4m", "--tables", "t.kari", "--frames", frames});
        ASSERT_EQ(intact.exit_code, 0) << intact.err;
        ASSERT_EQ(y4m_frames(read_file(path("intact.y4m"))).size(), (size_t)range.last + 1);
        Outcome r = run({"render", "broken.mp4", "out.y4m", "--tables", "t.kari", "--frames", frames, "--jobs", range.jobs});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_file(path("out.y4m")) == read_file(path("intact.y4m")));
    }
}

#endif  // PELSKARI_AV_BUILT
