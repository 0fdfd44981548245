// The table file: the input is the file the user picks in the load dialog of
// "色抜LOAD", loaded through the button as the host delivers it: first as it
// is, then as the start of a file of the full length (the rest zeros), after
// which frames of several sizes are processed with whatever rectangles,
// enables and settings it brought, in range mode and out of it. A file of the
// full length is read whole (16 MB) and copied once more; with the frames
// processed after it, that is most of an input's cost. After a refused file
// the frames are processed for the first such input only.
#include "core/buffers.h"
#include "platform/headless/model.h"
#include "plugin/plugin.h"
#include "tables/tables.h"
#include "tests/fuzz/fuzz_host.h"
#include "ui/ui.h"

namespace {

// Colours whose entries lie in the first bytes of the table, where a short
// file reaches: blue and green 0, red anything.
const PIXEL kLowColors[3] = {{0, 0, 3}, {0, 0, 40}, {0, 1, 200}};

// Frames of one pixel, a few, a square and a wide strip: small, for rectangles
// are clipped the same at any size and every pixel costs. The module converts
// a frame number's picture once: the frames of one number are keyed from the
// picture converted first, at each size, as when a host changes the size
// without moving to another frame (masks that the own pictures of these
// sizes do not make); the last, at a new number, from its own.
void process_sizes(fuzz::Session& s) {
    static const int sizes[][2] = {{1, 1}, {2, 3}, {16, 12}, {100, 3}};
    unsigned pattern = 3;
    for (const auto& size : sizes) {
        s.set_frame(size[0], size[1], 5, pattern++, kLowColors);
        s.process();
    }
    s.frame_number++;
    s.process();
}

// The bytes of the colour table that a file of `size` bytes from the input
// can make nonzero: the rest of it is zeros.
size_t table_bytes_of(size_t size) {
    const size_t blocks = TABLE_FILE_BYTES - COLOR_TABLE_BYTES;  // header and settings
    return size > blocks ? size - blocks : 0;
}

void run(const uint8_t* data, size_t size) {
    fuzz::Session s;
    std::string file = fuzz::Session::path("input.kari");
    fuzz::Session::write_file(file, data, size);
    s.load_tables(file, table_bytes_of(size));  // refused unless of the full length: nothing changes

    size_t kept = size < TABLE_FILE_BYTES ? size : TABLE_FILE_BYTES;
    fuzz::Session::write_file(file, data, kept, TABLE_FILE_BYTES);
    // A refused file leaves the module as it started, and the frames after
    // it go the same way for every such input: they are processed once.
    // (A refusal is told in a message; a load shows none.)
    static bool refused_processed = false;
    size_t messages = headless::message_boxes().size();
    s.load_tables(file, table_bytes_of(kept));
    if (headless::message_boxes().size() > messages) {
        if (refused_processed) return;
        refused_processed = true;
    }
    process_sizes(s);
    s.fp().check[CHECK_RANGE_MODE] = 1;
    process_sizes(s);
    s.fp().check[CHECK_RANGE_MODE] = 0;
    s.fp().check[CHECK_CHB_REPLACE] = 1;
    process_sizes(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run(data, size);
    return 0;
}
