// A host with a small black timeline whose key mask is shown in black and white
// (keyed white, kept black), with correction recording switched on, and a
// folder of its own for correction files.
#ifndef PELSKARI_TESTS_TEST_CORRECTIONS_SUPPORT_H
#define PELSKARI_TESTS_TEST_CORRECTIONS_SUPPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "corrections/corrections.h"
#include "tests/support.h"

namespace testing_support {

struct csv_record {
    int frame, duration, pen, x, y;
};
inline bool operator==(const csv_record& a, const csv_record& b) {
    return a.frame == b.frame && a.duration == b.duration && a.pen == b.pen && a.x == b.x && a.y == b.y;
}
inline std::ostream& operator<<(std::ostream& os, const csv_record& r) {
    return os << "{" << r.frame << ", " << r.duration << ", " << r.pen << ", " << r.x << ", " << r.y << "}";
}

class CorrectionsTest : public HostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh timeline of count black frames of w x h.
    void use_frames(int w, int h, int count);

    // What the user does, through the host's messages; each returns the
    // handler's result (the buttons' results do not tell whether the file was read).
    int record_at(int x, int y, int flags = MOUSE_FLAG_LBUTTON);  // press in the preview
    int undo();                                                   // the U key
    int load_file(const std::string& path);                       // load button, file chosen
    int save_file(const std::string& path);                       // save button, file chosen
    int load_text(const std::string& csv_text);                   // a file with this text, loaded
    int load_records(const std::vector<csv_record>& records);

    // What the user sees: the key mask of frame n, '#' keyed and '.' kept.
    std::vector<std::string> mask_of_frame(int n);

    // The log as it stands.
    std::vector<correction_record> records();

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// The filter window's title with the step count.
std::string step_title(int count);

bool file_exists(const std::string& path);
std::string csv_text_of(const std::vector<csv_record>& records);
std::vector<std::string> files_in(const std::string& dir);

}  // namespace testing_support

#endif
