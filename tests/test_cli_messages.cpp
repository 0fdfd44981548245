// The filter's messages in English: each text of the table, filled in as the
// filter fills it in, comes back in English with the same values.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "core/texts_english.h"
#include "frontend/filter_messages.h"

namespace {

// A path whose double-byte name has 0x5C trail bytes ("表" and "ソ") and a bracket.
const char kPath[] = "C:\\\x95\x5c\\\x83\x5c]x.kari";
const int kCount = 1000000;

// Fills in format as wsprintfA does for the filter's texts: %d before %s where both appear.
std::string filled(const char* format) {
    char out[1024];
    const char* d = strstr(format, "%d");
    const char* s = strstr(format, "%s");
    if (d && s) snprintf(out, sizeof out, format, kCount, kPath);
    else if (d) snprintf(out, sizeof out, format, kCount);
    else snprintf(out, sizeof out, format, kPath);
    return out;
}

}  // namespace

TEST(CliMessages, EveryTextComesBackInEnglishWithItsValues) {
    struct Row {
        const char* text;
        const char* english;
    };
#define ROW(text, english) {text, english},
    const Row rows[] = {ENGLISH_TEXTS(ROW)};
#undef ROW
    for (const Row& r : rows) {
        std::string english = frontend::english_message(filled(r.text));
        EXPECT_EQ(english, filled(r.english)) << r.english;
    }
}

TEST(CliMessages, OtherTextsHaveNoEnglish) {
    std::string cut = filled(TEXT_CSV_TOO_MANY);
    cut.pop_back();  // the closing bracket
    std::string letters = filled(TEXT_CSV_TOO_MANY);
    letters.replace(letters.find("1000000"), 7, "many");
    for (const std::string& text : {std::string(), std::string("unrelated"), std::string("[C:\\x.kari]"), cut, letters})
        EXPECT_EQ(frontend::english_message(text), "") << text;
}
