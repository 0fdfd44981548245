// The option parser of pelskari: the input is a command line, its words
// separated by NUL bytes. A command line is either understood or refused
// with a usage message; the settings of one understood are applied to the
// filter as render and teach apply them, against the registration record's
// bounds, and the help text of its command is built.
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "host/sim_host.h"
#include "tools/pelskari/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"pelskari"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i]) {
            word.push_back((char)data[i]);
        } else {
            words.push_back(word);
            word.clear();
        }
    }
    if (size > 0) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    try {
        cli::CommandLine cl = cli::parse_command_line((int)words.size(), argv.data());
        if (cl.help) {
            (void)cli::usage_text(cl.command);
            return 0;
        }
        if (cl.command != "render" && cl.command != "teach") return 0;
        // one filter for every input: starting it is what would take the time
        static host::SimHost* h_once = [] {
            host::SimHost* h = new host::SimHost;
            h->start();
            return h;
        }();
        host::SimHost& h = *h_once;
        for (const cli::Step& s : cl.steps)
            if (s.kind == cli::StepKind::setting) frontend::apply_setting(h, s);
    } catch (const frontend::Error&) {
        // refused with a message
    }
    return 0;
}
