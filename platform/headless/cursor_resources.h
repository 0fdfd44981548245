// The module's cursor resources in the headless build: the .cur files of
// resources/ as the resource script lists them, embedded at build time.
#ifndef PELSKARI_PLATFORM_HEADLESS_CURSOR_RESOURCES_H
#define PELSKARI_PLATFORM_HEADLESS_CURSOR_RESOURCES_H

#include <stddef.h>

namespace headless {

struct cursor_resource {
    int id;  // 0 ends the table
    const unsigned char* bytes;
    size_t size;
};
extern const cursor_resource cursor_resources[];

// A decoded 32 x 32 cursor image: 0 transparent, 1 white, 2 black, 3 inverted.
struct decoded_cursor {
    int hot_x, hot_y;
    unsigned char pixels[32 * 32];
};

// Decodes a one-image 32 x 32 monochrome .cur file; false if it is not one.
bool decode_cur(const unsigned char* bytes, size_t size, decoded_cursor* out);
// The cursor resource `id`, decoded; false if there is none or it is broken.
bool load_cursor_resource(int id, decoded_cursor* out);

}  // namespace headless

#endif
