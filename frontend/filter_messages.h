// The filter's messages outside the editor: what a message box of the filter
// said, in Japanese (UTF-8) and in English, from the one table of English
// texts beside the filter's own (core/texts_english.h).
#ifndef PELSKARI_FRONTEND_FILTER_MESSAGES_H
#define PELSKARI_FRONTEND_FILTER_MESSAGES_H

#include <string>

namespace frontend {

// The English of `shown`, a text the filter showed (Windows-932, conversions
// filled in), with the same values in it; empty when it is none of the
// filter's texts.
std::string english_message(const std::string& shown);

// The Japanese as UTF-8 and, on a line of its own after it, the English;
// `verbatim` (a path the filter quoted) is kept byte for byte.
std::string japanese_and_english(const std::string& shown, const std::string& verbatim = "");

}  // namespace frontend

#endif
