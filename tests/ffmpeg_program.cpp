/*
 * Runs shell commands and captures their output, and uses the shell to find out what the installed
 * ffmpeg can do.
 */
#include "tests/ffmpeg_program.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

namespace ffmpeg_program {

bool available() {
    // Asked once per process, then remembered.
    static const bool have = system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return have;
}

bool has_encoder(const std::string& name) {
    int status = -1;
    std::string said = output_of("ffmpeg -hide_banner -v error -h encoder=" + name + " 2>&1", &status);
    // The exit status alone does not prove that the encoder exists, so its help heading must
    // appear too.
    return available() && status == 0 && said.find("Encoder " + name + " [") != std::string::npos;
}

std::string output_of(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    // Leaves *status untouched.
    if (!p) return out;
    char buffer[1 << 16];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, got);
    int s = pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

}  // namespace ffmpeg_program
