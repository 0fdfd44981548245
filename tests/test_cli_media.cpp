// Frames through `pelskari render` and back: the conversions between the
// streams and the editor's YC scale, and the kinds of input and output.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/png_io.h"
#include "frontend/sample_scale.h"
#include "tests/test_cli_run.h"

using namespace cli_test;

namespace {

// Deterministic bytes covering every sample value, nominal range or not.
std::string noise(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 16);
    }
    return s;
}

std::string raw_stream(const frontend::Y4mFormat& f, int frames) {
    std::string s = f.header_line();
    for (int k = 0; k < frames; ++k) s += "FRAME\n" + noise(f.frame_bytes(), 7 + k);
    return s;
}

void write_png_file(const std::string& path, const frontend::RgbImage& image) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    frontend::write_png(f, path, image);
    fclose(f);
}

frontend::RgbImage noise_picture(int w, int h, unsigned seed) {
    frontend::RgbImage img;
    img.w = w;
    img.h = h;
    std::string bytes = noise((size_t)w * h * 3, seed);
    img.rgb.assign(bytes.begin(), bytes.end());
    return img;
}

class CliMedia : public CliTest {};

}  // namespace

// The documented scale: Y 16..235 and C 16..240 (limited) or 0..255 (full)
// span y 0..4096 and c -2048..2048.
TEST(CliSampleScale, NominalRangesSpanTheHostScale) {
    struct Case {
        frontend::SampleRange range;
        int luma, chroma;
        short y, c;
    } cases[] = {
        {frontend::SampleRange::limited, 16, 16, 0, -2048},   {frontend::SampleRange::limited, 235, 240, 4096, 2048},
        {frontend::SampleRange::limited, 126, 128, 2057, 0},  {frontend::SampleRange::full, 0, 0, 0, -2056},
        {frontend::SampleRange::full, 255, 255, 4096, 2040},  {frontend::SampleRange::limited, 0, 0, -299, -2341},
    };
    for (const Case& c : cases) {
        const frontend::SampleScale& s = frontend::sample_scale(c.range);
        EXPECT_EQ(s.luma_in[c.luma], c.y) << c.luma;
        EXPECT_EQ(s.chroma_in[c.chroma], c.c) << c.chroma;
        EXPECT_EQ(s.luma(c.y), c.luma);
        EXPECT_EQ(s.chroma(c.c), c.chroma);
    }
    // values the filter writes beyond the nominal range are clamped on the way out
    EXPECT_EQ(frontend::sample_scale(frontend::SampleRange::limited).luma(30000), 255);
    EXPECT_EQ(frontend::sample_scale(frontend::SampleRange::limited).chroma(-30000), 0);
}

// With mask type 0 and no tables nothing is keyed, so the filter leaves the
// frames alone and only the conversion acts: its round trip loses nothing
// (bound 0) for every chroma format, odd sizes and both ranges.
TEST_F(CliMedia, Y4mRoundTripIsExact) {
    struct Case {
        frontend::Chroma chroma;
        int w, h;
        const char* extra;
    } cases[] = {
        {frontend::Chroma::c420, 33, 17, "F25:1 Ip A1:1"},
        {frontend::Chroma::c420, 32, 16, "F30000:1001 It A1:1 XCOLORRANGE=FULL"},
        {frontend::Chroma::c422, 21, 9, "F25:1"},
        {frontend::Chroma::c444, 16, 12, "F25:1 XYSCSS=444"},
        {frontend::Chroma::mono, 15, 7, "F24:1"},
    };
    for (const Case& c : cases) {
        std::string in = raw_stream(y4m_format(c.w, c.h, c.chroma, c.extra), 3);
        write_file(path("in.y4m"), in);
        // the conversions run in bands on the host's threads: any number gives the same
        for (const char* threads : {"1", "5", "16"}) {
            Outcome r = run({"render", "in.y4m", "out.y4m", "--mask-type", "0", "--threads", threads});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            // no progress when standard error is no terminal; only the warning that no table was loaded
            EXPECT_EQ(r.err, "pelskari: warning: no table file was loaded (--tables), so no colour was keyed\n");
            EXPECT_TRUE(read_file(path("out.y4m")) == in) << c.extra << ", " << threads << " threads";
        }
    }
    for (const char* tag : {"C420", "C420paldv", "C420mpeg2"}) {
        std::string in = raw_stream(frontend::parse_y4m_header(std::string("YUV4MPEG2 W8 H6 ") + tag, "t"), 2);
        Outcome r = run({"render", "-", "-", "--mask-type", "0"}, in);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out == in) << tag;
    }
}

// PNG goes through the editor's RGB conversion, whose scale is 16 times
// finer than 8 bits: every colour comes back exactly (bound 0).
TEST_F(CliMedia, PngRoundTripIsExact) {
    frontend::RgbImage in = noise_picture(37, 23, 3);
    write_png_file(path("in.png"), in);
    Outcome r = run({"render", "in.png", "out.png", "--mask-type", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    frontend::RgbImage out = frontend::read_png(path("out.png"));
    ASSERT_EQ(out.w, in.w);
    ASSERT_EQ(out.h, in.h);
    int worst = 0;
    for (size_t i = 0; i < in.rgb.size(); ++i) worst = std::max(worst, std::abs(in.rgb[i] - out.rgb[i]));
    EXPECT_EQ(worst, 0);
}

// Sequences keep their numbers; a stream becomes a sequence from 1; a
// sequence becomes a stream of 4:4:4 unless told otherwise.
TEST_F(CliMedia, SequencesAndStreams) {
    for (int k = 0; k < 3; ++k) write_png_file(path("in" + std::to_string(k) + ".png"), noise_picture(8, 4, k));
    Outcome r = run({"render", "in%d.png", "out%03d.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* name : {"out000.png", "out001.png", "out002.png"}) EXPECT_TRUE(exists(path(name))) << name;
    EXPECT_FALSE(exists(path("out003.png")));

    r = run({"render", "in%d.png", "-"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    frontend::Y4mFormat format;
    EXPECT_EQ(y4m_frames(r.out, &format).size(), 3u);
    EXPECT_EQ(format.chroma_tag, "C444");
    r = run({"render", "in%d.png", "-", "--chroma", "420"});
    y4m_frames(r.out, &format);
    EXPECT_EQ(format.chroma_tag, "C420jpeg");

    write_file(path("clip.y4m"), raw_stream(y4m_format(8, 4, frontend::Chroma::c420), 2));
    r = run({"render", "clip.y4m", "f%04d.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(exists(path("f0001.png")) && exists(path("f0002.png")) && !exists(path("f0000.png")));
    r = run({"render", "clip.y4m", "single.png"});  // two frames do not fit one picture
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(exists(path("single.png")));
}

// Settings by index and by name are the same settings.
TEST_F(CliMedia, NamesAndIndexesSetTheSameSettings) {
    std::string in = raw_stream(y4m_format(16, 8, frontend::Chroma::c444), 2);
    write_file(path("in.y4m"), in);
    struct Case {
        std::vector<std::string> by_name, by_index;
    } cases[] = {
        {{"--mask-type", "3", "--mask-color2", "cyan"}, {"--track", "6=3", "--track", "8=5"}},
        {{"--mask-type=2", "--mask-color2=7"}, {"--track=6=2", "--track", "8=7"}},
        {{"--show-ranges", "--table", "3"}, {"--check", "2=1", "--check", "6=1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> a{"render", "in.y4m", "-"}, b = a;
        a.insert(a.end(), c.by_name.begin(), c.by_name.end());
        b.insert(b.end(), c.by_index.begin(), c.by_index.end());
        Outcome ra = run(a), rb = run(b);
        EXPECT_EQ(ra.exit_code, 0) << ra.err;
        EXPECT_TRUE(ra.out == rb.out) << c.by_name[0];
        EXPECT_FALSE(ra.out == in) << c.by_name[0];
    }
}

// The chB frame n + offset comes from a second reading of a file, or from
// frames held back when the input is a pipe; both give the same frames.
// Past the end there is no chB frame and the frame is shown as it is.
TEST_F(CliMedia, ChbFramesFromFileAndPipe) {
    frontend::Y4mFormat f = y4m_format(8, 6, frontend::Chroma::c444);
    std::string in = raw_stream(f, 5);
    write_file(path("in.y4m"), in);
    std::vector<std::string> opts{"--chb-only", "--chb-offset", "2"};
    std::vector<std::string> a{"render", "in.y4m", "-"}, b{"render", "-", "-"};
    a.insert(a.end(), opts.begin(), opts.end());
    b.insert(b.end(), opts.begin(), opts.end());
    Outcome from_file = run(a), from_pipe = run(b, in);
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    ASSERT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
    EXPECT_TRUE(from_file.out == from_pipe.out);
    std::vector<host::Frame> frames = y4m_frames(in), out = y4m_frames(from_file.out);
    ASSERT_EQ(out.size(), 5u);
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(out[n].same_image(frames[n + 2 < 5 ? n + 2 : n])) << n;
}

// A frame that is its own chB frame (offset 0) shows the mask on itself.
TEST_F(CliMedia, OwnFrameAsChbGivesTheFrameItself) {
    std::string in = raw_stream(y4m_format(8, 6, frontend::Chroma::c420), 3);
    write_file(path("in.y4m"), in);
    for (const char* type : {"0", "2"}) {
        Outcome plain = run({"render", "in.y4m", "-", "--mask-type", type});
        Outcome own = run({"render", "in.y4m", "-", "--mask-type", type, "--chb", "--chb-offset", "0"});
        ASSERT_EQ(plain.exit_code, 0) << plain.err;
        ASSERT_EQ(own.exit_code, 0) << own.err;
        EXPECT_TRUE(own.out == plain.out) << "mask type " << type;
    }
}

// On a terminal a render shows frames done, frames per second and time left;
// teach shows the same while it reads up to the last frame it clicks on.
TEST_F(CliMedia, ProgressOnATerminal) {
    write_file(path("in.y4m"), raw_stream(y4m_format(16, 8, frontend::Chroma::c420), 3));
    struct Case {
        std::vector<const char*> args;
        const char* written;
    } cases[] = {
        {{"render", "in.y4m", "out.y4m"}, "out.y4m"},
        {{"teach", "in.y4m", "--click", "1,1,2", "--save", "t.kari"}, "t.kari"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            std::vector<char*> argv{const_cast<char*>(PELSKARI_CLI)};
            for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            execv(PELSKARI_CLI, argv.data());
            _exit(127);
        }
        std::string shown;
        char buffer[256];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
        EXPECT_NE(shown.find("frame 1 of 3"), std::string::npos) << shown;
        EXPECT_NE(shown.find("frame 3 of 3"), std::string::npos) << shown;
        EXPECT_NE(shown.find("fps"), std::string::npos) << shown;
        EXPECT_NE(shown.find("left"), std::string::npos) << shown;
        EXPECT_TRUE(exists(path(c.written)));
    }
}

// OUT named through a symbolic link replaces the file the link names and
// keeps the link; a directory as OUT is refused before any frame.
TEST_F(CliMedia, OutputThroughALinkOrOntoADirectory) {
    std::string in = raw_stream(y4m_format(8, 4, frontend::Chroma::c444), 2);
    write_file(path("in.y4m"), in);
    write_file(path("old.y4m"), "old");
    ASSERT_EQ(symlink("old.y4m", path("link.y4m").c_str()), 0);
    Outcome r = run({"render", "in.y4m", "link.y4m", "--mask-type", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    char target[64] = {};
    ASSERT_GT(readlink(path("link.y4m").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "old.y4m");
    EXPECT_TRUE(read_file(path("old.y4m")) == in);

    ASSERT_EQ(mkdir(path("dir.y4m").c_str(), 0777), 0);
    r = run({"render", "in.y4m", "dir.y4m"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot create dir.y4m: it is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"dir.y4m", "in.y4m", "link.y4m", "old.y4m"}));
}

// PNG pictures one after another (ffmpeg's image2pipe) are read picture by
// picture, on standard input and from a file alike; bytes after a picture
// that start no other picture end them with a warning; a picture cut short
// or of another size is refused.
TEST_F(CliMedia, APngStreamIsReadPictureByPicture) {
    std::string stream;
    std::vector<frontend::RgbImage> pictures;
    for (unsigned k = 0; k < 3; ++k) {
        pictures.push_back(noise_picture(8, 4, 20 + k));
        write_png_file(path("p.png"), pictures.back());
        stream += read_file(path("p.png"));
    }
    write_file(path("stream.png"), stream);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {"on standard input", {"render", "-", "out%d.png"}, stream},
        {"from a file", {"render", "stream.png", "out%d.png"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.args, c.input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(frontend::read_png(path("out" + std::to_string(k + 1) + ".png")).rgb == pictures[k].rgb) << k;
        EXPECT_FALSE(exists(path("out4.png")));
        for (int k = 1; k <= 3; ++k) unlink(path("out" + std::to_string(k) + ".png").c_str());
    }
    // a file tells how many pictures it holds, so one picture as OUT is refused at once
    Outcome r = run({"render", "stream.png", "one.png"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("one.png is a single picture but the input has more than one frame"), std::string::npos)
        << r.err;

    write_png_file(path("small.png"), noise_picture(4, 4, 1));
    struct Bad {
        const char* what;
        std::string input;
        const char* message;
    } bad[] = {
        {"a picture cut short", stream + stream.substr(0, 40), "cannot read standard input, picture 4"},
        {"a picture of another size", stream + read_file(path("small.png")),
         "standard input, picture 4 is 4x4, unlike the first picture's 8x4"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        Outcome r = run({"render", "-", "out%d.png"}, b.input);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(path("out1.png")));
    }
    write_file(path("padded.png"), stream + std::string(100, '\0'));
    for (const char* in : {"-", "padded.png"}) {
        SCOPED_TRACE(in);
        Outcome r = run({"render", in, "out%d.png"}, stream + std::string(100, '\0'));
        EXPECT_EQ(r.exit_code, 0);
        std::string name = std::string(in) == "-" ? "standard input" : in;
        EXPECT_NE(r.err.find("warning: " + name + ": the bytes after picture 3 are no PNG picture; they were left unread"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(exists(path("out3.png")) && !exists(path("out4.png")));
    }
}

// A numbered sequence with a gap is refused, naming where it stops and what
// comes after, rather than rendered up to the gap.
TEST_F(CliMedia, AGapInASequenceIsTold) {
    for (int k : {1, 2, 3, 5}) write_png_file(path("f" + std::to_string(k) + ".png"), noise_picture(8, 4, k));
    write_png_file(path("g001.png"), noise_picture(8, 4, 1));
    write_png_file(path("g003.png"), noise_picture(8, 4, 3));
    write_file(path("g3.png"), "");  // no picture of g%03d.png: another numbering
    write_png_file(path("h0.png"), noise_picture(8, 4, 0));
    write_png_file(path("h1.png"), noise_picture(8, 4, 1));
    write_file(path("h1x.png"), "");  // not a number
    struct Case {
        const char* pattern;
        int exit_code;
        const char* message;
    } cases[] = {
        {"f%d.png", 1, "cannot read f%d.png: the pictures stop at f3.png, but f5.png comes after a gap"},
        {"g%03d.png", 1, "the pictures stop at g001.png, but g003.png comes after a gap"},
        {"h%d.png", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Outcome r = run({"render", c.pattern, "-"});
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(y4m_frames(r.out).size(), 2u);
        }
    }
}

// The header fields taken over from the input never contradict the output:
// an XYSCSS tag that names another chroma is dropped, one that agrees stays,
// and a field with a control byte is never written.
TEST_F(CliMedia, TheOutputHeaderSaysOnlyWhatHolds) {
    struct Case {
        const char* what;
        std::string header;               // of the input, up to the chroma
        std::vector<std::string> options;
        std::string written;              // the output's header line
    } cases[] = {
        {"chroma kept", "C420jpeg XYSCSS=420JPEG", {}, "YUV4MPEG2 W8 H4 F25:1 C420jpeg XYSCSS=420JPEG\n"},
        {"to 4:4:4", "C420jpeg XYSCSS=420JPEG", {"--chroma", "444"}, "YUV4MPEG2 W8 H4 F25:1 C444\n"},
        {"to mono", "C444 XYSCSS=444", {"--chroma", "mono"}, "YUV4MPEG2 W8 H4 F25:1 Cmono XCOLORRANGE=FULL\n"},
        {"with alpha", "C444 XYSCSS=444", {"--alpha"}, "YUV4MPEG2 W8 H4 F25:1 C444alpha XYSCSS=444\n"},
        {"a tag the input contradicts", "C422 XYSCSS=420MPEG2", {}, "YUV4MPEG2 W8 H4 F25:1 C422\n"},
        {"another siting", "C420paldv XYSCSS=420JPEG", {}, "YUV4MPEG2 W8 H4 F25:1 C420paldv\n"},
        {"control bytes", std::string("C444 X\x1b[2J X\tTAB XOK"), {}, "YUV4MPEG2 W8 H4 F25:1 C444 XOK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frontend::Y4mFormat format = frontend::parse_y4m_header("YUV4MPEG2 W8 H4 F25:1 " + c.header, "test");
        std::string in = format.header_line();
        for (int k = 0; k < 2; ++k) in += "FRAME\n" + noise(format.frame_bytes(), k);
        std::vector<std::string> args = {"render", "-", "-"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome r = run(args, in);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.written);
    }
}
