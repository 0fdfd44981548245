// VirtualAlloc/VirtualFree over the C heap: committed memory is zero-filled,
// as the real commit is. A test can make a chosen commit fail.
#include <stdlib.h>

#include <map>

#include "platform/headless/model.h"

namespace {
std::map<void*, size_t> commits;
int fail_countdown = 0;
}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect) {
    if (address != nullptr || size == 0 || !(allocation_type & MEM_COMMIT) || protect != PAGE_READWRITE) return nullptr;
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
    void* p = calloc(1, size);
    if (p) commits[p] = size;
    return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type) {
    if (free_type != MEM_RELEASE || size != 0) return FALSE;
    auto it = commits.find(address);
    if (it == commits.end()) return FALSE;
    commits.erase(it);
    free(address);
    return TRUE;
}

namespace headless {
void fail_commit_at(int k) { fail_countdown = k; }
size_t committed_bytes() {
    size_t total = 0;
    for (auto& c : commits) total += c.second;
    return total;
}
int live_commits() { return (int)commits.size(); }
void reset_memory_failures() { fail_countdown = 0; }
}  // namespace headless
