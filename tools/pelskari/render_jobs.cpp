#include "tools/pelskari/render_jobs.h"

#include <errno.h>
#include <malloc.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <map>
#include <vector>

#include "core/geometry.h"
#include "frontend/errors.h"
#include "frontend/filter_setup.h"
#include "frontend/matte.h"
#include "frontend/module_files.h"
#include "plugin/plugin.h"
#include "tools/pelskari/frame_window.h"
#include "tools/pelskari/progress.h"

namespace cli {

using frontend::Error;
using frontend::FrameReader;
using frontend::FrameWriter;
using frontend::fail;

namespace {

// Frames smaller than this gain little from workers: handing a frame over
// costs about what the filter spends on it (at 480 x 270 workers were 1.7
// times as fast as one process, at 320 x 180 1.1 times).
const long kMinPixelsForJobs = 480L * 270;
// Frames processed ahead of the next one written, per worker: room for a
// slow frame (a noisy one) while the others go on; up to the most, as far as
// kAheadBytes of frames allow, and never fewer than the least. The frames
// are the output's raw frames: 3 MiB at 1080p 4:2:0, 16 MiB as 10-bit 4:4:4
// with alpha for an encoder that is slower than the workers anyway.
const int kFramesAheadPerJob = 16;
const int kLeastFramesAheadPerJob = 2;
const size_t kAheadBytes = (size_t)256 << 20;
// The memory the render leaves to everything else on the machine.
const double kShareOfMemory = 0.5;
// A worker's own memory beside its frames (the filter's buffers and the
// program), rounded up from what a worker holds resident at 1080p and UHD.
const size_t kFilterBytes = (size_t)48 << 20;
// The most bytes a pixel of a raw frame commonly takes (10-bit 4:4:4 with
// alpha), for the memory a worker is said to hold.
const size_t kMostRawBytesPerPixel = 8;
// The longest error text a worker hands back.
const size_t kMessageBytes = 4096;
// The host's threads per worker by default: with two, a worker's serial
// stages overlap with another's parallel ones on the same cores; frames
// larger than 1080p do better on three (fewer workers, each less often
// waiting for its own serial stages), as measured.
const int kThreadsPerJob = 2;
const int kThreadsPerJobAbove1080p = 3;
const long kPixels1080p = 1920L * 1080;
// The most workers by default for a video file out: its encoder, in the
// render's own process, is the slowest stage (ProRes 4444 at 1080p: about
// 20 frames a second on 15 cores), which this many workers outrun; more
// only hold memory.
const int kJobsForVideoFile = 4;
// The decoder's threads in the render's process, which only decodes: at
// 1080p H.264 four keep ahead of the workers, and each frame thread more is
// a frame more of delay before the first (with 16, the first frame after
// the fork took 0.4 s, with 4, 0.1 s).
const int kDecoderThreads = 4;
// The render's own threads, copying frames into and out of the shared
// memory (and converting those of a PNG input or output).
const int kOwnThreads = 8;
// How often the collecting thread looks up from waiting for the workers.
const int kPollMilliseconds = 100;

// What the render's process sends a worker: frame n to process (its raw
// bytes in the worker's `in` area, frame n + offset's in `chb` when
// has_chb), and the frame count the host reports meanwhile.
struct Job {
    int n;
    int frame_count;
    int has_chb;
    int slot;  // of the shared memory
    size_t in_bytes, chb_bytes;
};

// What a worker answers: once when its filter is set up (n = -1, with the
// filter's chB settings), then for each frame. status is an exit code; other
// than 0 the worker failed, with its message in the `message` area.
struct Answer {
    int n;
    int status;
    int chb;
    int offset;
    int message_bytes;  // the message may hold NULs (kMessageLineBreak)
    int slot;
    size_t out_bytes;   // of the frame converted for the output, in the slot's `out` area
};

size_t frame_bytes(int w, int h) { return (size_t)w * (size_t)h * sizeof(PIXEL_YC); }

// Where each area of the shared memory starts: on its own page, so that
// the conversions find their rows aligned.
size_t page_rounded(size_t n) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (n + page - 1) / page * page;
}

// A worker's memory shared with the render's process, in slots: the raw
// frames in (the frame and its chB frame, as the input holds them) and out
// (as the output takes it); and an error message. While the worker
// processes the frame in one slot, the next frame is put into the other,
// so that it never waits for the render's process between frames. Only the
// pages a frame touches are ever resident.
const int kSlots = 2;

struct Slot {
    unsigned char *in = nullptr, *chb = nullptr, *out = nullptr;
};

struct Shared {
    unsigned char* base = nullptr;
    size_t size = 0;
    Slot slots[kSlots];
    size_t in_room = 0, out_room = 0;
    char* message = nullptr;
};

Shared map_shared(size_t in_room, size_t out_room) {
    Shared s;
    size_t in = page_rounded(in_room), out = page_rounded(out_room), slot = 2 * in + out;
    s.size = kSlots * slot + kMessageBytes;
    void* p = mmap(nullptr, s.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) fail("cannot map memory for the workers: " + frontend::system_error_text());
    s.base = (unsigned char*)p;
    for (int k = 0; k < kSlots; ++k) {
        unsigned char* at = s.base + slot * (size_t)k;
        s.slots[k] = Slot{at, at + in, at + 2 * in};
    }
    s.message = (char*)(s.base + kSlots * slot);
    s.in_room = in_room;
    s.out_room = out_room;
    return s;
}

bool write_all(int fd, const void* data, size_t n) {
    const char* p = (const char*)data;
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= (size_t)put;
    }
    return true;
}

// False at the end of the pipe (the other side gone) or on an error.
bool read_all(int fd, void* data, size_t n) {
    char* p = (char*)data;
    while (n > 0) {
        ssize_t got = read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= (size_t)got;
    }
    return true;
}

// Raw frames into and out of the shared memory, in pieces on the pool's
// threads: the render's process copies every frame twice.
void copy_bytes(unsigned char* to, const unsigned char* from, size_t n, host::ThreadPool& pool) {
    pool.run([&](int id, int count) {
        size_t piece = (n + (size_t)count - 1) / (size_t)count, start = piece * (size_t)id;
        if (start < n) memcpy(to + start, from + start, std::min(piece, n - start));
    });
}

struct Worker {
    pid_t pid = -1;
    int jobs_fd = -1;     // the render's end: jobs to the worker
    int answers_fd = -1;  // the render's end: answers from it
    Shared shared;
    std::deque<int> frames;  // those dealt to it and not yet answered, in order: the first is the one it is on
    bool slot_busy[kSlots] = {};
    bool ready = false;  // its filter set up
};

// A frame a worker answered, to be written in order: from the worker's
// slot (worker set), or copied out of it.
struct DoneFrame {
    Worker* worker = nullptr;
    int slot = 0;
    size_t bytes = 0;
    RawFrame copy;
};

// Runs in the forked worker until the render's process closes its pipe or
// goes; never returns. The filter is started as run_render starts it.
// The conversions the workers run: made before they fork, each worker
// using its own copy.
struct Conversions {
    frontend::RawToFrame* in = nullptr;
    frontend::FrameToRaw* out = nullptr;  // null where the output could not be opened
};

[[noreturn]] void serve(const CommandLine& cl, const std::string& in, int w, int h, int threads, int jobs_fd,
                        int answers_fd, const Shared& shared, const Conversions& convert, bool speaks, pid_t parent) {
    // The render's process acts on stop signals for all; a worker ends with it.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_IGN);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // it went before the line above took effect
    // No standard stream of the render (a pipe in or out) is held open by a
    // worker, and the filter's messages are shown once, by the first.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        if (!speaks) dup2(null_fd, 2);
        if (null_fd > 2) close(null_fd);
    }
    Answer answer{-1, 0, 0, 0, 0, 0, 0};
    auto keep_message = [&](const std::string& text) {
        answer.message_bytes = (int)std::min(text.size(), kMessageBytes);
        memcpy(shared.message, text.data(), (size_t)answer.message_bytes);
    };
    try {
        host::SimHost host;
        host.threads = threads;
        frontend::start_filter(host, filter_setup(cl), in, w, h);
        if (cl.output.alpha) {
            if (host.check(CHECK_CHB_ALONE))
                frontend::usage_error("--alpha needs the mask, which --chb-only does not show");
            if (host.check(CHECK_RANGE_MODE))
                frontend::usage_error("--alpha needs the mask, which --show-ranges does not show");
            frontend::show_matte(host);
        }
        bool chb = host.check(CHECK_CHB_REPLACE) || host.check(CHECK_CHB_ALONE);
        int offset = chb ? host.track(TRACK_CHB_OFFSET) : 0;
        answer.chb = chb;
        answer.offset = offset;
        if (!write_all(answers_fd, &answer, sizeof answer)) _exit(0);

        bool in_place = !(chb && offset == 0) && !cl.output.alpha;
        host::Frame frame(w, h, w), chb_frame(w, h, w);
        Job job{};
        bool has_chb = false;
        host.frame_source = [&](int m) -> const host::Frame* {
            if (m == job.n) return &frame;
            if (has_chb && m == job.n + offset) return &chb_frame;
            return nullptr;
        };
        std::vector<unsigned char> alpha;
        while (read_all(jobs_fd, &job, sizeof job)) {
            answer.n = job.n;  // a failure from here on names the frame
            answer.slot = job.slot;
            if (!convert.out || job.slot < 0 || job.slot >= kSlots || job.in_bytes > shared.in_room ||
                job.chb_bytes > shared.in_room)
                fail("internal error: a job the worker cannot take");
            const Slot& slot = shared.slots[job.slot];
            convert.in->convert(slot.in, job.in_bytes, frame, host.pool());
            has_chb = job.has_chb != 0;
            if (has_chb) convert.in->convert(slot.chb, job.chb_bytes, chb_frame, host.pool());
            host.source_frame_count = job.frame_count;
            const host::Frame* picture = &frame;
            const unsigned char* matte = nullptr;
            if (in_place) {
                host.process_in_place(frame, job.n);
            } else {
                const host::Frame& keyed = host.process(job.n);
                if (cl.output.alpha) {
                    picture = chb ? host.frame_source(job.n + offset) : nullptr;
                    if (!picture) picture = &frame;
                    alpha = frontend::alpha_of_matte(keyed);
                    matte = alpha.data();
                } else {
                    picture = &keyed;
                }
            }
            answer.out_bytes = convert.out->convert(*picture, matte, slot.out, shared.out_room, host.pool());
            if (!write_all(answers_fd, &answer, sizeof answer)) break;
        }
        _exit(0);
    } catch (const Error& e) {
        answer.status = e.code;
        keep_message(e.text);
    } catch (const std::bad_alloc&) {
        answer.status = frontend::EXIT_FAILED;
        keep_message("out of memory");
    } catch (const std::exception& e) {
        answer.status = frontend::EXIT_FAILED;
        keep_message(e.what());
    }
    write_all(answers_fd, &answer, sizeof answer);
    _exit(0);
}


// The worker processes, stopped when they go: told to end by the end of
// their pipe after a render that went well, killed after one that failed.
class Workers {
public:
    ~Workers() { stop(false); }
    std::vector<Worker> list;

    void start(const CommandLine& cl, const std::string& in, int w, int h, int count, int threads,
               const Conversions& convert, size_t in_room, size_t out_room) {
        list.resize((size_t)count);
        for (int k = 0; k < count; ++k) {
            Worker& wk = list[(size_t)k];
            wk.shared = map_shared(in_room, out_room);
            int jobs[2], answers[2];
            if (pipe(jobs) != 0) fail("cannot start the workers: " + frontend::system_error_text());
            if (pipe(answers) != 0) {
                close(jobs[0]);
                close(jobs[1]);
                fail("cannot start the workers: " + frontend::system_error_text());
            }
            fflush(nullptr);  // nothing buffered is written twice
            pid_t parent = getpid();
            pid_t pid = fork();
            if (pid < 0) {
                close(jobs[0]), close(jobs[1]), close(answers[0]), close(answers[1]);
                fail("cannot start the workers: " + frontend::system_error_text());
            }
            if (pid == 0) {
                close(jobs[1]);
                close(answers[0]);
                for (int j = 0; j < k; ++j) {  // the pipes of the workers before it are not its own
                    close(list[(size_t)j].jobs_fd);
                    close(list[(size_t)j].answers_fd);
                }
                serve(cl, in, w, h, threads, jobs[0], answers[1], wk.shared, convert, k == 0, parent);
            }
            close(jobs[0]);
            close(answers[1]);
            wk.pid = pid;
            wk.jobs_fd = jobs[1];
            wk.answers_fd = answers[0];
        }
    }

    // Tells every worker to end once it has answered its jobs.
    void close_jobs() {
        for (Worker& wk : list) {
            if (wk.jobs_fd >= 0) close(wk.jobs_fd);
            wk.jobs_fd = -1;
        }
    }

    // After a failure: every worker killed at once.
    void stop(bool ended_well) {
        for (Worker& wk : list) {
            if (wk.jobs_fd >= 0) close(wk.jobs_fd);
            if (wk.answers_fd >= 0) close(wk.answers_fd);
            wk.jobs_fd = wk.answers_fd = -1;
            if (wk.pid > 0 && !ended_well) kill(wk.pid, SIGKILL);
        }
        for (Worker& wk : list) {
            if (wk.pid > 0) waitpid(wk.pid, nullptr, 0);
            if (wk.shared.base) munmap(wk.shared.base, wk.shared.size);
            wk.pid = -1;
            wk.shared.base = nullptr;
        }
        list.clear();
    }

    // The answer of a worker; fails when it failed or went.
    // on_frame: the frame it is on, -1 when none.
    Answer answer_of(Worker& wk, int on_frame = -1) {
        Answer a{};
        if (!read_all(wk.answers_fd, &a, sizeof a)) died(wk, on_frame);
        if (a.status != 0) {
            std::string message(wk.shared.message, (size_t)std::min(std::max(a.message_bytes, 0), (int)kMessageBytes));
            if (a.n >= 0) message = "frame " + std::to_string(a.n) + ": " + message;
            throw Error(message, a.status);
        }
        return a;
    }

    [[noreturn]] void died(Worker& wk, int on_frame) {
        int status = 0;
        std::string how = "stopped";
        close(wk.answers_fd);
        wk.answers_fd = -1;
        if (waitpid(wk.pid, &status, 0) == wk.pid) {
            wk.pid = -1;
            if (WIFSIGNALED(status))
                how = "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
            else if (WIFEXITED(status))
                how = "ended with exit code " + std::to_string(WEXITSTATUS(status));
        }
        fail("a worker process " + how +
             (on_frame >= 0 ? " while it processed frame " + std::to_string(on_frame)
              : wk.ready   ? std::string(" while it waited for a frame")
                           : std::string(" while it started")) +
             "; the render is stopped");
    }
};

size_t available_memory() {
    long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? (size_t)pages * (size_t)page : 0;
}

}  // namespace

// Frames done ahead of the next one written, at most: frames of `bytes`.
static int frames_ahead(int jobs, size_t bytes) {
    size_t fit = kAheadBytes / std::max(bytes, (size_t)1);
    return std::max(jobs * kLeastFramesAheadPerJob, (int)std::min(fit, (size_t)(jobs * kFramesAheadPerJob)));
}

size_t worker_frame_bytes(int w, int h) {
    // the shared raw frames of its two slots, in and out (about 24 bytes a
    // pixel at most in all: 4:2:0 in and 10-bit 4:4:4 with alpha out, or a
    // chB frame too), the worker's own two frames, the host's copies of the
    // edit buffer and the output, the alpha
    return 3 * kMostRawBytesPerPixel * (size_t)w * (size_t)h + 4 * frame_bytes(w, h) + (size_t)w * (size_t)h;
}

int default_jobs(int w, int h, int threads, bool video_file_out) {
    if ((long)w * h < kMinPixelsForJobs) return 1;
    int cores = host::machine_threads();
    int per_job = threads > 0 ? threads : (long)w * h > kPixels1080p ? kThreadsPerJobAbove1080p : kThreadsPerJob;
    int jobs = std::max(1, cores / per_job);
    if (video_file_out) jobs = std::min(jobs, kJobsForVideoFile);
    size_t memory = available_memory();
    if (memory > 0) {
        // and the frames done ahead of a slow one, held by the render's process
        size_t job_bytes = kFilterBytes + worker_frame_bytes(w, h) +
                           kLeastFramesAheadPerJob * kMostRawBytesPerPixel * (size_t)w * (size_t)h;
        size_t fit = (size_t)((double)memory * kShareOfMemory) / job_bytes;
        jobs = (int)std::min((size_t)jobs, std::max(fit, (size_t)1));
    }
    return jobs;
}

int range_total(const CommandLine& cl, int frame_count) {
    if (frame_count < 0) return -1;
    int last = cl.last_frame >= 0 ? std::min(cl.last_frame, frame_count - 1) : frame_count - 1;
    return std::max(0, last - cl.first_frame + 1);
}

void check_range(const CommandLine& cl, const std::string& in, int frames_seen, int written) {
    std::string name = in == "-" ? std::string("standard input") : in;
    if (frames_seen == 0) fail(name + " holds no frames");
    if (written == 0)
        fail("--frames " + std::to_string(cl.first_frame) + ":" + std::to_string(cl.last_frame) + ": " + name +
             " holds frames 0 to " + std::to_string(frames_seen - 1) + " only");
}

int run_render_jobs(const CommandLine& cl, std::unique_ptr<FrameReader> reader, int jobs) {
    const std::string &in = cl.operands[0], &out = cl.operands[1];
    // the cores shared among the workers (a video file's codecs run on threads of their own)
    int threads = cl.threads > 0 ? cl.threads : std::max(1, host::machine_threads() / jobs);
    frontend::OutputOptions output = cl.output;
    output.first_frame = cl.first_frame;
    int w = 0, h = 0;
    std::unique_ptr<frontend::RawToFrame> from_raw;
    frontend::RawOutput to_raw;
    size_t in_room = 0, out_room = 0;
    Workers workers;
    // Workers for the picture as the reader tells it now.
    auto start_workers = [&] {
        w = reader->width();
        h = reader->height();
        // The workers convert for the output, by a conversion known before
        // it is opened (once their filters are set up, as in one process).
        from_raw = reader->raw_converter();
        to_raw = frontend::raw_output(out, *reader, output);
        in_room = reader->raw_frame_bytes();
        out_room = to_raw.bytes;
        // A video file's decoder holds threads and frames. Workers forked
        // beside it share its pages copy-on-write, and every page it writes
        // afterwards is copied once per worker, each copy stopping the cores
        // its threads run on: at 1080p that was 20 s of system time in a 12 s
        // render. The decoder is let go for the fork and its freed pages
        // handed back; the file stays open (opening it again took 0.5 s
        // beside the workers' start).
        reader->release_decoder(kDecoderThreads);
        malloc_trim(0);
        workers.start(cl, in, w, h, jobs, threads, Conversions{from_raw.get(), to_raw.convert.get()}, in_room,
                      out_room);
    };
    start_workers();
    // Frame 0 is decoded once, by the decoder that reads on, while the
    // workers set up their filters. Where it tells another picture than the
    // file's parameters did, the workers start again for the frame's.
    if (!reader->decode_first_frame()) {
        workers.stop(false);
        start_workers();
    }
    Answer ready{};
    for (Worker& wk : workers.list) ready = workers.answer_of(wk);  // every filter set up, or its error
    for (Worker& wk : workers.list) wk.ready = true;
    bool chb = ready.chb != 0;
    int offset = ready.offset;

    // this process reads and writes raw frames while the workers convert and process them
    host::ThreadPool pool(std::min(host::machine_threads(), kOwnThreads));
    reader->use_threads(&pool);
    std::unique_ptr<FrameReader> chb_reader;
    if (offset > 0 && !reader->from_pipe()) chb_reader = frontend::open_reader(in);
    std::vector<frontend::FileId> loaded;
    frontend::add_file_id(cl.tables, "the table file", &loaded);
    frontend::add_file_id(cl.corrections, "the correction file", &loaded);
    std::unique_ptr<FrameWriter> writer = frontend::open_writer(out, *reader, output, loaded);
    if (!to_raw.convert) fail("internal error: the workers have no conversion for " + out);
    RawFrameWindow window(*reader, std::move(chb_reader), offset, cl.first_frame);

    // This thread deals frames out; a second one collects the answers, and a
    // third writes the frames in order, so that reading, collecting and
    // writing overlap and no answer waits for a write.
    host::ThreadPool write_pool(std::min(host::machine_threads(), kOwnThreads));
    writer->use_threads(&write_pool);
    std::mutex lock;
    std::condition_variable changed;
    // next_write: the next frame the writing thread takes
    int next_write = cl.first_frame, written = 0, dealt = 0, busy = 0, dealt_up_to = cl.first_frame;
    int seen = -1;  // the frames up to the range's end, where it ended the reading
    bool input_done = false, stopping = false;
    std::exception_ptr failure;  // of the collecting or the writing thread
    std::map<int, DoneFrame> done;  // answered, not yet taken by the writing thread
    std::vector<RawFrame> spare;     // copies written, for frames done ahead
    int ahead = frames_ahead(jobs, out_room);
    size_t last_dealt = workers.list.size() - 1;
    auto check_room = [&](size_t bytes, int n) {
        if (bytes > in_room)
            fail(in + ": frame " + std::to_string(n) + " takes " + std::to_string(bytes) + " bytes, more than the " +
                 std::to_string(in_room) + " a worker has room for; render it with --jobs 1");
        return bytes;
    };
    auto hand_over = [&](const RawFrame& raw, unsigned char* to, int n) {
        copy_bytes(to, raw.data(), check_room(raw.size(), n), pool);
        return raw.size();
    };
    // The frames are read straight into the workers' memory where the
    // input allows, the copy saved.
    bool read_into = window.reads_into();
    // Whatever a thread of this process meets stops them all.
    auto fails = [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (!failure) failure = std::current_exception();
        stopping = true;
        changed.notify_all();
    };
    {
        Progress progress(range_total(cl, reader->frame_count()));
        std::thread collector([&] {
            try {
                std::vector<pollfd> polls;
                std::vector<Worker*> polled;
                for (;;) {
                    {
                        std::unique_lock<std::mutex> guard(lock);
                        changed.wait(guard, [&] { return busy > 0 || input_done || stopping; });
                        if (stopping || (busy == 0 && input_done)) return;
                        polls.clear();
                        polled.clear();
                        // the idle ones too (one that goes is noticed at once), but
                        // not those told to end with nothing left to answer
                        for (Worker& wk : workers.list)
                            if (wk.jobs_fd >= 0 || !wk.frames.empty()) {
                                polls.push_back(pollfd{wk.answers_fd, POLLIN, 0});
                                polled.push_back(&wk);
                            }
                    }
                    if (poll(polls.data(), polls.size(), kPollMilliseconds) < 0 && errno != EINTR)
                        fail("cannot wait for the workers: " + frontend::system_error_text());
                    for (size_t k = 0; k < polls.size(); ++k) {
                        if (!polls[k].revents) continue;
                        Worker& wk = *polled[k];
                        int on_frame = -1;
                        bool its_turn;
                        {
                            std::lock_guard<std::mutex> guard(lock);
                            // told to end meanwhile with every job answered: it ended as told
                            if (wk.jobs_fd < 0 && wk.frames.empty()) continue;
                            if (!wk.frames.empty()) on_frame = wk.frames.front();
                            its_turn = on_frame == next_write;
                        }
                        Answer a = workers.answer_of(wk, on_frame);
                        if (a.out_bytes > wk.shared.out_room || a.slot < 0 || a.slot >= kSlots || a.n != on_frame)
                            fail("internal error: a worker's answer that does not fit its job");
                        // The next frame to write stays in the worker's memory
                        // until it is written; one done ahead is copied out, so
                        // that the worker's slot takes the next job meanwhile.
                        DoneFrame frame{&wk, a.slot, a.out_bytes, {}};
                        if (!its_turn) {
                            {
                                std::lock_guard<std::mutex> guard(lock);
                                if (!spare.empty()) {
                                    frame.copy = std::move(spare.back());
                                    spare.pop_back();
                                }
                            }
                            frame.copy.resize(a.out_bytes);
                            copy_bytes(frame.copy.data(), wk.shared.slots[a.slot].out, a.out_bytes, write_pool);
                            frame.worker = nullptr;
                        }
                        std::lock_guard<std::mutex> guard(lock);
                        if (!frame.worker) wk.slot_busy[a.slot] = false;
                        done[a.n] = std::move(frame);
                        wk.frames.pop_front();
                        --busy;
                        changed.notify_all();
                    }
                }
            } catch (...) {
                fails();
            }
        });
        std::thread writing([&] {
            try {
                for (;;) {
                    DoneFrame frame;
                    {
                        std::unique_lock<std::mutex> guard(lock);
                        changed.wait(guard, [&] {
                            return stopping || done.count(next_write) || (input_done && written == dealt);
                        });
                        if (stopping || !done.count(next_write)) return;
                        auto next = done.find(next_write);
                        frame = std::move(next->second);
                        done.erase(next);
                        ++next_write;
                        changed.notify_all();
                    }
                    if (frame.worker)
                        writer->write_raw_from(frame.worker->shared.slots[frame.slot].out, frame.bytes);
                    else
                        writer->write_raw_from(frame.copy.data(), frame.copy.size());
                    progress.frame_done();
                    std::lock_guard<std::mutex> guard(lock);
                    if (frame.worker) frame.worker->slot_busy[frame.slot] = false;
                    else spare.push_back(std::move(frame.copy));
                    ++written;
                    changed.notify_all();
                }
            } catch (...) {
                fails();
            }
        });
        // Ends the collecting and writing threads however this thread leaves.
        struct Join {
            std::thread &a, &b;
            std::mutex& m;
            std::condition_variable& c;
            bool& stop;
            ~Join() {
                {
                    std::lock_guard<std::mutex> guard(m);
                    stop = true;
                    c.notify_all();
                }
                a.join();
                b.join();
            }
        };
        auto rethrow = [&] {
            if (failure) std::rethrow_exception(failure);
        };
        {
            Join join{collector, writing, lock, changed, stopping};
            for (;;) {
                Worker* idle = nullptr;
                int slot = 0;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    // one with a job queued at most and a slot free (its other
                    // one may hold a frame waiting to be written)
                    auto takes = [&](const Worker& wk, size_t queued) {
                        return wk.frames.size() == queued && std::count(wk.slot_busy, wk.slot_busy + kSlots, false) > 0;
                    };
                    changed.wait(guard, [&] {
                        if (stopping) return true;
                        if (dealt_up_to - next_write >= ahead) return false;
                        for (Worker& wk : workers.list)
                            for (size_t queued = 0; queued < (size_t)kSlots; ++queued)
                                if (takes(wk, queued)) return true;
                        return false;
                    });
                    rethrow();
                    if (stopping) break;
                    // in turn, so that every worker has its share, an idle one first
                    for (size_t queued = 0; queued < (size_t)kSlots && !idle; ++queued)
                        for (size_t k = 1; k <= workers.list.size() && !idle; ++k) {
                            Worker& wk = workers.list[(last_dealt + k) % workers.list.size()];
                            if (takes(wk, queued)) {
                                idle = &wk;
                                last_dealt = (last_dealt + k) % workers.list.size();
                            }
                        }
                    for (int k = 0; k < kSlots; ++k)
                        if (!idle->slot_busy[k]) slot = k;
                }
                frontend::stop_if_interrupted();
                // the frame after the range is not read: it may be one that cannot be
                if (cl.last_frame >= 0 && dealt_up_to > cl.last_frame) {
                    seen = dealt_up_to;
                    break;
                }
                const Slot& to = idle->shared.slots[slot];
                int n = -1;
                size_t in_bytes = 0;
                for (;;) {
                    if (read_into ? (in_bytes = window.advance_into(to.in, in_room)) == 0 : !window.advance()) break;
                    n = window.current();
                    if (n >= cl.first_frame) break;  // without random access the frames before the range are read, not processed
                }
                if (n < cl.first_frame || (cl.last_frame >= 0 && n > cl.last_frame)) break;
                Job job{n, std::max(reader->frame_count(), n + 1), 0, slot, 0, 0};
                job.in_bytes = read_into ? check_room(in_bytes, n) : hand_over(window.current_frame(), to.in, n);
                const RawFrame* chb_frame = chb && offset > 0 ? window.get(n + offset) : nullptr;
                if (chb_frame) job.chb_bytes = hand_over(*chb_frame, to.chb, n + offset);
                job.has_chb = chb_frame != nullptr;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    idle->frames.push_back(n);
                    idle->slot_busy[slot] = true;
                    ++busy;
                    ++dealt;
                    dealt_up_to = n + 1;
                    changed.notify_all();
                }
                // a worker gone takes no job; the collector finds its pipe closed and says so
                (void)write_all(idle->jobs_fd, &job, sizeof job);
            }
            {
                std::unique_lock<std::mutex> guard(lock);
                input_done = true;
                // the workers end once they have answered their last jobs,
                // while the others go on and the output is completed
                workers.close_jobs();
                changed.notify_all();
                changed.wait(guard, [&] { return written == dealt || stopping; });
            }
        }
        rethrow();
    }  // the progress line ends here, before anything else is said
    check_range(cl, in, seen >= 0 ? seen : std::max(window.current(), 0), written);
    // The workers are reaped and their memory let go while the encoder
    // drains: both take a while at the end of a video file.
    std::thread reaping([&] { workers.stop(true); });
    struct Reap {
        std::thread& t;
        ~Reap() { t.join(); }
    } reap{reaping};
    writer->finish();
    if (cl.tables.empty()) frontend::warn("no table file was loaded (--tables), so no colour was keyed");
    return frontend::EXIT_OK;
}

}  // namespace cli
