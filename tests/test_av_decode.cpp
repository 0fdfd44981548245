// Reading real media through FFmpeg's libraries: the RGB of every frame is
// what the ffmpeg program decodes from the same file with the same scaler
// flags, frames are counted exactly, any frame reached by seeking is the frame
// read in order, and a damaged file fails naming the file and the frame.
// Clips are made by the ffmpeg program once into av_test_clips/ of the
// build folder.
#include <gtest/gtest.h>

#include "tests/ffmpeg_program.h"
#include "host/yc_convert.h"

#ifdef PELSKARI_AV_BUILT

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/av/video_reader.h"
#include "frontend/av/rgb_yuv.h"
#include "frontend/av/yuv_rgb.h"

namespace {

namespace fs = std::filesystem;

const char* kClipFolder = "av_test_clips";
// The scaler flags of the reader, in the words of the ffmpeg program.
const char* kFfmpegScaleFlags = "bicubic+accurate_rnd+full_chroma_int+bitexact";

// A clip made from ffmpeg's arguments (the output's name last), once; several
// test processes may ask at the same time, so each writes its own file and
// renames it into place.
std::string clip(const std::string& name, const std::string& args) {
    fs::create_directories(kClipFolder);
    std::string path = std::string(kClipFolder) + "/" + name;
    if (fs::exists(path)) return path;
    std::string extension = fs::path(name).extension().string();
    std::string partial = path + ".part" + std::to_string(getpid()) + extension;
    int status = -1;
    ffmpeg_program::output_of("ffmpeg -hide_banner -v error -nostdin -y " + args + " " + partial + " 2>&1", &status);
    if (status != 0 || !fs::exists(partial)) return "";
    fs::rename(partial, path);
    return path;
}

const char* kPattern = "-f lavfi -i testsrc2=size=160x90:rate=30";

std::string h264_long_gop() { return clip("h264_bframes.mp4", std::string(kPattern) + " -frames:v 60 -c:v libx264 -bf 3 -g 50"); }
std::string h264_open_gop() {
    return clip("h264_open_gop.mkv",
                std::string(kPattern) + " -frames:v 60 -c:v libx264 -bf 3 -x264-params open_gop=1:keyint=15:min-keyint=15:scenecut=0");
}
std::string hevc_10bit() {
    return clip("hevc_10bit.mp4", std::string(kPattern) +
                                      " -frames:v 40 -c:v libx265 -x265-params log-level=error:bframes=4:keyint=16 -pix_fmt yuv420p10le");
}
std::string vp9_alpha() {
    return clip("vp9_alpha.webm", std::string(kPattern) +
                                      " -vf format=yuva420p,geq=lum='lum(X\\,Y)':cb='cb(X\\,Y)':cr='cr(X\\,Y)':a='X*255/W'"
                                      " -frames:v 30 -c:v libvpx-vp9 -g 10");
}
std::string prores_alpha() {
    return clip("prores_4444.mov", "-f lavfi -i testsrc2=size=64x48:rate=25"
                                   " -vf format=yuva444p10le,geq=lum='lum(X\\,Y)':cb='cb(X\\,Y)':cr='cr(X\\,Y)':a='Y*1023/H'"
                                   " -frames:v 8 -c:v prores_ks -profile:v 4444");
}
std::string h264_faststart() {
    return clip("h264_faststart.mp4", std::string(kPattern) + " -frames:v 60 -c:v libx264 -bf 3 -g 50 -movflags +faststart");
}

// The bytes of a file, or the first `count` of them.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string cut_copy(const std::string& path, const std::string& name, double share) {
    std::string bytes = file_bytes(path), out = std::string(kClipFolder) + "/" + name;
    std::ofstream(out, std::ios::binary) << bytes.substr(0, (size_t)(bytes.size() * share));
    return out;
}

std::string picture_bytes(const av::Picture& p) {
    return p.deep ? std::string((const char*)p.rgb16.data(), p.rgb16.size() * 2)
                  : std::string((const char*)p.rgb8.data(), p.rgb8.size());
}

// Every frame read in order, as RGB bytes; stops at the first failure.
std::vector<std::string> read_all(av::VideoReader& reader) {
    std::vector<std::string> frames;
    host::Frame f;
    while (reader.read_next(f)) frames.push_back(picture_bytes(reader.picture()));
    return frames;
}

// The ffmpeg program's own decode of every frame, with the matrix and range
// given and the reader's scaler flags, frames as they come (no rate change,
// no rotation).
// 8-bit YUV (via_444) goes to 4:4:4 in its own range first, as the reader
// takes it; RGB and deeper pictures go straight to RGB.
std::string ffmpeg_decode(const std::string& path, const std::string& pix_fmt, const std::string& matrix,
                          bool full_range, bool via_444, const std::string& input_options = "") {
    std::string range = full_range ? "pc" : "tv";
    std::string to_444 = via_444 ? std::string("scale=in_range=") + range + ":out_range=" + range + ":flags=" +
                                       kFfmpegScaleFlags + ",format=yuv444p,"
                                 : std::string();
    return ffmpeg_program::output_of("ffmpeg -hide_banner -v error -nostdin -noautorotate " + input_options + " -i " + path +
               " -vf " + to_444 + "scale=in_color_matrix=" + matrix + ":in_range=" + range + ":flags=" +
               kFfmpegScaleFlags + " -fps_mode passthrough -pix_fmt " + pix_fmt + " -f rawvideo -");
}

std::string joined(const std::vector<std::string>& frames) {
    std::string all;
    for (const std::string& f : frames) all += f;
    return all;
}

class AvDecode : public testing::Test {
protected:
    void SetUp() override {
        if (!ffmpeg_program::available()) GTEST_SKIP() << "needs the ffmpeg program (tools/install-deps.sh test)";
        av::show_library_messages(false);
    }
};

struct ClipCase {
    const char* name;
    std::string (*make)();
    int frames;
    const char* pix_fmt;   // of the ffmpeg program's decode: rgb24, or rgb48le for deep sources
    const char* matrix;    // what the reader must take, in the scale filter's words
    bool full_range;
    bool has_alpha;
    const char* input_options;  // for the ffmpeg program's decode
};

std::string ffv1_rgb() { return clip("ffv1_rgb.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 10 -c:v ffv1 -pix_fmt bgr0"); }
std::string ffv1_422_10() {
    return clip("ffv1_422p10.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 10 -c:v ffv1 -pix_fmt yuv422p10le");
}
std::string vfr_mp4() {
    return clip("vfr.mp4", std::string(kPattern) +
                               " -frames:v 30 -vf setpts='if(lt(N\\,10)\\,N\\,if(lt(N\\,20)\\,10+2*(N-10)\\,30+3*(N-20)))/30/TB'"
                               " -fps_mode vfr -c:v libx264 -bf 2");
}
std::string bt709_full() {
    return clip("bt709_full.mp4", std::string(kPattern) +
                                      " -frames:v 6 -c:v libx264 -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range pc");
}
std::string untagged_hd() {
    return clip("untagged_hd.mkv", "-f lavfi -i testsrc2=size=96x720:rate=25 -frames:v 3 -c:v libx264");
}
std::string bt2020_10bit() {
    return clip("bt2020.mkv", "-f lavfi -i testsrc2=size=96x54:rate=25 -frames:v 5 -c:v libx265 -x265-params log-level=error"
                              " -pix_fmt yuv422p10le -colorspace bt2020nc -color_primaries bt2020 -color_trc smpte2084");
}
std::string av1_clip() { return clip("av1.mkv", std::string(kPattern) + " -frames:v 20 -c:v libaom-av1 -cpu-used 8 -g 8"); }
std::string dnxhr_mxf() {
    return clip("dnxhr.mxf", "-f lavfi -i testsrc2=size=256x144:rate=25 -frames:v 3 -c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p");
}

TEST_F(AvDecode, RgbIsTheFfmpegProgramsDecodeAndEveryFrameCounts) {
    const ClipCase cases[] = {
        {"H.264 with B-frames, long GOP", h264_long_gop, 60, "rgb24", "bt601", false, false, ""},
        {"HEVC 10-bit", hevc_10bit, 40, "rgb48le", "bt601", false, false, ""},
        {"VP9 with alpha in WebM", vp9_alpha, 30, "rgb24", "bt601", false, true, "-c:v libvpx-vp9"},
        {"ProRes 4444 with alpha", prores_alpha, 8, "rgb48le", "bt601", false, true, ""},
        {"FFV1 RGB in AVI", ffv1_rgb, 10, "rgb24", "bt601", false, false, ""},
        {"FFV1 4:2:2 10-bit", ffv1_422_10, 10, "rgb48le", "bt601", false, false, ""},
        {"variable frame rate MP4", vfr_mp4, 30, "rgb24", "bt601", false, false, ""},
        {"BT.709 full range, tagged", bt709_full, 6, "rgb24", "bt709", true, false, ""},
        {"untagged HD: BT.709 by its size", untagged_hd, 3, "rgb24", "bt709", false, false, ""},
        {"BT.2020 HEVC 4:2:2 10-bit", bt2020_10bit, 5, "rgb48le", "bt2020", false, false, ""},
        {"AV1", av1_clip, 20, "rgb24", "bt601", false, false, ""},
        {"DNxHR HQ in MXF", dnxhr_mxf, 3, "rgb24", "bt709", false, false, ""},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.make();
        ASSERT_FALSE(path.empty()) << "the ffmpeg program could not make the clip";
        av::VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        EXPECT_EQ(reader.info().frame_count, c.frames);
        EXPECT_EQ(reader.info().colour.matrix_name(), std::string(c.matrix)) << reader.info().colour.describe();
        if (!reader.info().colour.rgb) {
            EXPECT_EQ(reader.info().colour.full_range, c.full_range);
        }
        EXPECT_EQ(reader.info().has_alpha, c.has_alpha);
        EXPECT_EQ(reader.info().bit_depth > 8, std::string(c.pix_fmt) == "rgb48le");
        std::vector<std::string> frames = read_all(reader);
        EXPECT_EQ(reader.error(), "");
        EXPECT_EQ((int)frames.size(), c.frames);
        bool via_444 = std::string(c.pix_fmt) == "rgb24" && !reader.info().colour.rgb;
        std::string want = ffmpeg_decode(path, c.pix_fmt, c.matrix, c.full_range, via_444, c.input_options);
        ASSERT_EQ(want.size(), joined(frames).size());
        EXPECT_TRUE(want == joined(frames)) << "the RGB differs from the ffmpeg program's";
    }
}

// The YC the filter gets is the host's conversion of that RGB, as for PNG.
TEST_F(AvDecode, TheFilterGetsTheHostsConversionOfTheRgb) {
    for (std::string (*make)() : {h264_long_gop, hevc_10bit}) {
        std::string path = make();
        av::VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        host::Frame f;
        ASSERT_TRUE(reader.read_at(7, f)) << reader.error();
        const av::Picture& p = reader.picture();
        ASSERT_EQ(f.w, p.w);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                size_t i = ((size_t)p.w * y + x) * 3;
                PIXEL_YC want = p.deep ? host::rgb48_to_yc({p.rgb16[i], p.rgb16[i + 1], p.rgb16[i + 2]})
                                       : host::rgb_to_yc(PIXEL{p.rgb8[i + 2], p.rgb8[i + 1], p.rgb8[i]});
                const PIXEL_YC& got = f.at(x, y);
                ASSERT_TRUE(got.y == want.y && got.cb == want.cb && got.cr == want.cr) << path << " at " << x << "," << y;
            }
    }
}

// The alpha plane as the stream holds it: ffmpeg's own plane extraction.
TEST_F(AvDecode, AlphaIsTheStreamsPlane) {
    struct {
        std::string (*make)();
        const char* gray;
        int bits;
        const char* input_options;
    } cases[] = {{vp9_alpha, "gray", 8, "-c:v libvpx-vp9"}, {prores_alpha, "gray12le", 12, ""}};
    for (const auto& c : cases) {
        std::string path = c.make();
        SCOPED_TRACE(path);
        av::VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        EXPECT_EQ(reader.info().alpha_bits, c.bits);
        std::string got;
        host::Frame f;
        while (reader.read_next(f))
            for (uint16_t a : reader.picture().alpha) {
                if (c.bits == 8) got += (char)a;
                else got += std::string{(char)(a & 0xff), (char)(a >> 8)};
            }
        ASSERT_EQ(reader.error(), "");
        std::string want = ffmpeg_program::output_of(std::string("ffmpeg -hide_banner -v error -nostdin ") + c.input_options + " -i " + path +
                               " -vf extractplanes=a -fps_mode passthrough -pix_fmt " + c.gray + " -f rawvideo -");
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(want == got) << "the alpha differs from the stream's";
    }
}

// Opened with frame 0 left to the first read (as a render opens a clip),
// the reader tells the picture as the stream's parameters do, then as the
// frame does, and reads the frames a whole open reads. H.264's parameters
// tell its first frame; VP9's do not tell the alpha, which only libvpx
// decodes.
TEST_F(AvDecode, AFirstFrameLeftForLaterReadsAsAWholeOpen) {
    struct {
        std::string (*make)();
        bool as_told;
    } cases[] = {{h264_long_gop, true}, {vp9_alpha, false}};
    for (const auto& c : cases) {
        std::string path = c.make();
        SCOPED_TRACE(path);
        av::VideoReader whole, later;
        ASSERT_TRUE(whole.open(path)) << whole.error();
        ASSERT_TRUE(later.open_first_frame_later(path)) << later.error();
        EXPECT_EQ(later.info().width, whole.info().width);
        EXPECT_EQ(later.info().height, whole.info().height);
        EXPECT_EQ(later.info().has_alpha, c.as_told && whole.info().has_alpha);
        ASSERT_TRUE(later.decode_first_frame()) << later.error();
        EXPECT_EQ(later.first_frame_as_told(), c.as_told);
        EXPECT_EQ(later.info().pixel_format, whole.info().pixel_format);
        EXPECT_EQ(later.info().alpha_bits, whole.info().alpha_bits);
        EXPECT_EQ(later.info().frame_count, whole.info().frame_count);
        EXPECT_EQ(later.info().colour.describe(), whole.info().colour.describe());
        host::Frame a, b;
        for (int n = 0; n < 12; ++n) {
            ASSERT_TRUE(whole.read_next(a)) << whole.error();
            ASSERT_TRUE(later.read_next(b)) << later.error();
            EXPECT_TRUE(whole.picture().rgb8 == later.picture().rgb8) << "frame " << n;
            EXPECT_TRUE(whole.picture().alpha == later.picture().alpha) << "frame " << n;
        }
    }
}

// Seeking in shuffled order, and reading on after each seek, gives the frames
// read in order: across B-frames, long and open GOPs (x265 makes open GOPs by
// default) and VP9's hidden reference frames.
TEST_F(AvDecode, EveryFrameReachedBySeekingIsTheFrameReadInOrder) {
    for (std::string (*make)() : {h264_long_gop, h264_open_gop, hevc_10bit, vp9_alpha}) {
        std::string path = make();
        SCOPED_TRACE(path);
        av::VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        std::vector<std::string> in_order = read_all(reader);
        ASSERT_EQ((int)in_order.size(), reader.info().frame_count) << reader.error();
        std::vector<int> order(in_order.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
        std::shuffle(order.begin(), order.end(), std::mt19937(24));
        // and the edges: the last frame, the first, the same one twice
        order.insert(order.end(), {(int)in_order.size() - 1, 0, 0, 5, 4});
        host::Frame f;
        for (int n : order) {
            ASSERT_TRUE(reader.read_at(n, f)) << reader.error();
            ASSERT_TRUE(picture_bytes(reader.picture()) == in_order[n]) << "frame " << n << " by seeking";
            EXPECT_EQ(reader.picture().index, n);
            if (n + 1 < (int)in_order.size()) {
                ASSERT_TRUE(reader.read_next(f)) << reader.error();
                ASSERT_TRUE(picture_bytes(reader.picture()) == in_order[n + 1]) << "frame " << n + 1 << " after the seek";
            }
        }
    }
}

TEST_F(AvDecode, TellsTimingAspectAndRotation) {
    // variable rate: each frame's own time, in presentation order
    std::string vfr = vfr_mp4();
    av::VideoReader reader;
    ASSERT_TRUE(reader.open(vfr)) << reader.error();
    EXPECT_TRUE(reader.info().variable_rate);
    std::istringstream probed(ffmpeg_program::output_of("ffprobe -v error -select_streams v -show_entries frame=pts -of csv=p=0 " + vfr));
    std::vector<int64_t> want;
    for (std::string line; std::getline(probed, line);)
        if (!line.empty()) want.push_back(std::stoll(line));
    ASSERT_EQ((int)want.size(), reader.info().frame_count);
    for (int n = 0; n < (int)want.size(); ++n) EXPECT_EQ(reader.frame_pts(n), want[n]) << "frame " << n;
    EXPECT_NEAR(reader.frame_seconds(20), 30.0 / 30, 1e-3);

    av::VideoReader even;
    ASSERT_TRUE(even.open(h264_long_gop())) << even.error();
    EXPECT_FALSE(even.info().variable_rate);
    EXPECT_EQ(even.info().frame_rate.num, 30);
    EXPECT_EQ(even.info().frame_rate.den, 1);

    std::string wide = clip("anamorphic.mkv", std::string(kPattern) + " -frames:v 2 -vf setsar=4/3 -c:v libx264");
    av::VideoReader anamorphic;
    ASSERT_TRUE(anamorphic.open(wide)) << anamorphic.error();
    EXPECT_EQ(anamorphic.info().sample_aspect.num, 4);
    EXPECT_EQ(anamorphic.info().sample_aspect.den, 3);

    // The stored picture turned by the rotation told is what the ffmpeg
    // program shows (it turns it by the same display matrix). It turns the
    // YUV picture before converting it, so the chroma is interpolated after
    // the turn and the samples differ slightly; the other way round they
    // would differ wholly.
    std::string turned = clip("rotated.mp4", "-i " + h264_long_gop() + " -c copy -metadata:s:v:0 rotate=90");
    av::VideoReader rotated;
    ASSERT_TRUE(rotated.open(turned)) << rotated.error();
    ASSERT_EQ(rotated.info().rotation, 270);  // a quarter turn counterclockwise
    host::Frame f;
    ASSERT_TRUE(rotated.read_next(f));
    const av::Picture& p = rotated.picture();
    std::string shown = ffmpeg_program::output_of("ffmpeg -hide_banner -v error -nostdin -i " + turned + " -frames:v 1 -vf scale=flags=" +
                            kFfmpegScaleFlags + " -pix_fmt rgb24 -f rawvideo -");
    ASSERT_EQ(shown.size(), p.rgb8.size());
    // shown (x, y) of the h-wide, w-high picture is stored (w - 1 - y, x) when
    // turned 270 degrees clockwise, stored (y, h - 1 - x) when turned 90
    double off_270 = 0, off_90 = 0;
    for (int y = 0; y < p.w; ++y)
        for (int x = 0; x < p.h; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = (unsigned char)shown[((size_t)p.h * y + x) * 3 + c];
                off_270 += std::abs(s - p.rgb8[((size_t)p.w * x + (p.w - 1 - y)) * 3 + c]);
                off_90 += std::abs(s - p.rgb8[((size_t)p.w * (p.h - 1 - x) + y) * 3 + c]);
            }
    off_270 /= (double)shown.size();
    off_90 /= (double)shown.size();
    EXPECT_LT(off_270, 4.0);
    EXPECT_GT(off_90, 20.0);
}

// One line naming the file and, where a frame is concerned, the frame.
TEST_F(AvDecode, FailuresNameTheFileAndTheFrame) {
    std::string audio = clip("audio_only.m4a", "-f lavfi -i sine=duration=0.5 -c:a aac");
    std::string text = std::string(kClipFolder) + "/notes.mp4";
    std::ofstream(text) << "not a video at all\n";
    std::string moov_lost = cut_copy(h264_long_gop(), "cut_before_index.mp4", 0.6);
    struct {
        std::string path;
        const char* says;
    } refused[] = {{audio, "no video stream"},
                   {text, "not a video file"},
                   {moov_lost, "not a video file"},
                   {std::string(kClipFolder) + "/missing.mp4", "cannot open"},
                   {"concat:" + h264_long_gop() + "|" + h264_long_gop(), "cannot open"}};
    for (const auto& c : refused) {
        av::VideoReader reader;
        EXPECT_FALSE(reader.open(c.path));
        EXPECT_EQ(reader.error().rfind(c.path + ": ", 0), 0u) << reader.error();
        EXPECT_NE(reader.error().find(c.says), std::string::npos) << reader.error();
        EXPECT_EQ(reader.error().find('\n'), std::string::npos);
    }

    // cut within its frames: the frames before the cut are the whole file's,
    // then reading fails at a frame, in order and by seeking alike
    av::VideoReader whole;
    ASSERT_TRUE(whole.open(h264_faststart())) << whole.error();
    std::vector<std::string> all = read_all(whole);
    std::string cut = cut_copy(h264_faststart(), "cut_within_frames.mp4", 0.66);
    av::VideoReader reader;
    ASSERT_TRUE(reader.open(cut)) << reader.error();
    EXPECT_EQ(reader.info().frame_count, 60) << "the container lists them all";
    EXPECT_NE(reader.info().damage, "");
    std::vector<std::string> kept = read_all(reader);
    ASSERT_GT(kept.size(), 10u);
    ASSERT_LT(kept.size(), 60u);
    for (size_t n = 0; n < kept.size(); ++n) EXPECT_TRUE(kept[n] == all[n]) << "frame " << n;
    std::string at = cut + ": frame " + std::to_string(kept.size()) + ": ";
    EXPECT_EQ(reader.error().rfind(at, 0), 0u) << reader.error();
    host::Frame f;
    EXPECT_FALSE(reader.read_at(59, f));
    EXPECT_EQ(reader.error().rfind(cut + ": frame 59: ", 0), 0u) << reader.error();
    EXPECT_TRUE(reader.read_at(3, f)) << "frames before the damage still read after it";
    EXPECT_FALSE(reader.read_at(60, f));
    EXPECT_NE(reader.error().find("no frame 60"), std::string::npos) << reader.error();

    // a packet the decoder refuses: that frame is named, the ones before come
    std::istringstream packets(ffmpeg_program::output_of("ffprobe -v error -select_streams v -show_entries packet=pts,pos -of csv=p=0 " +
                                   h264_long_gop()));
    std::vector<std::pair<long, long>> pts_pos;
    for (std::string line; std::getline(packets, line);)
        if (!line.empty()) pts_pos.push_back({std::stol(line.substr(0, line.find(','))), std::stol(line.substr(line.find(',') + 1))});
    ASSERT_GT(pts_pos.size(), 20u);
    std::string bytes = file_bytes(h264_long_gop());
    bytes.replace((size_t)pts_pos[20].second, 4, "\x7f\xff\xff\xff", 4);  // its first NAL unit's length
    std::string broken = std::string(kClipFolder) + "/broken_packet.mp4";
    std::ofstream(broken, std::ios::binary) << bytes;
    int broken_frame = (int)(pts_pos[20].first / 512);  // 15360 / 30 per frame
    // Every frame sent before it comes, B-frames held for reordering too:
    // the first that fails is the first of a packet from the damaged one on.
    long first_failing = pts_pos[20].first;
    for (size_t i = 20; i < pts_pos.size(); ++i) first_failing = std::min(first_failing, pts_pos[i].first);
    int failing_frame = (int)(first_failing / 512);
    ASSERT_GT(pts_pos[20].first, first_failing) << "the damaged packet must hold back frames before it";
    av::VideoReader damaged;
    ASSERT_TRUE(damaged.open(broken)) << damaged.error();
    std::vector<std::string> before = read_all(damaged);
    EXPECT_EQ(damaged.error().rfind(broken + ": frame " + std::to_string(failing_frame) + ": cannot be decoded", 0), 0u)
        << damaged.error();
    ASSERT_LE(failing_frame, broken_frame);
    EXPECT_EQ(before.size(), (size_t)failing_frame);
    for (size_t n = 0; n < before.size(); ++n) EXPECT_TRUE(before[n] == all[n]) << "frame " << n;
    // reached by seeking, each intact frame comes and the failing one fails alike
    host::Frame intact;
    av::VideoReader seeking;
    ASSERT_TRUE(seeking.open(broken)) << seeking.error();
    for (int n : {failing_frame - 1, failing_frame + 2, failing_frame}) {
        SCOPED_TRACE(n);
        bool ok = seeking.read_at(n, intact);
        EXPECT_EQ(ok, n < failing_frame) << seeking.error();
        if (!ok) {
            EXPECT_EQ(seeking.error().rfind(broken + ": frame " + std::to_string(failing_frame) + ": ", 0), 0u)
                << seeking.error();
        }
    }
}

// `from` into `to` (both with their buffers) by libswscale with the
// reader's and writer's flags, the matrix and ranges given.
bool scaled_by_libswscale(const AVFrame* from, AVFrame* to, int matrix, int from_full, int to_full) {
    av::ScalerPtr scaler(sws_alloc_context());
    SwsContext* s = scaler.get();
    if (!s) return false;
    av_opt_set_int(s, "srcw", from->width, 0);
    av_opt_set_int(s, "srch", from->height, 0);
    av_opt_set_int(s, "src_format", from->format, 0);
    av_opt_set_int(s, "dstw", to->width, 0);
    av_opt_set_int(s, "dsth", to->height, 0);
    av_opt_set_int(s, "dst_format", to->format, 0);
    av_opt_set_int(s, "sws_flags", av::kScaleFlags, 0);
    av_opt_set_int(s, "src_range", from_full, 0);
    av_opt_set_int(s, "dst_range", to_full, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) return false;
    const int* coefficients = sws_getCoefficients(matrix);
    sws_setColorspaceDetails(s, coefficients, from_full, coefficients, to_full, 0, 1 << 16, 1 << 16);
    return sws_scale_frame(s, to, from) >= 0;
}

// Our 4:4:4 to RGB step against libswscale's own, for every 8-bit YUV
// triple, each matrix and both ranges: the same bytes, or the reader's
// pictures would differ from the scaler's.
TEST(AvOwnConversion, YuvToRgbIsTheScalersForEveryTriple) {
    const int kSide = 4096;  // 4096 x 4096: every (y, u, v) once
    av::FramePtr yuv(av_frame_alloc()), rgb(av_frame_alloc());
    ASSERT_TRUE(yuv && rgb);
    yuv->format = AV_PIX_FMT_YUV444P;
    rgb->format = AV_PIX_FMT_RGB24;
    yuv->width = rgb->width = yuv->height = rgb->height = kSide;
    ASSERT_GE(av_frame_get_buffer(yuv.get(), 0), 0);
    ASSERT_GE(av_frame_get_buffer(rgb.get(), 0), 0);
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x) {
            int c = row * kSide + x;
            yuv->data[0][(ptrdiff_t)yuv->linesize[0] * row + x] = (uint8_t)(c >> 16);
            yuv->data[1][(ptrdiff_t)yuv->linesize[1] * row + x] = (uint8_t)(c >> 8);
            yuv->data[2][(ptrdiff_t)yuv->linesize[2] * row + x] = (uint8_t)c;
        }
    std::vector<uint8_t> ours((size_t)kSide * 3);
    for (int matrix : {SWS_CS_ITU601, SWS_CS_ITU709, SWS_CS_BT2020})
        for (int full : {0, 1}) {
            SCOPED_TRACE("matrix " + std::to_string(matrix) + (full ? ", full range" : ", limited range"));
            ASSERT_TRUE(scaled_by_libswscale(yuv.get(), rgb.get(), matrix, full, 1));
            av::YuvToRgbWeights k = av::yuv_to_rgb_weights(matrix, full != 0);
            for (int row = 0; row < kSide; ++row) {
                int n = kSide - row % 8;  // rows with every length of tail after the groups of eight
                av::yuv444_to_rgb24_row(ours.data(), yuv->data[0] + (ptrdiff_t)yuv->linesize[0] * row,
                                        yuv->data[1] + (ptrdiff_t)yuv->linesize[1] * row,
                                        yuv->data[2] + (ptrdiff_t)yuv->linesize[2] * row, n, k);
                const uint8_t* theirs = rgb->data[0] + (ptrdiff_t)rgb->linesize[0] * row;
                if (memcmp(ours.data(), theirs, 3 * (size_t)n) != 0) {
                    size_t i = 0;
                    while (ours[i] == theirs[i]) ++i;
                    int c = row * kSide + (int)(i / 3);
                    FAIL() << "y " << (c >> 16) << " u " << ((c >> 8) & 255) << " v " << (c & 255) << ": channel " << i % 3
                           << " is " << (int)ours[i] << ", the scaler's " << (int)theirs[i];
                }
            }
        }
}

// And back: every 8-bit colour to limited-range 10-bit 4:4:4 by our sums
// against libswscale's, for each matrix we take over from it.
TEST(AvOwnConversion, RgbToYuvIsTheScalersForEveryColour) {
    const int kSide = 4096;
    av::FramePtr bgr(av_frame_alloc()), yuv(av_frame_alloc());
    ASSERT_TRUE(bgr && yuv);
    bgr->format = AV_PIX_FMT_BGR24;
    yuv->format = AV_PIX_FMT_YUV444P10LE;
    bgr->width = yuv->width = bgr->height = yuv->height = kSide;
    ASSERT_GE(av_frame_get_buffer(bgr.get(), 0), 0);
    ASSERT_GE(av_frame_get_buffer(yuv.get(), 0), 0);
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x) {
            int c = row * kSide + x;
            uint8_t* p = bgr->data[0] + (ptrdiff_t)bgr->linesize[0] * row + 3 * x;
            p[0] = (uint8_t)c, p[1] = (uint8_t)(c >> 8), p[2] = (uint8_t)(c >> 16);
        }
    std::vector<uint16_t> ours(3 * (size_t)kSide);
    for (int matrix : {SWS_CS_ITU601, SWS_CS_ITU709, SWS_CS_BT2020}) {
        SCOPED_TRACE("matrix " + std::to_string(matrix));
        ASSERT_TRUE(scaled_by_libswscale(bgr.get(), yuv.get(), matrix, 1, 0));
        av::RgbToYuvWeights k;
        ASSERT_TRUE(av::rgb_to_yuv_weights(matrix, k));
        for (int row = 0; row < kSide; ++row) {
            int n = kSide - row % 8;
            uint16_t* planes[3] = {ours.data(), ours.data() + kSide, ours.data() + 2 * kSide};
            av::bgr24_to_yuv444p10_row(planes[0], planes[1], planes[2],
                                       bgr->data[0] + (ptrdiff_t)bgr->linesize[0] * row, n, k);
            for (int p = 0; p < 3; ++p) {
                const uint16_t* theirs = (const uint16_t*)(yuv->data[p] + (ptrdiff_t)yuv->linesize[p] * row);
                for (int x = 0; x < n; ++x)
                    if (planes[p][x] != theirs[x]) {
                        int c = row * kSide + x;
                        FAIL() << "r " << (c >> 16) << " g " << ((c >> 8) & 255) << " b " << (c & 255) << ": plane " << p
                               << " is " << planes[p][x] << ", the scaler's " << theirs[x];
                    }
            }
        }
    }
}

}  // namespace

#endif  // PELSKARI_AV_BUILT

namespace {

// 16-bit RGB converts by the same formula as 8-bit: any 8-bit colour times
// 257 gives the very same YC, and the values between lie between.
TEST(AvDeepColour, SixteenBitRgbIsTheEightBitConversionAtFinerSteps) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                PIXEL_YC a = host::rgb_to_yc(PIXEL{(unsigned char)b, (unsigned char)g, (unsigned char)r});
                PIXEL_YC d = host::rgb48_to_yc({(unsigned short)(r * 257), (unsigned short)(g * 257), (unsigned short)(b * 257)});
                ASSERT_TRUE(a.y == d.y && a.cb == d.cb && a.cr == d.cr) << r << "," << g << "," << b;
            }
    std::vector<host::Rgb48> row;
    for (int v = 0; v < 65536; v += 97) row.push_back({(unsigned short)v, (unsigned short)(65535 - v), (unsigned short)(v / 2)});
    std::vector<PIXEL_YC> out(row.size());
    host::rgb48_to_yc_row(out.data(), row.data(), (int)row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        PIXEL_YC one = host::rgb48_to_yc(row[i]);
        ASSERT_TRUE(out[i].y == one.y && out[i].cb == one.cb && out[i].cr == one.cr);
    }
    for (int v = 0; v < 255; ++v) {
        short low = host::rgb_to_yc(PIXEL{(unsigned char)v, (unsigned char)v, (unsigned char)v}).y;
        short high = host::rgb_to_yc(PIXEL{(unsigned char)(v + 1), (unsigned char)(v + 1), (unsigned char)(v + 1)}).y;
        unsigned short mid = (unsigned short)(v * 257 + 128);
        short between = host::rgb48_to_yc({mid, mid, mid}).y;
        EXPECT_TRUE(low <= between && between <= high) << v;
    }
    // the top of the scale stays on the host's scale
    EXPECT_EQ(host::rgb48_to_yc({65535, 65535, 65535}).y, 4096);
}

#ifndef PELSKARI_AV_BUILT
TEST(AvDecode, Skipped) { GTEST_SKIP() << "real media not built (needs libavformat-dev libavcodec-dev libavutil-dev libswscale-dev)"; }
#endif

}  // namespace
