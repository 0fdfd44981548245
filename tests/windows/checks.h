// Checks of the real plug-in through the Windows test host.
#ifndef PELSKARI_TESTS_WINDOWS_CHECKS_H
#define PELSKARI_TESTS_WINDOWS_CHECKS_H

#include <string>

namespace checks {

// Runs every check on the module at `path`; prints each failure and a summary.
// Returns 0 when all passed.
int run_all(const std::string& path);

}  // namespace checks

#endif
