// Shared by the robustness tests: a host whose colour table keys black, so
// that a frame drawn in black and white gives exactly the key mask it shows.
#ifndef PELSKARI_TESTS_TEST_ROBUSTNESS_SUPPORT_H
#define PELSKARI_TESTS_TEST_ROBUSTNESS_SUPPORT_H

#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "tests/support.h"

namespace robustness {

const PIXEL kBlack = testing_support::rgb(0, 0, 0);
const PIXEL kWhite = testing_support::rgb(255, 255, 255);

// A frame whose keyed (black) pixels are those where keyed(x, y) holds; the
// others are white.
template <typename F>
host::Frame mask_frame(int w, int h, F keyed) {
    return testing_support::frame_of(w, h, [&](int x, int y) { return keyed(x, y) ? kBlack : kWhite; });
}

class RobustnessTest : public testing_support::HostTest {
protected:
    // Teaches table 0 exactly the colour black, by a click of the smallest pen
    // at zero widths on the black frame `frame` (which must be black at (0, 0)).
    void key_black(int frame) {
        h().set_check(CHECK_PICK_MODE, 1);
        h().set_track(TRACK_COLOR_WIDTH, 0);
        h().set_track(TRACK_WIDTH_AID, 0);
        h().set_track(TRACK_PEN, 1);
        h().process(frame);
        ASSERT_EQ(h().mouse_down(0, 0), 1);
        h().set_check(CHECK_PICK_MODE, 0);
    }
    // Whether the output shows pixel (x, y) keyed (mask type 1 paints keyed pixels blue).
    static bool shown_keyed(const host::Frame& out, int x, int y) {
        return testing_support::same_yc(out.at(x, y), host::rgb_to_yc(testing_support::rgb(0, 0, 255)));
    }
};

// A temporary folder for the files of one test, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The shared file helpers, on bytes.
inline std::vector<unsigned char> read_file(const std::string& path) {
    std::string bytes = testing_support::read_file(path);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
inline void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    testing_support::write_file(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace robustness

#endif
