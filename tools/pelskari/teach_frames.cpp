/*
 * Hands out single frames of the input by number, keeping one decoded frame in held_. require()
 * tries the held frame, then the frames set aside from a pipe, then a seek or a read forward,
 * reopening a file when the frame has been passed. The reference it returns is to held_, so a
 * request for another frame overwrites it. get() wraps require() for the host's callback:
 * exceptions are stored instead of thrown, and teach() calls rethrow_failure() after each step to
 * raise them.
 */
#include "tools/pelskari/teach_frames.h"

#include <algorithm>

#include "frontend/errors.h"
#include "frontend/files.h"

namespace cli {

using frontend::fail;
using frontend::open_reader;
using frontend::read_fully;
using frontend::stop_if_interrupted;
using frontend::system_error_text;
using frontend::usage_error;
using frontend::write_fully;

void frame_past_the_end(const std::string& origin, int n, const std::string& in, int count) {
    usage_error(origin + ": frame " + std::to_string(n) + " lies past the end of " +
                (in == "-" ? std::string("standard input") : in) + " (" + std::to_string(count) + " frames)");
}

// needed must not be empty, as its last element is read here and later; frames_shown() starts its
// set with frame 0.
ShownFrames::ShownFrames(const std::string& in, const std::set<int>& needed)
    : in_(in), needed_(needed), reader_(open_reader(in)), read_once_(reader_->from_pipe()) {
    if (reader_->frame_count() == 0) fail(in + " holds no frames");
    int last = *needed_.rbegin(), count = reader_->frame_count();
    first_pass_.reset(new Progress(count >= 0 ? std::min(count, last + 1) : last + 1));  // a click far in takes a while
}

ShownFrames::~ShownFrames() {
    if (aside_) fclose(aside_);
}

void ShownFrames::keep_aside(int n, const host::Frame& frame) {
    if (aside_at_.count(n)) return;
    if (!aside_) {
        aside_ = tmpfile();  // unlinked from the start
        if (!aside_) fail("cannot keep the frames of " + in_ + " aside: " + system_error_text());
    }
    // After take_from_aside() the position may lie inside an earlier frame, and C requires a seek
    // between reading and writing one stream.
    if (fseek(aside_, 0, SEEK_END) != 0) fail("cannot keep the frames of " + in_ + " aside: " + system_error_text());
    aside_at_[n] = ftell(aside_);
    write_fully(aside_, frame.pixels.data(), frame.pixels.size() * sizeof frame.pixels[0], "the frames kept aside");
}

bool ShownFrames::take_from_aside(int n) {
    auto at = aside_at_.find(n);
    if (at == aside_at_.end()) return false;
    held_ = host::Frame(reader_->width(), reader_->height());
    size_t bytes = held_.pixels.size() * sizeof held_.pixels[0];
    if (fflush(aside_) != 0 || fseek(aside_, at->second, SEEK_SET) != 0 ||
        read_fully(aside_, held_.pixels.data(), bytes, "the frames kept aside") != bytes)
        fail("cannot read the frames of " + in_ + " kept aside");
    held_no_ = n;
    return true;
}

const host::Frame& ShownFrames::require(int n, const std::string& origin) {
    if (n == held_no_) return held_;
    if (read_once_ && take_from_aside(n)) return held_;
    if (reader_->random_access()) {  // a video file: seek to the frame
        stop_if_interrupted();
        first_pass_.reset();
        held_no_ = -1;
        if (!reader_->read_at(n, held_)) frame_past_the_end(origin, n, in_, reader_->frame_count());
        held_no_ = n;
        next_ = n + 1;
        return held_;
    }
    if (n < next_) {  // passed: IN is a file, read again from its start
        reader_ = open_reader(in_);
        next_ = 0;
    }
    // Cleared while held_ is being overwritten, so that a failed read cannot leave the old number
    // on changed pixels.
    held_no_ = -1;
    for (;;) {
        stop_if_interrupted();
        if (!reader_->read(held_)) {
            if (next_ == 0) fail((in_ == "-" ? std::string("standard input") : in_) + " holds no frames");
            frame_past_the_end(origin, n, in_, next_);
        }
        int k = next_++;
        if (first_pass_) first_pass_->frame_done();
        if (k >= *needed_.rbegin()) first_pass_.reset();
        // Kept in passing, since a pipe cannot be read again: on the way to frame 5, a needed
        // frame 2 is set aside as it goes by.
        if (read_once_ && needed_.count(k)) keep_aside(k, held_);
        if (k == n) {
            held_no_ = n;
            return held_;
        }
    }
}

const host::Frame* ShownFrames::get(int n) {
    if (!needed_.count(n)) return nullptr;
    try {
        return &require(n, in_);
    } catch (...) {
        if (!failure_) failure_ = std::current_exception();
        return nullptr;
    }
}

void ShownFrames::rethrow_failure() {
    if (failure_) std::rethrow_exception(failure_);
}

int ShownFrames::frame_count() const {
    // A negative count means the reader cannot tell. With frames 0 and 40 needed the answer is
    // then 41, so no step is refused before reading.
    if (reader_->frame_count() >= 0) return reader_->frame_count();
    return *needed_.rbegin() + 1;
}

}  // namespace cli
