/*
 * Tells the user what the taught filter does to the frames and writes the preview pictures asked
 * for. check_previews() runs before any step and refuses targets that clash with inputs, saves or
 * each other; report_teaching() runs after the saves, since it changes the filter's look to
 * measure and draw. Both expand a preview through preview_files(), so the names checked are the
 * names written. The keyed share comes from the filter's own matte output, the colour counts from
 * a saved table file read back.
 */
#include "tools/pelskari/teach_feedback.h"

#include <stdio.h>
#include <strings.h>

#include <algorithm>

#include "core/buffers.h"
#include "frontend/errors.h"
#include "frontend/matte.h"
#include "frontend/name_pattern.h"
#include "frontend/png_io.h"
#include "plugin/plugin.h"
#include "tables/tables.h"

namespace cli {

using frontend::ALPHA_KEYED;
using frontend::FileId;
using frontend::MATTE_KEPT_COLOR;
using frontend::MATTE_KEYED_COLOR;
using frontend::MATTE_MASK_TYPE;
using frontend::NamePattern;
using frontend::StagedFile;
using frontend::alpha_of_matte;
using frontend::fail;
using frontend::frame_to_rgb;
using frontend::parse_name_pattern;
using frontend::refuse_output;
using frontend::same_output;
using frontend::stop_if_interrupted;
using frontend::system_error_text;
using frontend::usage_error;
using frontend::write_png;

namespace {

// The length test keeps the subtraction in range and asks for a name before the suffix: a.PNG (5
// characters) passes, .png alone (4) does not.
bool is_png_name(const std::string& path) {
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
}

// The filter's output of frame n with the given look; nothing else is shown
// over it (no chB frame, no rectangles).
host::Frame output_with_look(host::SimHost& h, int n, int mask_type, int keyed_color, int kept_color) {
    for (int c : {CHECK_CHB_REPLACE, CHECK_CHB_ALONE, CHECK_RANGE_MODE}) h.set_check(c, 0);
    // These settings stay as set here; nothing puts the old look back, so a caller that needs an
    // old value reads it first.
    h.set_track(TRACK_MASK_TYPE, mask_type);
    h.set_track(TRACK_MASK_COLOR1, keyed_color);
    h.set_track(TRACK_MASK_COLOR2, kept_color);
    return h.process(n);
}

void write_preview(const std::string& target, const host::Frame& frame) {
    refuse_output(target, {});  // checked before the saves, and again as it is written
    StagedFile file(target);
    write_png(file.stream(), target, frame_to_rgb(frame));
    file.finish();
    file.publish();
}

std::string percent(size_t part, size_t whole) {
    char text[32];
    // A frame without pixels gives 0.0% instead of a division by zero; 1 of 3 gives 33.3%.
    snprintf(text, sizeof text, "%.1f%%", whole ? 100.0 * (double)part / (double)whole : 0.0);
    return text;
}

}  // namespace

std::vector<std::string> preview_files(const PreviewRequest& preview, const PreviewFrames& frames) {
    NamePattern pattern;
    if (!parse_name_pattern(preview.path, &pattern)) return {preview.path};
    std::vector<std::string> files;
    // The set runs in ascending order, so file i belongs to the i-th frame, which
    // report_teaching() relies on. With frames 0 and 7 and first number 1 the pictures are
    // numbered 1 and 8.
    for (int n : frames.frames) files.push_back(pattern.name(frames.first_number + n));
    return files;
}

void check_previews(const std::vector<PreviewRequest>& previews, const PreviewFrames& frames,
                    const std::vector<FileId>& inputs, const std::vector<std::string>& saves) {
    std::vector<std::pair<std::string, const PreviewRequest*>> written;  // every file, and the preview writing it
    for (const PreviewRequest& p : previews) {
        std::string option = p.matte ? "--preview-matte" : "--preview";
        if (!is_png_name(p.path))
            usage_error(option + " " + p.path + ": name a .png picture or a sequence such as keyed%04d.png");
        for (const std::string& file : preview_files(p, frames)) {
            for (const std::string& save : saves)
                if (same_output(file, save)) usage_error(option + " and a save both name " + save + "; give each its own file");
            // Earlier files of the same preview are compared too, as each is added once it has
            // passed.
            for (const auto& other : written)
                if (same_output(file, other.first))
                    usage_error(option + " and " + (other.second->matte ? "--preview-matte" : "--preview") +
                                " both write " + file + "; give each its own file");
            refuse_output(file, inputs);
            written.emplace_back(file, &p);
        }
    }
}

std::vector<long> colours_per_table(const std::string& table_file) {
    FILE* f = fopen(table_file.c_str(), "rb");
    if (!f) fail("cannot read " + table_file + ": " + system_error_text());
    // One byte more than a table file holds, to tell a longer file.
    std::vector<unsigned char> bytes(TABLE_FILE_BYTES + 1);
    size_t got = fread(bytes.data(), 1, bytes.size(), f);
    bool failed = ferror(f);
    fclose(f);
    std::vector<long> colours(TABLE_COUNT);
    if (failed || !count_table_file_colors(bytes.data(), got, colours.data()))
        fail("cannot read the colour table of " + table_file);
    return colours;
}

void report_teaching(host::SimHost& h, const PreviewFrames& shown, const std::string& table_file,
                     const std::vector<PreviewRequest>& previews) {
    // Read before the first frame is measured: the matte look overwrites TRACK_MASK_COLOR1, and a
    // tint preview would otherwise come out in the matte's keyed colour.
    int tint_color = h.track(TRACK_MASK_COLOR1);
    for (int n : shown.frames) {
        std::vector<unsigned char> alpha =
            alpha_of_matte(output_with_look(h, n, MATTE_MASK_TYPE, MATTE_KEYED_COLOR, MATTE_KEPT_COLOR));
        size_t keyed = std::count(alpha.begin(), alpha.end(), ALPHA_KEYED);
        fprintf(stderr, "frame %d: %s keyed (%zu of %zu pixels)\n", n, percent(keyed, alpha.size()).c_str(), keyed,
                alpha.size());
    }
    std::vector<long> colours = colours_per_table(table_file);
    fputs("colours in each table:", stderr);
    for (int t = 0; t < TABLE_COUNT; ++t) fprintf(stderr, "%s %d: %ld", t ? "," : "", t, colours[t]);
    fputs("\n", stderr);

    for (const PreviewRequest& p : previews) {
        NamePattern pattern;
        std::vector<int> frames(shown.frames.begin(), shown.frames.end());
        // A path without a number pattern gives one file, so the frame list shrinks to the frame
        // shown last and stays as long as files; the loop below indexes both with i.
        if (!parse_name_pattern(p.path, &pattern)) frames = {shown.shown};
        std::vector<std::string> files = preview_files(p, shown);
        for (size_t i = 0; i < files.size(); ++i) {
            stop_if_interrupted();
            // The look is set anew for each picture, since matte and tint previews may follow one
            // another in any order.
            host::Frame out = p.matte ? output_with_look(h, frames[i], MATTE_MASK_TYPE, MATTE_KEYED_COLOR, MATTE_KEPT_COLOR)
                                      : output_with_look(h, frames[i], MASK_TYPE_TINT, tint_color, 0);
            write_preview(files[i], out);
        }
    }
}

}  // namespace cli
