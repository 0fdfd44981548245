// The clips the command-line tests of video files share: an H.264 clip with
// B-frames and audio made by the ffmpeg program, its decode to PNG pictures
// (what the PNG path reads), and a table taught on those pictures; with the
// ffmpeg program's and ffprobe's views of what pelskari wrote.
#ifndef PELSKARI_TESTS_TEST_CLI_AV_H
#define PELSKARI_TESTS_TEST_CLI_AV_H

#include <string>
#include <vector>

#include "tests/ffmpeg_program.h"
#include "tests/test_cli_run.h"

namespace cli_test {

// The reader's conversion in the words of the ffmpeg program: the clips
// below are untagged and of standard definition, so BT.601, limited range.
// 8-bit YUV goes to 4:4:4 first; deeper pictures, and RGB ones, straight
// to RGB.
inline const char* const kToRgb =
    "scale=in_range=tv:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int+bitexact,format=yuv444p,"
    "scale=in_color_matrix=bt601:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int+bitexact";
inline const char* const kStraightToRgb =
    "scale=in_color_matrix=bt601:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int+bitexact";
// A moving test picture, 160x90, 24 frames at 25 fps.
inline const char* const kPattern = "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.96";
inline const char* const kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.96";

class CliAv : public CliTest {
protected:
    void SetUp() override {
        if (!ffmpeg_program::available()) GTEST_SKIP() << "the ffmpeg program is not installed";
        CliTest::SetUp();
        // H.264 with B-frames and a GOP longer than the steps between clicks, with audio.
        make("clip.mp4", std::string(kPattern) + " " + kTone + " -c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p -c:a aac -shortest");
        // What the PNG path reads: the ffmpeg program's own decode to RGB.
        make("f%03d.png", "-i clip.mp4 -vf " + std::string(kToRgb) + " -fps_mode passthrough -pix_fmt rgb24");
        Outcome taught = run({"teach", "f%03d.png", "--click", "40,30,5", "--click", "120,70,9", "--save", "t.kari"});
        ASSERT_EQ(taught.exit_code, 0) << taught.err;
    }

    // The ffmpeg program run in the test's folder with args, writing name.
    void make(const std::string& name, const std::string& args) {
        int status = -1;
        std::string said = ffmpeg_program::output_of("cd " + dir + " && ffmpeg -hide_banner -v error -nostdin -y " + args + " " +
                                                         name + " 2>&1",
                                                     &status);
        ASSERT_EQ(status, 0) << said;
    }

    // Every frame of a file as raw samples of pix_fmt, decoded by the ffmpeg
    // program (input_options before -i, filters after it).
    std::string decode(const std::string& name, const std::string& pix_fmt, const std::string& input_options = "",
                       const std::string& filters = "") {
        return ffmpeg_program::output_of("cd " + dir + " && ffmpeg -hide_banner -v error -nostdin " + input_options + " -i '" +
                                         name + "' " + (filters.empty() ? "" : "-vf " + filters + " ") +
                                         "-fps_mode passthrough -pix_fmt " + pix_fmt + " -f rawvideo -");
    }
    std::string rgba(const std::string& name) { return decode(name, "rgba"); }

    std::string ffprobe(const std::string& name, const std::string& what) {
        return ffmpeg_program::output_of("cd " + dir + " && ffprobe -v error " + what + " -of csv=p=0 '" + name + "'");
    }

    // The checksums of the audio packets' data, without their timestamps
    // (the containers' time bases differ) and side data (an MP4's priming
    // samples, which Matroska tells otherwise).
    std::vector<std::string> audio_md5(const std::string& name) {
        std::string lines = ffmpeg_program::output_of("cd " + dir + " && ffmpeg -hide_banner -v error -nostdin -i '" + name +
                                                      "' -map 0:a -c copy -f framemd5 -");
        std::vector<std::string> sums;
        size_t at = 0;
        for (size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = lines.substr(at, end - at);
            if (line.empty() || line[0] == '#') continue;
            // stream, dts, pts, duration, size, checksum[, side data]
            size_t field = 0;
            for (int k = 0; k < 5 && field != std::string::npos; ++k) field = line.find(',', field + 1);
            if (field == std::string::npos) continue;
            size_t start = line.find_first_not_of(' ', field + 1);
            sums.push_back(line.substr(start, line.find(',', start) - start));
        }
        return sums;
    }
};

}  // namespace cli_test

#endif
