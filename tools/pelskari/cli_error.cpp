/*
 * Throws command line failures as Error objects that carry the exit code.
 */
#include "tools/pelskari/cli_error.h"

#include <errno.h>
#include <string.h>

namespace cli {

void fail(const std::string& message) { throw Error(message); }
void usage_error(const std::string& message) { throw Error(message, EXIT_USAGE); }

// Call it straight after the failure, before another call changes errno.
std::string system_error_text() { return strerror(errno); }

}  // namespace cli
