// pelskari join of video files and pelskari info, run as a user runs them:
// pieces of render --frames joined by copying their packets equal one
// render as far as each codec allows, with the clip's audio when named;
// pieces that do not make one whole are refused and OUT is left as it was;
// info tells what render reads. Clips are made by the ffmpeg program.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "tests/ffmpeg_program.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

// info on every kind of input: YUV4MPEG2 as a file and on a pipe, a PNG
// sequence; a missing file fails.
TEST_F(CliTest, InfoTellsSizeAndFrames) {
    write_file(path("clip.y4m"), kTinyClip);
    ASSERT_EQ(run({"render", "clip.y4m", "seq%02d.png"}).exit_code, 0);
    struct Case {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"info", "clip.y4m"}, ""},
        {{"info", "-"}, kTinyClip},
        {{"info", "seq%02d.png"}, ""},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args, c.input);
        EXPECT_EQ(r.exit_code, 0) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.out, "width=8\nheight=4\nframes=3\n") << c.args[1];
    }
    Outcome gone = run({"info", "gone.y4m"});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_NE(gone.err.find("gone.y4m"), std::string::npos) << gone.err;
    EXPECT_EQ(run({"info"}).exit_code, 2);
}

// YUV4MPEG2 pieces joined into a file (copied inside the kernel) and into a
// pipe (through memory) are the same bytes as one render.
TEST_F(CliTest, JoinedYuvPiecesIntoAFileOrAPipeEqualOneRender) {
    write_file(path("clip.y4m"), kTinyClip);
    Outcome whole = run({"render", "clip.y4m", "-"});
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    ASSERT_EQ(run({"render", "clip.y4m", "a.y4m", "--frames", "0"}).exit_code, 0);
    ASSERT_EQ(run({"render", "clip.y4m", "b.y4m", "--frames", "1:"}).exit_code, 0);
    Outcome file = run({"join", "out.y4m", "a.y4m", "b.y4m", "--counts", "1,2"});
    ASSERT_EQ(file.exit_code, 0) << file.err;
    EXPECT_TRUE(read_file(path("out.y4m")) == whole.out);
    Outcome pipe = run({"join", "-", "a.y4m", "b.y4m"});
    ASSERT_EQ(pipe.exit_code, 0) << pipe.err;
    EXPECT_TRUE(pipe.out == whole.out);
    Outcome audio = run({"join", "out.y4m", "a.y4m", "--clip", "clip.y4m"});
    EXPECT_EQ(audio.exit_code, 2);
    EXPECT_NE(audio.err.find("--clip is for video files"), std::string::npos) << audio.err;
}

#ifdef PELSKARI_AV_BUILT

// A moving picture with a tone, 64x48 at 25 fps, 12 frames.
const int kFrames = 12;
const char* kSource =
    "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.48 -f lavfi -i sine=frequency=440:sample_rate=48000 "
    "-shortest -c:v ffv1 -c:a pcm_s16le";

class CliJoin : public CliTest {
protected:
    void SetUp() override {
        if (!ffmpeg_program::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
        CliTest::SetUp();
        make("clip.mkv", kSource);
    }

    void make(const std::string& name, const std::string& args) {
        int status = -1;
        std::string said = ffmpeg_program::output_of(
            "cd " + dir + " && ffmpeg -hide_banner -v error -nostdin -y " + args + " " + name + " 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
    }

    // The lines ffprobe tells of `entries` for one kind of stream (v, a).
    std::string probe(const std::string& name, const std::string& stream, const std::string& entries) {
        return ffmpeg_program::output_of("cd " + dir + " && ffprobe -v error -select_streams " + stream +
                                         " -show_entries " + entries + " -of csv=p=0 '" + name + "'");
    }

    // The video frames' timestamps in the order shown.
    std::string frame_times(const std::string& name) {
        return ffmpeg_program::output_of("cd " + dir + " && ffprobe -v error -select_streams v -show_entries "
                                         "packet=pts_time -of csv=p=0 '" + name + "' | sort -n");
    }

    // The packets of one kind of stream, their data and timestamps, as the
    // ffmpeg program copies them out.
    std::string packets(const std::string& name, const std::string& stream) {
        return ffmpeg_program::output_of("cd " + dir + " && ffmpeg -hide_banner -v error -nostdin -i '" + name +
                                         "' -map 0:" + stream + " -c copy -f framemd5 - | grep -v '^#'");
    }

    // Renders frames A:B of clip.mkv into `name`; false with the reason
    // where this pelskari cannot write it (an encoder missing).
    bool piece(const std::string& name, const std::string& frames, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"render", "clip.mkv", name, "--frames", frames};
        args.insert(args.end(), more.begin(), more.end());
        Outcome r = run(args);
        last_error = r.err;
        return r.exit_code == 0;
    }
    std::string last_error;
};

// Uneven pieces (one of a single frame) joined per container: ProRes in MOV
// is the same file as one render; FFV1 in Matroska the same packets (the
// container's random ids aside); H.264 and VP9 the frame count and
// timestamps, each piece on a key frame of its own. With --clip the
// audio packets are one render's (copied or re-encoded alike); without it
// the pieces' audio is left out with a warning.
TEST_F(CliJoin, VideoPiecesJoinAsOneRender) {
    struct Case {
        const char* extension;
        bool same_file, same_packets;
    } cases[] = {{".mov", true, true}, {".mkv", false, true}, {".mp4", false, false}, {".webm", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        std::string e = c.extension;
        if (!piece("whole" + e, "0:")) {
            std::cout << "skipped " << e << ": " << last_error;
            continue;
        }
        ASSERT_TRUE(piece("a" + e, "0:4")) << last_error;
        ASSERT_TRUE(piece("b" + e, "5")) << last_error;
        ASSERT_TRUE(piece("c" + e, "6:", {"--no-audio"})) << last_error;
        Outcome r = run({"join", "out" + e, "a" + e, "b" + e, "c" + e, "--counts", "5,1,6", "--clip", "clip.mkv"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (c.same_file) {
            EXPECT_TRUE(read_file(path("out" + e)) == read_file(path("whole" + e)));
        }
        if (c.same_packets) {
            EXPECT_EQ(packets("out" + e, "v"), packets("whole" + e, "v"));
        }
        std::string times = frame_times("whole" + e);
        EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), kFrames);
        EXPECT_EQ(frame_times("out" + e), times);
        EXPECT_NE(packets("whole" + e, "a"), "");
        EXPECT_EQ(packets("out" + e, "a"), packets("whole" + e, "a"));

        Outcome silent = run({"join", "silent" + e, "a" + e, "b" + e, "c" + e});
        ASSERT_EQ(silent.exit_code, 0) << silent.err;
        EXPECT_NE(silent.err.find("the pieces' audio is left out"), std::string::npos) << silent.err;
        EXPECT_EQ(probe("silent" + e, "a", "stream=index"), "");
        EXPECT_EQ(frame_times("silent" + e).size(), times.size());
    }
}

// A clip of variable frame rate: pieces of H.264 with B-frames in MP4 and
// of FFV1 in Matroska joined with --clip have one render's timestamps (and
// FFV1 its packets); without it MP4 pieces are refused by their rates, as
// each tells the rate of its own frames.
TEST_F(CliJoin, ClipOfVariableRateGivesItsTimestamps) {
    // 30 frames: 10 at 30 fps, 10 at 15, 10 at 10
    make("vfr.mp4", "-f lavfi -i testsrc2=size=64x48:rate=30 -frames:v 30 -vf "
                    "setpts='if(lt(N\\,10)\\,N\\,if(lt(N\\,20)\\,10+2*(N-10)\\,30+3*(N-20)))/30/TB' "
                    "-fps_mode vfr -c:v libx264 -bf 2");
    for (const char* extension : {".mp4", ".mkv"}) {
        SCOPED_TRACE(extension);
        std::string e = extension;
        std::vector<std::string> args = {"render", "vfr.mp4", "whole" + e};
        Outcome whole = run(args);
        if (whole.exit_code != 0) {
            std::cout << "skipped " << e << ": " << whole.err;
            continue;
        }
        for (const char* range : {"0:6", "7:16", "17:"}) {
            Outcome r = run({"render", "vfr.mp4", std::string("p") + range[0] + e, "--frames", range});
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        Outcome joined = run({"join", "out" + e, "p0" + e, "p7" + e, "p1" + e, "--clip", "vfr.mp4"});
        ASSERT_EQ(joined.exit_code, 0) << joined.err;
        std::string times = frame_times("whole" + e);
        EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 30);
        EXPECT_EQ(frame_times("out" + e), times);
        if (e == ".mkv") {
            EXPECT_EQ(packets("out" + e, "v"), packets("whole" + e, "v"));
        }
    }
    Outcome unnamed = run({"join", "out2.mp4", "p0.mp4", "p7.mp4", "p1.mp4"});
    EXPECT_EQ(unnamed.exit_code, 1);
    EXPECT_NE(unnamed.err.find("name it with --clip"), std::string::npos) << unnamed.err;
    EXPECT_FALSE(exists(path("out2.mp4")));
}

// Pieces that are no whole are refused naming the piece and why, and OUT is
// left as it was: missing, cut short, of another container, codec, size or
// rate, a count other than --counts gives, OUT one of the pieces or the clip.
TEST_F(CliJoin, RefusesPiecesThatMakeNoWhole) {
    ASSERT_TRUE(piece("a.mkv", "0:5")) << last_error;
    ASSERT_TRUE(piece("b.mkv", "6:")) << last_error;
    ASSERT_TRUE(piece("b.mov", "6:")) << last_error;
    // its video cut short, not only the audio at its end
    ASSERT_TRUE(piece("silent.mkv", "6:", {"--no-audio"})) << last_error;
    std::string b = read_file(path("silent.mkv"));
    write_file(path("cut.mkv"), b.substr(0, b.size() / 2));
    make("big.mkv", "-f lavfi -i testsrc2=size=80x48:rate=25:duration=0.24 -c:v ffv1");
    make("fast.mkv", "-f lavfi -i testsrc2=size=64x48:rate=50:duration=0.12 -c:v ffv1");
    ASSERT_EQ(run({"render", "big.mkv", "big_piece.mkv"}).exit_code, 0);
    ASSERT_EQ(run({"render", "fast.mkv", "fast_piece.mkv"}).exit_code, 0);
    bool h264 = piece("h264.mkv", "6:", {"--codec", "libx264"});
    write_file(path("out.mkv"), "old");
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> more;
        int exit_code;
        std::string says;
    } cases[] = {
        {{"a.mkv", "gone.mkv"}, {}, 1, "gone.mkv"},
        {{"a.mkv", "cut.mkv"}, {}, 1, "cut.mkv is short"},
        {{"a.mkv", "b.mov"}, {}, 1, "b.mov is a mov,mp4,m4a,3gp,3g2,mj2 file, not matroska,webm as a.mkv is"},
        {{"a.mkv", "big_piece.mkv"}, {}, 1, "big_piece.mkv is 80x48, not 64x48 as a.mkv is"},
        {{"a.mkv", "fast_piece.mkv"}, {}, 1, "fast_piece.mkv runs at 50 frames a second, not 25 as a.mkv is"},
        {{"a.mkv", "b.mkv"}, {"--counts", "6,7"}, 1, "b.mkv holds 6 frames, not 7"},
        {{"a.mkv", "b.mkv"}, {"--counts", "6"}, 2, "--counts gives 1 counts for 2 pieces"},
        {{"out.mkv", "b.mkv"}, {}, 1, "out.mkv"},
        {{"a.mkv", "b.mkv"}, {"--clip", "gone.mkv"}, 1, "gone.mkv"},
        {{"a.mkv", "b.mkv"}, {"--clip", "out.mkv"}, 1, "out.mkv"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"join", "out.mkv"};
        args.insert(args.end(), c.pieces.begin(), c.pieces.end());
        args.insert(args.end(), c.more.begin(), c.more.end());
        Outcome r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(read_file(path("out.mkv")) == "old") << c.says;
    }
    if (h264) {
        Outcome r = run({"join", "out.mkv", "a.mkv", "h264.mkv"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("h264.mkv holds h264 video, not ffv1 as a.mkv is"), std::string::npos) << r.err;
        EXPECT_TRUE(read_file(path("out.mkv")) == "old");
    }
    Outcome into_mov = run({"join", "out.mov", "b.mov", "b.mkv"});
    EXPECT_EQ(into_mov.exit_code, 1);
    EXPECT_NE(into_mov.err.find("b.mkv"), std::string::npos) << into_mov.err;
    EXPECT_FALSE(exists(path("out.mov")));
    // and no temporary file is left behind
    for (const std::string& name : list_dir(dir)) EXPECT_NE(name[0], '.') << name;

    Outcome info = run({"info", "a.mkv"});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(info.out, "width=64\nheight=48\nframes=6\n");
}

#else  // built without FFmpeg's libraries

// A video file to join names the packages that bring the libraries.
TEST_F(CliTest, JoiningVideoFilesNamesThePackagesToInstall) {
    write_file(path("a.mkv"), "\x1a\x45\xdf\xa3");
    Outcome r = run({"join", "out.mkv", "a.mkv"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write out.mkv: this pelskari was built without FFmpeg's libraries"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("libavformat-dev"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(path("out.mkv")));
}

#endif  // PELSKARI_AV_BUILT

}  // namespace
