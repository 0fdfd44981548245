// Video files through `pelskari render`, `teach` and the studio's clip: the
// same frames, keyed the same, as the PNG pictures the ffmpeg program decodes
// the file to (with the reader's matrix, range and scaler flags); clicks and
// chB frames reached by seeking equal those read in order; audio carried
// along or left out; a damaged file fails naming the frame and leaves OUT as
// it was. Clips are made by the ffmpeg program in each test's folder.
#include <gtest/gtest.h>

#ifdef PELSKARI_AV_BUILT

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/av/video_reader.h"
#include "tests/test_cli_av.h"
#include "tools/studio/clip.h"

using namespace cli_test;

// Keyed through FFV1 with alpha (lossless), the output equals the PNG path
// byte for byte: every frame of H.264 with B-frames read in order.
TEST_F(CliAv, RenderedMkvEqualsThePngPath) {
    Outcome r = run({"render", "clip.mp4", "out.mkv", "--tables", "t.kari", "--alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Outcome p = run({"render", "f%03d.png", "out%03d.png", "--tables", "t.kari", "--alpha"});
    ASSERT_EQ(p.exit_code, 0) << p.err;
    std::string video = rgba("out.mkv"), pictures = rgba("out%03d.png");
    ASSERT_EQ(video.size(), (size_t)160 * 90 * 4 * 24);
    EXPECT_TRUE(video == pictures) << "the keyed frames differ from the PNG path's";
    EXPECT_EQ(ffprobe("out.mkv", "-select_streams v -show_entries stream=codec_name,pix_fmt"), "ffv1,bgra\n");
    // some pixels keyed, some kept
    bool clear = false, opaque = false;
    for (size_t i = 3; i < video.size(); i += 4) (video[i] == 0 ? clear : opaque) = true;
    EXPECT_TRUE(clear && opaque);
}

// Clicks on frames reached by seeking (forward past key frames and back)
// teach the same table as on an intra-only FFV1 copy and as on the pictures.
TEST_F(CliAv, TeachingByClicksOnLaterFramesEqualsAnIntraCopy) {
    make("intra.mkv", "-i clip.mp4 -an -c:v ffv1 -g 1");
    std::vector<std::string> steps = {"--click", "40,30,17", "--click", "120,70,3", "--click", "10,10,22,ctrl",
                                      "--save"};
    std::vector<std::string> tables;
    for (std::string in : {"clip.mp4", "intra.mkv", "f%03d.png"}) {
        std::vector<std::string> args = {"teach", in};
        args.insert(args.end(), steps.begin(), steps.end());
        args.push_back(in + ".kari");
        Outcome r = run(args);
        ASSERT_EQ(r.exit_code, 0) << in << ": " << r.err;
        tables.push_back(read_file(path(in + ".kari")));
    }
    EXPECT_FALSE(tables[0].empty());
    EXPECT_TRUE(tables[0] == tables[1]) << "the MP4's table differs from the intra-only copy's";
    EXPECT_TRUE(tables[0] == tables[2]) << "the MP4's table differs from the pictures'";
    Outcome past = run({"teach", "clip.mp4", "--click", "1,1,24", "--save", "x.kari"});
    EXPECT_EQ(past.exit_code, 2);
    EXPECT_NE(past.err.find("frame 24 lies past the end of clip.mp4 (24 frames)"), std::string::npos) << past.err;
}

// chB frames at an offset, reached by seeking the second reader, equal the
// same render from the pictures.
TEST_F(CliAv, ChbAtAnOffsetEqualsTheSameRenderFromPictures) {
    for (const char* offset : {"7", "13"}) {
        std::vector<std::string> opts = {"--tables", "t.kari", "--chb", "--chb-offset", offset};
        std::vector<std::string> a = {"render", "clip.mp4", "a.y4m"}, b = {"render", "f%03d.png", "b.y4m"};
        a.insert(a.end(), opts.begin(), opts.end());
        b.insert(b.end(), opts.begin(), opts.end());
        Outcome ra = run(a), rb = run(b);
        ASSERT_EQ(ra.exit_code, 0) << ra.err;
        ASSERT_EQ(rb.exit_code, 0) << rb.err;
        std::string from_video = read_file(path("a.y4m")), from_pictures = read_file(path("b.y4m"));
        EXPECT_GT(from_video.size(), (size_t)160 * 90 * 3 * 24);
        EXPECT_TRUE(from_video == from_pictures) << "offset " << offset;
    }
}

// The input's audio packets go along unchanged where the container takes
// them, and --no-audio leaves them out; the frame timing stays.
TEST_F(CliAv, AudioIsCopiedOrLeftOut) {
    make("tone.mkv", std::string(kPattern) + " " + kTone + " -c:v libx264 -bf 2 -c:a flac -shortest");
    Outcome r = run({"render", "tone.mkv", "out.mkv", "--tables", "t.kari"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> in = audio_md5("tone.mkv"), out = audio_md5("out.mkv");
    EXPECT_FALSE(in.empty());
    EXPECT_EQ(in, out);
    EXPECT_EQ(ffprobe("out.mkv", "-select_streams v -count_frames -show_entries stream=nb_read_frames"), "24\n");

    r = run({"render", "tone.mkv", "quiet.mkv", "--tables", "t.kari", "--no-audio"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ffprobe("quiet.mkv", "-show_entries stream=codec_type"), "video\n");
}

// A range rendered into a video file holds the clip's own timestamps of
// those frames and the audio of their time: where the codec allows it
// (PCM written as PCM) exactly the clip's samples from the first frame's
// start to the last one's end; AAC within a frame of its own at each end.
// A range from the first frame keeps the audio before it, one to the last
// frame the audio after it, as the whole render does.
TEST_F(CliAv, ARangeHoldsItsFramesTimesAndTheirAudio) {
    // the tone a little longer than the frames
    make("tone.mkv", std::string(kPattern) + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.1 -c:v ffv1 "
                     "-c:a pcm_s16le");
    const int rate = 48000, per_frame = rate / 25, sample_bytes = 2;  // a mono tone at 25 fps
    auto samples = [&](const std::string& name) {
        return ffmpeg_program::output_of("cd " + dir + " && ffmpeg -hide_banner -v error -nostdin -i '" + name +
                                         "' -map 0:a -f s16le -");
    };
    auto frame_times = [&](const std::string& name) {
        return ffmpeg_program::output_of("cd " + dir + " && ffprobe -v error -select_streams v -show_entries "
                                         "packet=pts_time -of csv=p=0 '" + name + "' | sort -n");
    };
    std::string clip = samples("tone.mkv"), clip_times = frame_times("tone.mkv");
    ASSERT_EQ(clip.size(), (size_t)(rate * 11 / 10 * sample_bytes));
    std::vector<std::string> times;
    for (size_t at = 0, end; (end = clip_times.find('\n', at)) != std::string::npos; at = end + 1)
        times.push_back(clip_times.substr(at, end - at + 1));
    ASSERT_EQ(times.size(), 24u);

    struct Case {
        std::string out, frames;
        std::vector<std::string> more;
        int first, last;  // the frames written
        bool exact;       // the samples themselves, else their span within an AAC frame
    } cases[] = {
        {"inner.mkv", "6:11", {}, 6, 11, true},
        {"inner.mov", "6:11", {}, 6, 11, true},
        {"workers.mkv", "6:11", {"--jobs", "2"}, 6, 11, true},
        {"head.mkv", "0:5", {}, 0, 5, true},
        {"tail.mkv", "18:", {}, 18, 23, true},
        {"one.mkv", "9", {}, 9, 9, true},
        {"inner.mp4", "6:11", {}, 6, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = {"render", "tone.mkv", c.out, "--tables", "t.kari", "--frames", c.frames};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Outcome r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string expected_times;
        for (int n = c.first; n <= c.last; ++n) expected_times += times[n];
        EXPECT_EQ(frame_times(c.out), expected_times);

        // the clip's audio from the first frame's start (or the clip's) to
        // the last one's end (or the clip's)
        size_t from = c.first == 0 ? 0 : (size_t)c.first * per_frame * sample_bytes;
        size_t to = c.last == 23 ? clip.size() : (size_t)(c.last + 1) * per_frame * sample_bytes;
        if (c.exact) {
            std::string got = samples(c.out);
            EXPECT_EQ(got.size(), to - from);
            EXPECT_TRUE(got == clip.substr(from, to - from)) << "not the clip's samples";
            continue;
        }
        std::istringstream span(ffprobe(c.out, "-select_streams a -show_entries stream=start_time,duration"));
        double start = 0, duration = 0;
        char comma = 0;
        ASSERT_TRUE(span >> start >> comma >> duration) << span.str();
        const double aac_frame = 1024.0 / rate;
        EXPECT_NEAR(start, (double)from / sample_bytes / rate, aac_frame + 0.001);
        EXPECT_NEAR(start + duration, (double)to / sample_bytes / rate, aac_frame + 0.001);
        EXPECT_NE(r.err.find("the audio of stream 1 (pcm_s16le) is cut to the frames' time and encoded anew as aac"),
                  std::string::npos)
            << r.err;
    }
}

// A file cut short fails at the first frame it does not hold, naming the
// file and the frame, and OUT stays as it was; so does a file without
// video. Mistakes in the command line are usage errors, told before any
// frame is read.
TEST_F(CliAv, DamagedFilesAndMistakesFailAndLeaveOutAsItWas) {
    make("fast.mp4", std::string(kPattern) + " -c:v libx264 -bf 3 -g 12 -movflags +faststart");
    std::string whole = read_file(path("fast.mp4"));
    write_file(path("cut.mp4"), whole.substr(0, whole.size() * 2 / 3));
    make("tone.m4a", std::string(kTone) + " -c:a aac");
    write_file(path("out.mkv"), "the old output");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        std::string says;
    } cases[] = {
        {"cut short", {"render", "cut.mp4", "out.mkv", "--tables", "t.kari"}, 1, "cut.mp4: frame "},
        {"no video", {"render", "tone.m4a", "out.mkv"}, 1, "tone.m4a: no video stream"},
        {"alpha into MP4", {"render", "clip.mp4", "out.mp4", "--alpha"}, 2,
         "an .mp4 file cannot carry alpha: write .mov, .webm, .mkv"},
        {"unknown encoder", {"render", "clip.mp4", "out.mkv", "--codec", "nothing"}, 2, "no encoder nothing"},
        {"encoder option without a value", {"render", "clip.mp4", "out.mkv", "--encoder-option", "preset"}, 2,
         "--encoder-option: give KEY=VALUE"},
        {"encoder for a picture", {"render", "clip.mp4", "out.png", "--codec", "ffv1"}, 2,
         "--codec, --quality and --encoder-option are for a video file output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(read_file(path("out.mkv")), "the old output");
    }
    std::vector<std::string> left = list_dir(dir);
    for (const std::string& f : left) EXPECT_EQ(f.find(".partial-"), std::string::npos) << "left behind: " << f;
    EXPECT_FALSE(exists(path("out.mp4")));
}

// The studio's clip reaches any frame of an MP4 by seeking, the same as the
// frame read in order, whatever the order asked and however little is kept.
TEST_F(CliAv, StudioClipGivesEveryFrameAtRandomAsInOrder) {
    av::VideoReader reader;
    ASSERT_TRUE(reader.open(path("clip.mp4"))) << reader.error();
    std::vector<host::Frame> in_order;
    for (host::Frame f; reader.read_next(f);) in_order.push_back(f);
    ASSERT_EQ(in_order.size(), 24u);

    studio::Clip clip(path("clip.mp4"), 0);  // no budget: only the last two frames stay
    EXPECT_EQ(clip.frame_count(), 24);
    EXPECT_EQ(clip.width(), 160);
    for (int n : {17, 3, 23, 0, 11, 12, 5, 22, 1, 16, 16, 9}) {
        const host::Frame* f = clip.frame(n);
        ASSERT_NE(f, nullptr) << n << ": " << clip.take_error();
        EXPECT_TRUE(f->same_image(in_order[n])) << "frame " << n;
    }
    EXPECT_EQ(clip.frame(24), nullptr);
}

#else  // built without FFmpeg's libraries

#include "tests/test_cli_run.h"

using namespace cli_test;

// A video file in or out names the packages that bring the libraries;
// everything else works as before.
TEST_F(CliTest, VideoFilesNameThePackagesToInstall) {
    write_file(path("clip.mp4"), std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24));
    write_file(path("still.y4m"), "YUV4MPEG2 W4 H2 C444\nFRAME\n" + std::string(24, '\x80'));
    for (std::vector<std::string> args : {std::vector<std::string>{"render", "clip.mp4", "out.y4m"},
                                          std::vector<std::string>{"render", "still.y4m", "out.mov"}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("built without FFmpeg's libraries"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev"),
                  std::string::npos)
            << r.err;
    }
    Outcome r = run({"render", "still.y4m", "out.y4m"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

#endif  // PELSKARI_AV_BUILT
