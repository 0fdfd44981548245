/*
 * Makes a uniquely named folder under /tmp and deletes its tree on destruction.
 */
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

// Contents go before their folder, which remove needs empty; symbolic links are removed, not
// followed.
ScratchFolder::~ScratchFolder() { nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace robustness
