/*
 * Turns a finished message back into its format and values, then rebuilds it in English. Each
 * table row is tried by match, which collects the text behind every conversion; fill_in puts those
 * values into the row's English. japanese_and_english joins both languages with kMessageLineBreak,
 * so print_message shows them as two lines.
 */
#include "frontend/filter_messages.h"

#include <vector>

#include "core/texts_english.h"
#include "frontend/errors.h"
#include "frontend/module_files.h"

namespace frontend {

namespace {

struct EnglishText {
    const char* text;  // Windows-932, with %s and %d as the filter fills them in
    const char* english;
};

#define ENGLISH_ROW(text, english) {text, english},
const EnglishText kEnglishTexts[] = {ENGLISH_TEXTS(ENGLISH_ROW)};
#undef ENGLISH_ROW

// Matches shown[at..] against format[f..], collecting what each conversion
// stands for; %s takes any bytes (the shortest that lets the rest match), %d
// an optional minus and digits.
bool match(const std::string& format, size_t f, const std::string& shown, size_t at,
           std::vector<std::string>& values) {
    // Recursion happens only at a conversion; plain bytes are compared in this loop. With "%s: %d"
    // and "a: b: 12", %s first stops at "a", %d then fails on "b", and %s grows to "a: b" before
    // %d takes "12".
    while (f < format.size()) {
        if (format[f] == '%' && f + 1 < format.size() && (format[f + 1] == 's' || format[f + 1] == 'd')) {
            bool digits = format[f + 1] == 'd';
            size_t end = at;
            if (digits) {
                if (end < shown.size() && shown[end] == '-') ++end;
                size_t first = end;
                while (end < shown.size() && shown[end] >= '0' && shown[end] <= '9') ++end;
                // A lone minus is no number.
                if (end == first) return false;
            }
            for (;; ++end) {
                values.push_back(shown.substr(at, end - at));
                if (match(format, f + 2, shown, end, values)) return true;
                values.pop_back();
                // A number gets one try with its whole run of digits; only %s grows and tries
                // again.
                if (digits || end >= shown.size()) return false;
            }
        }
        if (at >= shown.size() || shown[at] != format[f]) return false;
        ++f;
        ++at;
    }
    return at == shown.size();
}

std::string fill_in(const char* english, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (const char* p = english; *p; ++p) {
        // Values go in by position, so a row's English must keep the conversions in the order of
        // its original text. One without a value left is copied as it stands.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next < values.size()) {
            out += values[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::string english_message(const std::string& shown) {
    // The first matching row wins, so a broad format placed earlier hides a narrower one after it.
    for (const EnglishText& t : kEnglishTexts) {
        std::vector<std::string> values;
        if (match(t.text, 0, shown, 0, values)) return fill_in(t.english, values);
    }
    return "";
}

std::string japanese_and_english(const std::string& shown, const std::string& verbatim) {
    std::string english = english_message(shown);
    std::string japanese = windows932_to_utf8(shown, verbatim);
    return english.empty() ? japanese : japanese + kMessageLineBreak + english;
}

}  // namespace frontend
