/*
 * A list ordered by use and a map from frame number to list position change together under one
 * mutex, with a running byte total that put and set_budget check through trim.
 */
#include "frontend/frame_cache.h"

namespace frontend {

std::shared_ptr<const CachedFrame> FrameCache::find(int n) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = where_.find(n);
    if (it == where_.end()) return nullptr;
    // Splicing moves the node without copying it, so the iterator stored in where_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->frame;
}

std::shared_ptr<const CachedFrame> FrameCache::put(int n, CachedFrame frame) {
    // Built before locking, so other threads need not wait for the allocation.
    auto held = std::make_shared<const CachedFrame>(std::move(frame));
    std::lock_guard<std::mutex> hold(lock_);
    auto it = where_.find(n);
    if (it != where_.end()) {
        bytes_ -= it->second->frame->bytes();
        order_.erase(it->second);
        where_.erase(it);
    }
    order_.push_front(Entry{n, held});
    where_[n] = order_.begin();
    bytes_ += held->bytes();
    trim();
    return held;
}

void FrameCache::trim() {
    // With a budget of 100, frames of 60 and 70 bytes shrink to the newer 70; a lone frame of 150
    // stays.
    while (bytes_ > budget_ && order_.size() > 1) {
        const Entry& last = order_.back();
        bytes_ -= last.frame->bytes();
        // The entry must leave the map before pop_back destroys the node that last refers to.
        where_.erase(last.n);
        order_.pop_back();
    }
}

void FrameCache::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    order_.clear();
    where_.clear();
    bytes_ = 0;
}

void FrameCache::set_budget(size_t budget_bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    budget_ = budget_bytes;
    trim();
}

size_t FrameCache::bytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}

size_t FrameCache::count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return order_.size();
}

}  // namespace frontend
