#include "frontend/module_files.h"

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_dialog.h"
#include "core/texts.h"
#include "frontend/errors.h"
#include "frontend/files.h"
#include "frontend/filter_messages.h"
#include "platform/headless/model.h"
#include "ui/ui.h"

namespace frontend {

static std::string convert_part(const std::string& text) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1) return text;
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
        char buffer[256];
        char* o = buffer;
        size_t out_left = sizeof buffer;
        size_t r = iconv(cd, &in, &in_left, &o, &out_left);
        out.append(buffer, o - buffer);
        if (r == (size_t)-1 && errno != E2BIG) {  // a byte that is no Windows-932: show it as '?'
            out.push_back('?');
            ++in;
            --in_left;
        }
    }
    iconv_close(cd);
    return out;
}

std::string windows932_to_utf8(const std::string& text, const std::string& verbatim) {
    size_t at = verbatim.empty() ? std::string::npos : text.find(verbatim);
    if (at == std::string::npos) return convert_part(text);
    return convert_part(text.substr(0, at)) + verbatim +
           windows932_to_utf8(text.substr(at + verbatim.size()), verbatim);
}

// The filter's messages that tell of a file command that did its work, with
// a remark; the text up to the first value put in.
static const char* const kNotices[] = {TEXT_CSV_TOO_MANY};

static bool is_notice(const std::string& shown) {
    for (const char* notice : kNotices) {
        std::string head = notice;
        head = head.substr(0, head.find('%'));
        if (shown.compare(0, head.size(), head) == 0) return true;
    }
    return false;
}

// Presses a file button with the dialog answered by path; fails with the
// filter's message when it shows one, warns when the message is a notice.
static void press_file_button(host::SimHost& h, int button, const std::string& path, const char* what) {
    if (path.size() >= FILE_NAME_BYTES)
        fail(std::string("the ") + what + " name " + path + " is too long for the filter's file dialog (at most " +
             std::to_string(FILE_NAME_BYTES - 1) + " bytes)");
    headless::clear_message_boxes();
    size_t dialogs = h.dialog_calls.size();
    h.dialog_answers.clear();
    h.answer_dialog(path);
    h.command(button);
    bool asked = h.dialog_calls.size() > dialogs;
    h.dialog_answers.clear();
    const auto& boxes = headless::message_boxes();
    if (!boxes.empty() && is_notice(boxes.front().text)) {
        warn(std::string("the ") + what + " " + path + ": " + japanese_and_english(boxes.front().text, path));
        return;
    }
    if (!boxes.empty()) fail(std::string("the filter refused the ") + what + " " + path + ": " +
                             japanese_and_english(boxes.front().text, path));
    if (!asked) fail(std::string("the filter did not open its file dialog for the ") + what + " " + path);
}

// Only a regular file is loaded: a pipe or a device (/dev/zero, a FIFO no
// one writes to) could hold the load forever, so it is told by its kind
// before anything opens it.
static void require_file(const std::string& path, const char* what) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) fail(std::string("cannot read the ") + what + " " + path + ": " + system_error_text());
    if (S_ISDIR(st.st_mode)) fail(std::string("cannot read the ") + what + " " + path + ": it is a directory");
    if (!S_ISREG(st.st_mode))
        fail(std::string("cannot read the ") + what + " " + path + ": it is no regular file (" + kind_of_file(st) +
             "), and the filter loads only files");
    if (access(path.c_str(), R_OK) != 0)
        fail(std::string("cannot read the ") + what + " " + path + ": " + system_error_text());
}

void load_tables(host::SimHost& h, const std::string& path) {
    require_file(path, "table file");
    press_file_button(h, BUTTON_TABLE_LOAD, path, "table file");
}

// The corrections recorded, as the filter window's title shows them.
static int corrections_shown(host::SimHost& h) {
    int count = -1;
    if (sscanf(h.filter_window_title().c_str(), TEXT_STEP_COUNT_TITLE, &count) != 1) return -1;
    return count;
}

void load_corrections(host::SimHost& h, const std::string& path) {
    require_file(path, "correction file");
    press_file_button(h, BUTTON_CSV_LOAD, path, "correction file");
    // The filter takes a file without one readable record as an empty log,
    // without a word: most likely the wrong file was named.
    struct stat st;
    if (corrections_shown(h) == 0 && stat(path.c_str(), &st) == 0 && st.st_size > 0)
        warn("the correction file " + path + " (" + std::to_string((long long)st.st_size) +
             " bytes) holds no correction the filter could read; none was loaded");
}

void refuse_replacing_special_file(const std::string& path, const char* what) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        fail(std::string("cannot save the ") + what + " as " + path +
             ": it is no regular file, and the filter's save would put a file in its place");
}

void refuse_module_save(const std::string& path, const char* what, const std::vector<FileId>& reads) {
    refuse_output(path, reads);
    refuse_replacing_special_file(path, what);
}

void save_tables(host::SimHost& h, const std::string& path) {
    refuse_replacing_special_file(path, "table file");
    press_file_button(h, BUTTON_TABLE_SAVE, path, "table file");
}

void save_corrections(host::SimHost& h, const std::string& path) {
    refuse_replacing_special_file(path, "correction file");
    press_file_button(h, BUTTON_CSV_SAVE, path, "correction file");
}

}  // namespace frontend
