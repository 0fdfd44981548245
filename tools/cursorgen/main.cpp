// cursorgen: draws the ten pen cursors from the module's pen shapes.
//   cursorgen write DIR   writes DIR/pen<N>_zoom<S>.cur
//   cursorgen check DIR   fails unless DIR holds exactly those files and
//                         DIR/PelsKari.rc lists each under its resource id
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/pens.h"
#include "tools/cursorgen/pen_cursor_image.h"
#include "ui/ui.h"

namespace {

const char kScript[] = "PelsKari.rc";

// Binary mode keeps the bytes as they are on disk, which the comparison with encode_cur's output
// needs. An empty file counts as read and gives an empty vector.
bool read_file(const std::string& path, std::vector<unsigned char>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    // The bytes go to a neighbouring name first, and the inner block closes that stream before the
    // rename. A failed write returns before path itself is touched.
    std::string partial = path + ".new";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        // Buffered bytes are forced out here so that a full disk is noticed; a failed open also
        // ends up here, as the stream keeps its failed state.
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

int write_all(const std::string& dir) {
    for (int pen = 1; pen <= PEN_MAX; ++pen)
        for (int scale = 1; scale <= 2; ++scale) {
            std::string path = dir + "/" + cursorgen::cursor_file_name(pen, scale);
            // The first failure ends the run, and the cursors written before it stay in place.
            if (!write_file(path, cursorgen::encode_cur(cursorgen::draw_pen_cursor(pen, scale)))) {
                std::cerr << "cursorgen: cannot write " << path << "\n";
                return 1;
            }
        }
    return 0;
}

int check_all(const std::string& dir) {
    // Faults are counted instead of returned at once, so one run reports each bad cursor. Only an
    // unreadable script ends the check early.
    int faults = 0;
    std::vector<unsigned char> script_bytes;
    if (!read_file(dir + "/" + kScript, &script_bytes)) {
        std::cerr << "cursorgen: cannot read " << dir << "/" << kScript << "\n";
        return 1;
    }
    std::string script(script_bytes.begin(), script_bytes.end());
    for (int pen = 1; pen <= PEN_MAX; ++pen)
        for (int scale = 1; scale <= 2; ++scale) {
            std::string name = cursorgen::cursor_file_name(pen, scale);
            std::vector<unsigned char> committed;
            if (!read_file(dir + "/" + name, &committed)) {
                std::cerr << "cursorgen: missing " << name << "\n";
                ++faults;
            } else if (committed != cursorgen::encode_cur(cursorgen::draw_pen_cursor(pen, scale))) {
                std::cerr << "cursorgen: " << name << " differs from the pen shapes; run cursorgen write\n";
                ++faults;
            }
            // The id must be the first thing on its line after blanks, so 12 is not found inside
            // 112. The inner replace escapes the dot of the file name, which would otherwise match
            // any character.
            std::regex line("(^|\\n)[ \\t]*" + std::to_string(PEN_CURSOR_ID(pen, scale)) +
                            "[ \\t]+CURSOR[ \\t]+\"" + std::regex_replace(name, std::regex("\\."), "\\.") + "\"");
            if (!std::regex_search(script, line)) {
                std::cerr << "cursorgen: " << kScript << " does not list " << name << " as cursor "
                          << PEN_CURSOR_ID(pen, scale) << "\n";
                ++faults;
            }
        }
    return faults ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With any other number of arguments the command stays empty and falls through to the usage
    // text. Exit code 2 then tells wrong usage from the 1 of a failed write or check.
    std::string command = argc == 3 ? argv[1] : "";
    if (command == "write") return write_all(argv[2]);
    if (command == "check") return check_all(argv[2]);
    std::cerr << "usage: cursorgen write DIR | cursorgen check DIR\n";
    return 2;
}
