/*
 * Gathers a request's timings into one line, written when its object is destroyed. Marks find that
 * object through a pointer: the constructor sets one per thread, and set_job sets one shared by
 * all threads, for work done elsewhere. While the pointer is null, a mark does nothing.
 */
#include "tools/studio/request_timing.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

namespace studio {

namespace {

using Clock = std::chrono::steady_clock;

thread_local RequestTiming* this_thread_request = nullptr;
std::atomic<RequestTiming*> job_request{nullptr};

std::string millis(Clock::duration d) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", std::chrono::duration<double, std::milli>(d).count());
    return text;
}

}  // namespace

bool timing_wanted() {
    static const bool wanted = [] {
        const char* v = getenv("PELSKARI_STUDIO_TIMING");
        // Empty or starting with 0 counts as off, so "01" is off too.
        return v && *v && *v != '0';
    }();
    return wanted;
}

RequestTiming::RequestTiming() : start_(Clock::now()), last_(start_) {
    // A second object on the same thread leaves the first one receiving the marks.
    if (!this_thread_request) this_thread_request = this;
}

RequestTiming::~RequestTiming() {
    if (this_thread_request == this) this_thread_request = nullptr;
    if (job_request.load() == this) job_request = nullptr;
    // The total also holds the time after the last part, so it can exceed their sum.
    fprintf(stderr, "studio timing:%s total %s ms\n", line_.c_str(), millis(Clock::now() - start_).c_str());
}

void RequestTiming::part(const char* name) {
    // One reading ends this part and starts the next, so no time falls between them.
    auto now = Clock::now();
    line_ += std::string(" ") + name + " " + millis(now - last_) + ",";
    last_ = now;
}

void RequestTiming::note(const std::string& what) { line_ += " " + what + ","; }

RequestTiming* RequestTiming::of_this_thread() { return this_thread_request; }
RequestTiming* RequestTiming::of_job() { return job_request.load(); }
void RequestTiming::set_job(RequestTiming* t) { job_request = t; }

void mark_part(const char* name) {
    if (RequestTiming* t = RequestTiming::of_this_thread()) t->part(name);
}

void mark_job_part(const char* name) {
    if (RequestTiming* t = RequestTiming::of_job()) t->part(name);
}

}  // namespace studio
