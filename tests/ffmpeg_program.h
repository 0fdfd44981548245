// The ffmpeg program, which the tests of real media use to make their clips
// and to decode what pelskari wrote, as a reference.
#ifndef PELSKARI_TESTS_FFMPEG_PROGRAM_H
#define PELSKARI_TESTS_FFMPEG_PROGRAM_H

#include <string>

namespace ffmpeg_program {

// Whether the ffmpeg program is on PATH.
bool available();
// Whether it has the encoder of that name (libx265, libvpx-vp9, prores_ks ...).
bool has_encoder(const std::string& name);
// The standard output of a shell command; *status its exit status (-1 when
// it did not exit).
std::string output_of(const std::string& command, int* status = nullptr);

}  // namespace ffmpeg_program

#endif
