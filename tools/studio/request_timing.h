// Where the time of a request goes, for finding what makes the page slow:
// with PELSKARI_STUDIO_TIMING set, each request the page makes writes one
// line to stderr with its parts (the head arriving, the filter's work, the
// picture's encoding, the reply's sending) in milliseconds. Silent otherwise.
#ifndef PELSKARI_TOOLS_STUDIO_REQUEST_TIMING_H
#define PELSKARI_TOOLS_STUDIO_REQUEST_TIMING_H

#include <chrono>
#include <string>

namespace studio {

bool timing_wanted();

// One request's parts, each the time since the one before. Marks made on the
// module's thread land on the request that waits for that thread's job.
class RequestTiming {
public:
    RequestTiming();
    ~RequestTiming();  // writes the line
    void part(const char* name);
    void note(const std::string& what);  // the path, a size

    // The request of the thread that serves it, and the one whose job the
    // module thread runs (null: none, or timing is off).
    static RequestTiming* of_this_thread();
    static RequestTiming* of_job();
    static void set_job(RequestTiming* t);

private:
    std::chrono::steady_clock::time_point start_, last_;
    std::string line_;
};

// A mark on the request of this thread, or of the running job.
void mark_part(const char* name);
void mark_job_part(const char* name);

}  // namespace studio

#endif
