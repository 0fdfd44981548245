#include "tests/test_robustness_support.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace robustness {

ScratchFolder::ScratchFolder() {
    char name[] = "/tmp/pelskari-robustness-XXXXXX";
    if (!mkdtemp(name)) ADD_FAILURE() << "no scratch folder";
    dir_ = name;
}

static int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

ScratchFolder::~ScratchFolder() { nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::vector<unsigned char> read_file(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(fclose(f), 0);
}

}  // namespace robustness
