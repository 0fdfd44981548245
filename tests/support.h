// Helpers shared by the tests: Windows-932 texts from UTF-8, frames, a host
// fixture with a clean platform model.
#ifndef PELSKARI_TESTS_SUPPORT_H
#define PELSKARI_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim_host.h"
#include "platform/headless/model.h"

namespace testing_support {

// UTF-8 to Windows-932, through iconv: an independent spelling of the texts.
std::string sjis(const std::string& utf8);

// A frame of one colour.
host::Frame solid_frame(int w, int h, PIXEL rgb);
// A frame whose colours come from a function of (x, y).
template <typename F>
host::Frame frame_of(int w, int h, F color_at) {
    std::vector<PIXEL> rgb((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgb[(size_t)w * y + x] = color_at(x, y);
    return host::frame_from_rgb(w, h, rgb);
}

inline PIXEL rgb(int r, int g, int b) { return PIXEL{(unsigned char)b, (unsigned char)g, (unsigned char)r}; }
inline bool same_yc(PIXEL_YC a, PIXEL_YC b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// A fresh host over a fresh platform model; the module is ended and its
// module-wide state reset between tests.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<host::SimHost> host_;
    host::SimHost& h() { return *host_; }
};

// A whole file's bytes (empty when it cannot be read), and a file written
// with exactly these bytes (a test failure when it cannot be).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Puts the module's module-wide state back to how it is at load.
void reset_module_state();

}  // namespace testing_support

#endif
