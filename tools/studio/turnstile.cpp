#include "tools/studio/turnstile.h"

#include <algorithm>

namespace studio {

unsigned long Turnstile::enter(unsigned long n) {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned long generation = generation_;
    auto deadline = std::chrono::steady_clock::now() + longest_;
    changed_.wait_until(lock, deadline, [&] { return generation_ != generation || through_ + 1 >= n; });
    return generation;
}

void Turnstile::leave(unsigned long n, unsigned long generation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One that waited out a missing number passes it too; one that comes
        // after its turn has passed, or from the page before, changes nothing.
        if (generation == generation_) through_ = std::max(through_, n);
    }
    changed_.notify_all();
}

void Turnstile::restart() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        through_ = 0;
        ++generation_;
    }
    changed_.notify_all();
}

}  // namespace studio
