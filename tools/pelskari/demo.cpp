// pelskari demo [DIR]: the whole way on a clip of its own, by the same
// commands a user would run.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/media.h"
#include "frontend/png_io.h"
#include "frontend/y4m.h"
#include "tools/pelskari/commands.h"

namespace cli {

using frontend::EXIT_FAILED;
using frontend::EXIT_OK;
using frontend::Error;
using frontend::FrameReader;
using frontend::RgbImage;
using frontend::StagedFile;
using frontend::Y4mFormat;
using frontend::Y4mWriter;
using frontend::catch_interruptions;
using frontend::fail;
using frontend::frame_to_rgb;
using frontend::open_reader;
using frontend::parse_y4m_header;
using frontend::print_message;
using frontend::refuse_output;
using frontend::stop_if_interrupted;
using frontend::system_error_text;
using frontend::usage_error;
using frontend::write_png;

namespace {

const int kWidth = 640, kHeight = 360, kFrames = 24, kStill = 12;

// The scene: a green screen lit brighter at the top left, a blue panel in the
// top right corner, two dark tracking marks, and a figure in a shirt of the
// panel's blue walking from left to right.
const int kPanelLeft = 480, kPanelBottom = 99;
const int kMarks[2][2] = {{70, 300}, {590, 170}};

struct Rgb {
    double r, g, b;
};

unsigned hash(unsigned x, unsigned y, unsigned f, unsigned channel) {
    unsigned h = x * 73856093u ^ y * 19349663u ^ f * 83492791u ^ channel * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

double noise(int x, int y, int f, int channel, double amount) {
    return ((hash(x, y, f, channel) & 1023) / 1023.0 * 2 - 1) * amount;
}

double light(double x, double y) {
    double dx = x - 150, dy = y - 80;
    return 0.72 + 0.45 * exp(-(dx * dx + dy * dy) / (2 * 260.0 * 260.0));
}

bool on_mark(int x, int y) {
    for (const auto& m : kMarks) {
        int dx = abs(x - m[0]), dy = abs(y - m[1]);
        if ((dx <= 6 && dy <= 1) || (dy <= 6 && dx <= 1)) return true;
    }
    return false;
}

Rgb background(int x, int y) {
    double l = light(x, y);
    if (x >= kPanelLeft && y <= kPanelBottom) return Rgb{75 * l, 100 * l, 172 * l};
    if (on_mark(x, y)) return Rgb{52, 52, 52};
    return Rgb{50 * l, 178 * l, 72 * l};
}

// The figure's colour at a point, or false where it is not.
bool figure(double x, double y, int f, Rgb* c) {
    double cx = 190 + 11.0 * f, cy = 215 + 6 * sin(f * 0.5);
    double hx = x - cx, hy = y - (cy - 62);
    if (hx * hx + hy * hy <= 30 * 30) {
        *c = Rgb{226, 176, 140};
        return true;
    }
    double bx = (x - cx) / 48, by = (y - (cy + 40)) / 80;
    if (bx * bx + by * by <= 1) {
        double sx = x - cx, sy = y - (cy + 10);
        bool badge = fabs(sx) + fabs(sy) <= 12;
        *c = badge ? Rgb{240, 200, 40} : Rgb{70, 95, 176};
        return true;
    }
    return false;
}

unsigned char channel_byte(double v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

host::Frame scene(int f) {
    std::vector<PIXEL> rgb((size_t)kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // the figure's edge is soft: four samples per pixel
            Rgb sum{0, 0, 0}, bg = background(x, y);
            for (int s = 0; s < 4; ++s) {
                Rgb c;
                if (!figure(x + 0.25 + 0.5 * (s & 1), y + 0.25 + 0.5 * (s >> 1), f, &c)) c = bg;
                sum = Rgb{sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4};
            }
            double grain = 10;  // sensor noise, new on every frame
            PIXEL& p = rgb[(size_t)kWidth * y + x];
            p = PIXEL{channel_byte(sum.b + noise(x, y, f, 2, grain)), channel_byte(sum.g + noise(x, y, f, 1, grain)),
                      channel_byte(sum.r + noise(x, y, f, 0, grain))};
            // specks of dust and dropouts, a few pixels each: grains on the
            // background and holes in the figure
            if (hash(x / 2, y / 2, f, 9) % 1000 < 3) {
                unsigned c = hash(x / 2, y / 2, f, 10);
                p = PIXEL{(unsigned char)(c & 255), (unsigned char)(c >> 8 & 255), (unsigned char)(c >> 16 & 255)};
            }
        }
    return host::frame_from_rgb(kWidth, kHeight, rgb);
}

// A new backdrop for the composite: an evening sky.
PIXEL backdrop(int x, int y) {
    double t = (double)y / kHeight, dx = x - 470, dy = y - 250;
    bool sun = dx * dx + dy * dy < 55 * 55;
    return sun ? PIXEL{120, 230, 255}
               : PIXEL{channel_byte(90 + 60 * t), channel_byte(150 - 110 * t), channel_byte(250 - 120 * t)};
}

void write_clip(const std::string& path) {
    Y4mFormat format = parse_y4m_header("YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) +
                                            " F25:1 Ip A1:1 C420jpeg",
                                        path);
    refuse_output(path, {});
    StagedFile file(path);
    Y4mWriter writer(file.stream(), path, format);
    for (int f = 0; f < kFrames; ++f) {
        stop_if_interrupted();
        writer.write(scene(f));
    }
    writer.flush();
    file.publish();
}

host::Frame frame_of_clip(const std::string& path, int n) {
    std::unique_ptr<FrameReader> reader = open_reader(path);
    host::Frame frame;
    for (int k = 0; k <= n; ++k)
        if (!reader->read(frame)) fail(path + " ends before frame " + std::to_string(n));
    return frame;
}

void write_picture(const std::string& path, const RgbImage& image) {
    refuse_output(path, {});
    StagedFile file(path);
    write_png(file.stream(), path, image);
    file.publish();
}

// Runs a command as its own process, as a user would: each run starts the
// filter afresh, as the editor does once per session.
void run(const std::vector<std::string>& args) {
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) fail("cannot start " + args[0] + ": " + system_error_text());
    if (pid == 0) {
        catch_interruptions();  // the parent's signal thread is not in the child
        int code = EXIT_OK;
        try {
            std::vector<char*> argv{const_cast<char*>("pelskari")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            CommandLine cl = parse_command_line((int)argv.size(), argv.data());
            code = cl.command == "teach" ? run_teach(cl) : run_render(cl);
        } catch (const Error& e) {
            print_message(e.text);
            code = e.code;
        } catch (const std::exception& e) {
            fprintf(stderr, "pelskari: %s\n", e.what());
            code = EXIT_FAILED;
        }
        fflush(stdout);
        fflush(stderr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail("lost the " + args[0] + " command: " + system_error_text());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILED;
    if (code != EXIT_OK) throw Error("", code);  // the command has said why
}

std::string shell_words(const std::vector<std::string>& args) {
    std::string s = "pelskari";
    for (const std::string& a : args) s += " " + a;
    return s;
}

}  // namespace

int run_demo(const CommandLine& cl) {
    if (cl.operands.size() > 1) usage_error("demo takes at most one directory");
    std::string dir = cl.operands.empty() ? "pelskari-demo" : cl.operands[0];
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot create " + dir + ": " + system_error_text());
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail(dir + " is not a directory");
    auto in_dir = [&dir](const char* name) { return dir + "/" + name; };
    std::string clip = in_dir("clip.y4m"), tables = in_dir("clip_ColorTable.kari"),
                corrections = in_dir("clip_HandWork.csv"), mask = in_dir("mask.y4m");

    write_clip(clip);

    // Teach: a few clicks on the green where its light differs, on frames
    // apart so its noise is covered; table 1 for the blue panel, whose blue is
    // also the shirt's; grain removal for the specks, two fill stamps for the
    // tracking marks.
    std::vector<std::string> teach = {
        "teach", clip, "--color-width", "20", "--matte",
        "--grain", "16", "--round", "5",
        "--click", "60,60,0", "--click", "330,30,6", "--click", "40,250,12", "--click", "600,330,18",
        "--click", "560,200,3",
        "--rect", "1," + std::to_string(kPanelLeft) + ",0," + std::to_string(kWidth - 1) + "," + std::to_string(kPanelBottom),
        "--click", "530,40,0", "--click", "610,80,12",
        "--pen", "1", "--hold", std::to_string(kFrames - 1),
        "--stamp", std::to_string(kMarks[0][0]) + "," + std::to_string(kMarks[0][1]) + ",0",
        "--stamp", std::to_string(kMarks[1][0]) + "," + std::to_string(kMarks[1][1]) + ",0",
        "--save", tables, "--save-corrections", corrections, "--preview", in_dir("keyed.png")};
    run(teach);

    std::vector<std::string> render = {"render", clip, mask, "--tables", tables, "--corrections", corrections,
                                       "--round", "5", "--chroma", "444"};
    run(render);

    host::Frame input = frame_of_clip(clip, kStill), keyed = frame_of_clip(mask, kStill);
    RgbImage input_rgb = frame_to_rgb(input), mask_rgb = frame_to_rgb(keyed), composite = input_rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (keyed.at(x, y).y < 2048) {  // keyed: black in the mask
                PIXEL p = backdrop(x, y);
                unsigned char* c = &composite.rgb[((size_t)kWidth * y + x) * 3];
                c[0] = p.r;
                c[1] = p.g;
                c[2] = p.b;
            }
    write_picture(in_dir("input.png"), input_rgb);
    write_picture(in_dir("mask.png"), mask_rgb);
    write_picture(in_dir("composite.png"), composite);

    printf("pelskari demo wrote to %s/:\n", dir.c_str());
    printf("  clip.y4m              the clip, %d frames of %dx%d (YUV4MPEG2 4:2:0)\n", kFrames, kWidth, kHeight);
    printf("  clip_ColorTable.kari  the colour tables taught by clicks, loads in the plug-in\n");
    printf("  clip_HandWork.csv     two corrections that key the tracking marks\n");
    printf("  mask.y4m              the rendered mask: background black, subject white\n");
    printf("  keyed.png             what the clicks keyed on frame 0, tinted (teach's preview)\n");
    printf("  input.png             frame %d of the clip\n", kStill);
    printf("  mask.png              its mask\n");
    printf("  composite.png         the subject over a new backdrop through the mask\n");
    printf("made by:\n  %s\n  %s\n", shell_words(teach).c_str(), shell_words(render).c_str());
    return EXIT_OK;
}

}  // namespace cli
