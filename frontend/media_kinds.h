// The kinds of media behind FrameReader and FrameWriter (media.h), one file
// each: open_reader and open_writer choose among them by name and contents.
// A new kind adds its reader or writer here and its choice there.
#ifndef PELSKARI_FRONTEND_MEDIA_KINDS_H
#define PELSKARI_FRONTEND_MEDIA_KINDS_H

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/media.h"
#include "frontend/name_pattern.h"

namespace frontend {

extern const unsigned char kPngSignature[8];

// Whether `in` is a regular file, which can be read again and measured.
bool is_regular(FILE* in);

// YUV4MPEG2 (y4m_media.cpp). The reader's stream is positioned after the
// first bytes, `have`; `owned` streams are closed with the reader.
std::unique_ptr<FrameReader> y4m_reader(const std::string& path, FILE* in, bool owned, const std::string& have);
// In the input's format (4:4:4 from PNG) with the options' changes.
std::unique_ptr<FrameWriter> y4m_writer(const std::string& path, const FrameReader& input, const OutputOptions& options,
                                        const std::vector<FileId>& inputs);
RawOutput y4m_raw_output(const FrameReader& input, const OutputOptions& options);

// PNG (png_media.cpp): pictures one after another in a stream whose
// signature was read, and a numbered sequence of files.
std::unique_ptr<FrameReader> png_stream_reader(const std::string& path, FILE* in, bool owned,
                                               const std::string& display);
std::unique_ptr<FrameReader> png_sequence_reader(const std::string& path, const NamePattern& pattern);
// One picture, or a sequence numbered from first_number.
std::unique_ptr<FrameWriter> png_writer(const std::string& path, bool sequence, const NamePattern& pattern,
                                        long first_number, const std::vector<FileId>& inputs, bool alpha);
[[noreturn]] void single_picture_for_frames(const std::string& path);

// Video files through FFmpeg's libraries (av_media.cpp). The reader takes a
// regular file whose first bytes, `head`, are neither PNG nor YUV4MPEG2;
// null where it is no video file the libraries know. The writer writes the
// container OUT's extension names. Built without the libraries, both fail
// naming the packages to install (the reader only for what looks like video).
std::unique_ptr<FrameReader> video_file_reader(const std::string& path, const std::string& head, FirstFrame first);
std::unique_ptr<FrameWriter> video_file_writer(const std::string& path, const FrameReader& input,
                                               const OutputOptions& options, const std::vector<FileId>& inputs);
// Null where the encoder or container would be refused.
RawOutput video_file_raw_output(const std::string& path, const FrameReader& input, const OutputOptions& options);
// Whether OUT names a video file by its extension: .mov .webm .mkv .mp4.
bool names_video_file(const std::string& path);
extern const char* const kLibavPackages;
// Built without the libraries: fails with `what` and the packages that bring them.
[[noreturn]] void needs_video_libraries(const std::string& what);

}  // namespace frontend

#endif
