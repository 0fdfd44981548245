/*
 * Builds sections of the help as finished strings; nothing here prints. Most numbers are read from
 * the registration record, the option rows, the pen table and the sample spans at the moment of
 * the call, so a changed default or range shows up without an edit here. Explanations of options
 * pass through wrapped() and wrap(), which break lines; the tables of track bars and check boxes
 * pass through padded() and are not broken. settings_help() ends its list of options with the rows
 * options_help() gives for the settings section. No state is kept between calls.
 */
#include "tools/pelskari/help_sections.h"

#include <algorithm>

#include "core/geometry.h"
#include "core/pens.h"
#include "frontend/module_files.h"
#include "frontend/sample_scale.h"
#include "frontend/setting_options.h"
#include "plugin/plugin.h"
#include "tools/pelskari/command_options.h"

namespace cli {

using frontend::SampleRange;
using frontend::SampleSpans;
using frontend::SettingKind;
using frontend::SettingOption;
using frontend::color_names;
using frontend::kChromaZero;
using frontend::kHostLumaSpan;
using frontend::sample_spans;
using frontend::setting_option_count;
using frontend::setting_options;
using frontend::windows932_to_utf8;

namespace {

// Where the explanations start: of settings and most options, and of the
// longer steps of teach.
const size_t kSettingColumn = 23;
const size_t kStepColumn = 31;
// Counted in bytes, without the line end. Text that does not pass through wrap(), such as the
// literal blocks in settings_help() and conversion_help(), has to be broken by hand.
const size_t kLineWidth = 80;

// The pointer is used without a check, so GetFilterTable() has to return a record before any help
// is made.
const FILTER_DLL& record() { return *GetFilterTable(); }

// The names in the record are code page 932 text, converted here because the help is UTF-8.
std::string track_name(int i) { return windows932_to_utf8(record().track_name[i]); }
std::string check_name(int i) { return windows932_to_utf8(record().check_name[i]); }

// The words of text on lines of at most kLineWidth: the first line starts
// with `line`, the others with `indent`.
std::string wrap(const std::string& text, std::string line, const std::string& indent) {
    // Text is split at single blanks, so two blanks in a row give an empty word and the extra
    // blank survives. has_word tells whether `line` holds a word yet or just its option or indent,
    // after which no separating blank is added.
    std::string out;
    bool has_word = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        // For the last word this lands one past the end of the text, which ends the loop.
        start = end + 1;
        // A line may fill the width exactly: 74 bytes, a blank and a 5-byte word make 80 and stay
        // together, a 6-byte word moves down. Without has_word, a word too long for any line would
        // first push out a line of bare indent; as it is, such a word overruns the width unsplit.
        if (has_word && line.size() + 1 + word.size() > kLineWidth) {
            out += line + "\n";
            line = indent;
            has_word = false;
        }
        line += (has_word ? " " : "") + word;
        has_word = true;
    }
    // The last line is added here, so empty text still gives one line holding just the option or
    // indent.
    return out + line + "\n";
}

std::string paragraph(const std::string& text) { return wrap(text, "", ""); }

// An option and its explanation, which starts at the column (after two
// blanks when the option reaches it).
std::string wrapped(const std::string& option, const std::string& text, size_t column = kSettingColumn) {
    std::string indent(column, ' ');
    // With column 23, a 10-byte option gets 13 blanks and a 21-byte one gets 2. From 22 bytes on
    // the gap stays at 2 and the text starts further right, while its later lines keep to the
    // column. The test comes first because the sizes are unsigned: a longer option would make the
    // subtraction wrap round to a huge count.
    size_t gap = option.size() + 2 > column ? 2 : column - option.size();
    return wrap(text, option + std::string(gap, ' '), indent);
}

// Where the explanations of a section's options start.
size_t column_of(OptionSection section) {
    return section == OptionSection::steps || section == OptionSection::after_steps ? kStepColumn : kSettingColumn;
}

std::string range_of_track(int i) {
    return std::to_string(record().track_s[i]) + ".." + std::to_string(record().track_e[i]);
}

std::string default_of_track(int i, SettingKind kind) {
    int d = record().track_default[i];
    std::string text = std::to_string(d);
    // Only 0 to 7 may index color_names; another default, such as -1, is shown as a bare number.
    if (kind == SettingKind::color && d >= 0 && d < 8) text += " (" + std::string(color_names[d]) + ")";
    return text;
}

// Where an option's value goes and what it starts as, from the record.
std::string setting_of(const SettingOption& o) {
    const FILTER_DLL& r = record();
    // Read before the kind is looked at, so o.check must be a valid index in every row, even in a
    // track, color or matte row whose text does not mention it.
    std::string on_off = r.check_default[o.check] ? "on" : "off";
    switch (o.kind) {
    case SettingKind::track:
    case SettingKind::color:
        return "default " + default_of_track(o.index, o.kind) + ", range " + range_of_track(o.index) + " (track " +
               std::to_string(o.index) + ")";
    case SettingKind::track_switch:
        return "default " + default_of_track(o.index, o.kind) + ", range " + range_of_track(o.index) + " (track " +
               std::to_string(o.index) + "); switches on check " + std::to_string(o.check) + ", " + on_off +
               " at first";
    case SettingKind::check_on:
    // Both kinds show the starting state of the check itself, not of the option: an option that
    // switches off a check which starts on reads "on at first".
    case SettingKind::check_off: return on_off + " at first (check " + std::to_string(o.check) + ")";
    case SettingKind::table_on:
    case SettingKind::table_off: {
        bool any_on = false;
        // o.check is the first of LAST_TABLE consecutive checks, one for each table. A single one
        // that starts on turns "all off" into "some off".
        for (int t = 0; t < LAST_TABLE; ++t) any_on |= r.check_default[o.check + t] != 0;
        return std::string(any_on ? "some" : "all") + " off at first (checks " + std::to_string(o.check) + ".." +
               std::to_string(o.check + LAST_TABLE - 1) + " for tables 1.." + std::to_string(LAST_TABLE) + ")";
    }
    case SettingKind::matte:
        return "sets tracks " + std::to_string(TRACK_MASK_TYPE) + ", " + std::to_string(TRACK_MASK_COLOR1) + " and " +
               std::to_string(TRACK_MASK_COLOR2);
    }
    // Reached by a kind without a case above; settings_help() then prints a line of blanks below
    // the explanation.
    return "";
}

// At least one blank always follows, so columns cannot run together: "12" in width 4 gets two
// blanks, while the 11 bytes of "-1000..1000" in width 10 get one and push the rest of that row to
// the right.
std::string padded(std::string text, size_t width) { return text + std::string(width > text.size() ? width - text.size() : 1, ' '); }

}  // namespace

std::string settings_help() {
    const FILTER_DLL& r = record();
    std::string out =
        "Settings (the filter window's track bars and check boxes). Files are loaded\n"
        "first, then the settings apply one after another in the order given: a setting\n"
        "on the command line wins over one stored in a table file, and in teach a\n"
        "--color-width, --width-assist or --pen affects the clicks after it, not those\n"
        "before it.\n";
    for (size_t k = 0; k < setting_option_count; ++k) {
        const SettingOption& o = setting_options[k];
        // An empty value string marks an option that takes no value; the blank before it is then
        // left out too.
        std::string head = "  " + std::string(o.name) + (*o.value ? " " + std::string(o.value) : "");
        // The empty option in the second call becomes blanks up to the column, so the default and
        // range line up under the explanation.
        out += wrapped(head, o.help) + wrapped("", setting_of(o));
    }
    // These rows follow without a heading, as part of the same list; column_of() gives them the
    // same column.
    out += options_help(OptionSection::settings);

    // The widths 4, 9 and 10 are repeated in the loop below and have to change together with it.
    out += "\nTrack bars (--track N=V), as the filter registers them:\n  " + padded("N", 4) + padded("default", 9) +
           padded("range", 10) + "name\n";
    for (int i = 0; i < r.track_n; ++i)
        out += "  " + padded(std::to_string(i), 4) + padded(std::to_string(r.track_default[i]), 9) +
               padded(range_of_track(i), 10) + track_name(i) + "\n";
    out += "\nCheck boxes (--check N=V, 0 or 1):\n  " + padded("N", 4) + padded("default", 9) + "name\n";
    for (int i = 0; i < r.check_n; ++i)
        out += "  " + padded(std::to_string(i), 4) + padded(r.check_default[i] ? "on" : "off", 9) + check_name(i) + "\n";
    return out;
}

std::string options_help(OptionSection section) {
    std::string out;
    for (size_t k = 0; k < command_option_count; ++k) {
        const CommandOption& o = command_options[k];
        // Rows come out in table order, and a section without rows gives an empty string.
        if (o.section != section) continue;
        std::string head = "  " + std::string(o.name) + (*o.value ? " " + std::string(o.value) : "");
        out += wrapped(head, o.help, column_of(section));
    }
    return out;
}

// "y = (Y - 16) * 4096 / 219, c = (C - 128) * 4096 / 224" for a range.
static std::string formulas(SampleRange range) {
    const SampleSpans& s = sample_spans(range);
    std::string host = std::to_string(kHostLumaSpan);
    // A base of 0 is left out, giving "Y * ..." rather than "(Y - 0) * ...".
    std::string luma = s.luma_base ? "(Y - " + std::to_string(s.luma_base) + ")" : "Y";
    return "y = " + luma + " * " + host + " / " + std::to_string(s.luma_span) + ", c = (C - " +
           std::to_string(kChromaZero) + ") * " + host + " / " + std::to_string(s.chroma_span);
}

// Only the scale's limits and the formulas are computed; the rest is fixed prose that has to be
// edited by hand when the conversion changes.
std::string conversion_help() {
    std::string half = std::to_string(kHostLumaSpan / 2);
    return "Conversion to the filter's YC scale (y 0.." + std::to_string(kHostLumaSpan) + ", cb and cr -" + half + ".." +
           half + "), BT.601:\n"
           "  YUV4MPEG2, limited range: " + formulas(SampleRange::limited) + ";\n"
           "    with XCOLORRANGE=FULL in the header: " + formulas(SampleRange::full) + ";\n"
           "    rounded; back the same way, clamped to 0..255. Subsampled chroma stands for\n"
           "    its whole block on the way in and is the block's mean on the way out, so\n"
           "    unchanged pixels come back exactly. Mono output drops the chroma; mono\n"
           "    without a range tag is full range (as ffmpeg has it), and a colour stream\n"
           "    made mono is written full range with XCOLORRANGE=FULL.\n"
           "  PNG: every colour type and depth, samples as stored (16 bits rounded to 8,\n"
           "    no gamma), alpha composed over black; by the editor's own full-range\n"
           "    BT.601 conversion, and back. A PNG may come on standard input too.\n"
           "  Video files: decoded to RGB by the matrix and range the stream tells\n"
           "    (BT.601, BT.709, BT.2020; untagged: BT.601 up to 576 lines, else BT.709,\n"
           "    limited range), by libswscale with bicubic, accurate rounding, full chroma\n"
           "    interpolation, bit-exact (the ffmpeg program's scale flags F =\n"
           "    bicubic+accurate_rnd+full_chroma_int+bitexact), then as PNG. 8-bit YUV\n"
           "    goes to 4:4:4 first, in its own range, and on to RGB by the same sums:\n"
           "    scale=flags=F,format=yuv444p,scale=in_color_matrix=M:flags=F in the\n"
           "    program's words. More than 8 bits go straight to RGB and are kept up to\n"
           "    the YC scale. Written back from RGB by libswscale with the same flags,\n"
           "    tagged with the matrix used (limited range YUV, or RGB for FFV1). See\n"
           "    frontend/av/colour.h and codec_picture.h.\n";
}

std::string pens_help() {
    std::string out = "Pens (--pen N): a click samples every pixel under the pen, a stamp covers them:\n";
    int reach_of_largest = 0;
    for (int n = 1; n <= PEN_MAX; ++n) {
        pen_cell cells[PEN_MAX_CELLS];
        int count = pen_cells(n, cells);
        // Starting from 0 keeps the clicked pixel inside the box whatever the cells are. Cells
        // with dx and dy of 0 and 1 give a width and height of 2.
        int left = 0, right = 0, top = 0, bottom = 0;
        for (int c = 0; c < count; ++c) {
            left = std::min(left, cells[c].dx);
            right = std::max(right, cells[c].dx);
            top = std::min(top, cells[c].dy);
            bottom = std::max(bottom, cells[c].dy);
        }
        int w = right - left + 1, h = bottom - top + 1;
        std::string shape;
        // The single pixel is tested first because it would also pass as a full 1x1 box. Cells
        // that fill their box are a rectangle; anything else is called a disc, so 5 cells in a 3x3
        // box read "a 5-pixel disc 3 across".
        if (count == 1) shape = "the pixel clicked";
        else if (count == w * h) shape = std::to_string(w) + "x" + std::to_string(h) + " pixels";
        else shape = "a " + std::to_string(count) + "-pixel disc " + std::to_string(w) + " across";
        // No cell to the left of the click or above it means that the click is the top left
        // corner.
        if (count > 1) shape += left == 0 && top == 0 ? ", the click at its top left" : ", around the click";
        out += "  " + std::to_string(n) + "  " + shape + "\n";
        // left and top are 0 or negative, so they are negated to compare as distances: bounds of
        // -3 and 3 both ways give a reach of 3.
        if (n == PEN_MAX) reach_of_largest = std::max({-left, right, -top, bottom});
    }
    const FILTER_DLL& r = record();
    // The box is worked out below as (channel + a) * p / 200 for channels 0 and 255, in whole
    // numbers rounded down. With p = 10 and a = 50, black gets 500 / 200 = 2 and white 3050 / 200
    // = 15.
    int p = r.track_default[TRACK_COLOR_WIDTH], a = r.track_default[TRACK_WIDTH_AID];
    out += paragraph("Every pixel sampled adds its own box of colours, so a click within " +
                     std::to_string(reach_of_largest) + " pixels of the subject with pen " + std::to_string(PEN_MAX) +
                     " takes the subject's colours too: click well inside the background, or use a smaller pen "
                     "near edges. With the defaults (--color-width " + std::to_string(p) + ", --width-assist " +
                     std::to_string(a) + ") a black channel gets a box of " + std::to_string(a * p / 200) +
                     " values either side, a white one of " + std::to_string((255 + a) * p / 200) + ".");
    return out;
}

std::string frame_limit_help() {
    std::string side = std::to_string(LARGEST_FRAME_SIDE);
    // The command is added after the paragraph, outside wrap(), so that it stays on one line for
    // copying. In ffmpeg's scale filter, -2 picks the height that keeps the proportions, made
    // even.
    return paragraph("Frames up to " + side + "x" + side + ", the largest the filter takes (UHD and 4096-wide "
                     "clips included: the editor's largest frame is made to fit the input); scale larger ones "
                     "down first with ffmpeg's scale filter, for example:") +
           "  ffmpeg -i big.mp4 -vf scale=" + side + ":-2 -f yuv4mpegpipe - | pelskari render - OUT ...\n";
}

}  // namespace cli
