// The studio where the build lacked its libraries.
#include <stdio.h>

#include "frontend/errors.h"
#include "tools/pelskari/commands.h"

namespace cli {

int run_studio(const CommandLine&) {
    frontend::fail("this pelskari was built without the studio: install libcpp-httplib-dev, nlohmann-json3-dev and "
         "pkg-config, then build again");
}

}  // namespace cli
