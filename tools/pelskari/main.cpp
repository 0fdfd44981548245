// pelskari: the filter on the command line, over the simulated editor.
#include <malloc.h>
#include <stdio.h>

#include <new>

#include "frontend/errors.h"
#include "frontend/files.h"
#include "tools/pelskari/commands.h"
#include "tools/pelskari/options.h"

using frontend::EXIT_FAILED;
using frontend::EXIT_OK;
using frontend::Error;
using frontend::catch_interruptions;
using frontend::hold_closed_standard_streams;
using frontend::interrupted;
using frontend::print_message;

int main(int argc, char** argv) {
    using namespace cli;
    hold_closed_standard_streams();
    catch_interruptions();
    // Frames of several MiB come and go once per frame; keeping freed ones
    // for the next spares the system handing out fresh zeroed pages each time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    try {
        CommandLine cl = parse_command_line(argc, argv);
        if (cl.help) {
            fputs(usage_text(cl.command), stdout);
            return fflush(stdout) == 0 && !ferror(stdout) ? EXIT_OK : EXIT_FAILED;
        }
        if (cl.command == "render") return run_render(cl);
        if (cl.command == "teach") return run_teach(cl);
        if (cl.command == "studio") return run_studio(cl);
        if (cl.command == "join") return run_join(cl);
        if (cl.command == "info") return run_info(cl);
        return run_demo(cl);
    } catch (const Error& e) {
        print_message(e.text);
        return e.code;
    } catch (const std::exception& e) {
        // A signal noted while outputs were committed, and what a step found
        // missing because of it, ends as the signal says.
        if (interrupted) {
            print_message("interrupted");
            return 128 + interrupted;
        }
        if (dynamic_cast<const std::bad_alloc*>(&e)) print_message("out of memory");
        else print_message(e.what());
    }
    return EXIT_FAILED;
}
