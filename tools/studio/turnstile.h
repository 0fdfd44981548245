// The page's requests taken in the order it numbered them, though each comes
// on a connection of its own and the server's threads may take them in any
// order: request n goes on once every request numbered below it has been
// through. A number that never comes (its connection was cut) holds the ones
// after it for `longest` at most.
#ifndef PELSKARI_TOOLS_STUDIO_TURNSTILE_H
#define PELSKARI_TOOLS_STUDIO_TURNSTILE_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace studio {

class Turnstile {
public:
    explicit Turnstile(std::chrono::milliseconds longest) : longest_(longest) {}
    // Waits for n's turn (numbers count from 1); returns the page's
    // generation, for leave.
    unsigned long enter(unsigned long n);
    // n has been through; the next may go.
    void leave(unsigned long n, unsigned long generation);
    // A new page numbers from 1 again.
    void restart();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long through_ = 0;  // every number up to this one has been through, or given up
    unsigned long generation_ = 0;
    const std::chrono::milliseconds longest_;
};

// Enters at construction and leaves when it goes; n 0 (no number) waits for nothing.
class TurnstilePass {
public:
    TurnstilePass(Turnstile& t, unsigned long n) : t_(t), n_(n) {
        if (n_) generation_ = t_.enter(n_);
    }
    ~TurnstilePass() {
        if (n_) t_.leave(n_, generation_);
    }
    TurnstilePass(const TurnstilePass&) = delete;
    TurnstilePass& operator=(const TurnstilePass&) = delete;

private:
    Turnstile& t_;
    unsigned long n_, generation_ = 0;
};

}  // namespace studio

#endif
