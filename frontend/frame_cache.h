// Decoded frames kept by number while they fit in a budget of bytes, the
// least recently used going first: for browsing a clip back and forth without
// decoding a frame again or holding the whole clip. Safe to share between
// threads.
#ifndef PELSKARI_FRONTEND_FRAME_CACHE_H
#define PELSKARI_FRONTEND_FRAME_CACHE_H

#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/sim_host.h"

namespace frontend {

struct CachedFrame {
    host::Frame frame;
    std::vector<uint16_t> alpha;  // empty without alpha
    int alpha_bits = 0;
    size_t bytes() const { return frame.pixels.size() * sizeof(PIXEL_YC) + alpha.size() * sizeof(uint16_t); }
};

class FrameCache {
public:
    explicit FrameCache(size_t budget_bytes) : budget_(budget_bytes) {}

    // Frame n, now the most recently used; null when not held. What is handed
    // out stays valid for its holder after it leaves the cache.
    std::shared_ptr<const CachedFrame> find(int n);
    // Holds frame n (replacing one held under n), then lets the least recently
    // used go until the rest fit; the frame just put always stays.
    std::shared_ptr<const CachedFrame> put(int n, CachedFrame frame);
    void clear();
    void set_budget(size_t budget_bytes);

    size_t bytes() const;
    size_t count() const;

private:
    struct Entry {
        int n;
        std::shared_ptr<const CachedFrame> frame;
    };
    void trim();  // holding the lock

    mutable std::mutex lock_;
    size_t budget_, bytes_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<int, std::list<Entry>::iterator> where_;
};

}  // namespace frontend

#endif
