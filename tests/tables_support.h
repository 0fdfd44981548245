// Helpers of the colour-table tests: a host holding one processed frame, the
// mouse operations called as the message handler calls them, counts over the
// colour table.
#ifndef PELSKARI_TESTS_TABLES_SUPPORT_H
#define PELSKARI_TESTS_TABLES_SUPPORT_H

#include <string.h>

#include <ostream>
#include <vector>

#include "core/buffers.h"
#include "pipeline/pipeline.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/support.h"

inline bool operator==(const table_rect& a, const table_rect& b) {
    return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}
inline std::ostream& operator<<(std::ostream& os, const table_rect& r) {
    return os << "rows " << r.top << ".." << r.bottom << " columns " << r.left << ".." << r.right;
}

namespace tables_testing {

class TablesTest : public testing_support::HostTest {
protected:
    // Shows `frame` once, so that the module holds its RGB image and size.
    void show(const host::Frame& frame) {
        h().add_frame(frame);
        h().process();
    }
    LPARAM at(int x, int y) { return host::SimHost::pack_position(x, y); }
    // A press of the left button in the preview, through the message handler;
    // a nonzero result has the host process the frame again.
    int pick(int x, int y, int flags = MOUSE_FLAG_LBUTTON) { return h().mouse_down(x, y, flags); }
    int range(int x, int y, int flags) { return h().mouse_down(x, y, flags); }
    // The operations themselves, for what the handler would turn away first.
    int pick_op(int x, int y, int flags = MOUSE_FLAG_LBUTTON) { return pick_colors(&h().fp, &h(), flags, at(x, y)); }
    int range_op(int x, int y, int flags) { return specify_table_range(&h().fp, &h(), flags, at(x, y)); }
    // Shrinks the chosen table's rectangle to the one pixel (x, y): Shift and
    // Ctrl together twice, since the first may swap past the kept corner.
    void collapse_to(int x, int y) {
        const int both = MOUSE_FLAG_LBUTTON | MOUSE_FLAG_SHIFT | MOUSE_FLAG_CONTROL;
        EXPECT_EQ(1, range(x, y, both));
        EXPECT_EQ(1, range(x, y, both));
    }
    // Drags table t's rectangle out in range mode; only an enabled table's
    // rectangle moves, so t is switched on first and stays on.
    void drag_rect(int t, int left, int top, int right, int bottom) {
        if (!table_enabled(t)) {
            h().set_check(CHECK_TABLE1 + t - 1, 1);
            h().process();
        }
        int was = h().check(CHECK_RANGE_MODE), table = h().track(TRACK_TABLE_NO);
        h().set_check(CHECK_RANGE_MODE, 1);
        h().set_track(TRACK_TABLE_NO, t);
        collapse_to(left, top);
        EXPECT_EQ(1, range(right, bottom, MOUSE_FLAG_LBUTTON | MOUSE_FLAG_CONTROL));
        h().set_check(CHECK_RANGE_MODE, was);
        h().set_track(TRACK_TABLE_NO, table);
    }
    // Switches tables on or off; they count from the next processed frame.
    void enable_tables(std::initializer_list<int> on) {
        for (int t = 1; t <= 7; ++t) h().set_check(CHECK_TABLE1 + t - 1, 0);
        for (int t : on) h().set_check(CHECK_TABLE1 + t - 1, 1);
        h().process();
    }
    // The colour the module sees at (x, y), as a colour-table index.
    static unsigned index_at(int x, int y) {
        const unsigned char* p = rgb_frame + RGB_AT(x, y);
        return ((unsigned)p[0] << 16) | ((unsigned)p[1] << 8) | p[2];
    }
    static std::vector<unsigned char> table_copy() { return std::vector<unsigned char>(color_table, color_table + COLOR_TABLE_BYTES); }
    static bool table_equals(const std::vector<unsigned char>& v) { return memcmp(color_table, v.data(), COLOR_TABLE_BYTES) == 0; }
    static size_t entries_with(unsigned bits) {
        size_t n = 0;
        for (size_t i = 0; i < COLOR_TABLE_BYTES; ++i) n += (color_table[i] & bits) != 0;
        return n;
    }
};

}  // namespace tables_testing

#endif
