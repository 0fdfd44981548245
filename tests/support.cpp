/*
 * Clears module and platform state before and after each fixture test, and supplies text
 * conversion, one-colour frames and binary whole-file access.
 */
#include "tests/support.h"

#include <iconv.h>

#include <fstream>
#include <sstream>
#include "core/buffers.h"
#include "plugin/plugin.h"

namespace testing_support {

std::string sjis(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) ADD_FAILURE() << "no CP932 converter";
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size(), out_left = out.size();
    char* o = &out[0];
    if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1) ADD_FAILURE() << "cannot convert " << utf8;
    iconv_close(cd);
    // iconv lowers out_left by the bytes it writes: a three-byte kana starts with 10, leaves 8, so
    // 2 are kept.
    out.resize(out.size() - out_left);
    return out;
}

host::Frame solid_frame(int w, int h, PIXEL color) {
    return frame_of(w, h, [&](int, int) { return color; });
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    // Closing flushes buffered bytes, so the check after it also catches a late write failure.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

void reset_module_state() {
    // The `::` on the next call picks the global function; without it this one would recurse.
    free_buffers();
    ::reset_module_state();
}

void HostTest::SetUp() {
    headless::reset();
    reset_module_state();
    host_ = std::make_unique<host::SimHost>();
}

void HostTest::TearDown() {
    // The host is destroyed first, while module state and platform model still stand.
    host_.reset();
    reset_module_state();
    headless::reset();
}

}  // namespace testing_support
