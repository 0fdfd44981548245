// Stopping when asked: SIGINT, SIGTERM and SIGHUP end the program at once,
// whatever it is doing, with the temporary files of unfinished outputs
// removed, and exit 128 + the signal's number. While outputs are moved into
// place a signal is only noted.
#ifndef PELSKARI_FRONTEND_STOPPING_H
#define PELSKARI_FRONTEND_STOPPING_H

#include <signal.h>

#include <string>

namespace frontend {

// At the start (and again in a forked child): the signals are handed to a
// thread of their own, which acts on them.
void catch_interruptions();
// The signal noted while outputs were committed (0: none).
extern volatile sig_atomic_t interrupted;
// Fails with "interrupted" (exit 128 + the signal) when a signal was noted.
void stop_if_interrupted();

// Whether standard error has a line drawn and not ended (a progress line):
// a message on stopping then starts a line of its own.
void note_open_line(bool open);

// A temporary file removed before the program ends on a signal.
void add_temporary_file(const std::string& path);
void remove_temporary_file(const std::string& path);  // renamed or removed: forgotten

// While one lives a signal is only noted, not acted on: made just before
// outputs replace their targets, so a stop never leaves them half replaced.
// The next stop_if_interrupted() acts on the noted signal.
class OutputsCommitted {
public:
    OutputsCommitted();
    ~OutputsCommitted();
    OutputsCommitted(const OutputsCommitted&) = delete;
    OutputsCommitted& operator=(const OutputsCommitted&) = delete;
};

}  // namespace frontend

#endif
