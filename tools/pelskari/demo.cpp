#include "tools/pelskari/cli_error.h"
#include "tools/pelskari/commands.h"

namespace cli {

int run_demo(const CommandLine&) { fail("demo: not built yet"); }

}  // namespace cli
