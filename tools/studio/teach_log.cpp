/*
 * Keeps the session's steps as ready-made option text in one ordered list, from which command()
 * builds the line that repeats them. A step is either appended or folded into the last entry,
 * while a load or a clear removes the entries it makes void. Two flags follow unsaved work
 * separately for tables and corrections, and inexact_ holds the reason when the list can no longer
 * express what was done.
 */
#include "tools/studio/teach_log.h"

#include "core/settings.h"
#include "frontend/setting_options.h"

namespace studio {

namespace {

bool is_mode_check(int index) {
    return index == CHECK_PICK_MODE || index == CHECK_RECORD_MODE || index == CHECK_RANGE_MODE;
}

const setting_row& row_of(bool is_check, int index) { return is_check ? check_row(index) : track_row(index); }

// The settings a table file carries (and a load sets): those with a word.
bool stored_with_tables(bool is_check, int index) { return row_of(is_check, index).word != SETTINGS_WORD_NONE; }

// The command line's option that sets exactly this setting to this value and
// nothing more, with its value; empty when there is none.
std::string named_option(bool is_check, int index, int value) {
    using frontend::SettingKind;
    // The first matching row wins, so the order of setting_options decides which name is used.
    for (size_t k = 0; k < frontend::setting_option_count; ++k) {
        const frontend::SettingOption& o = frontend::setting_options[k];
        if (!is_check && (o.kind == SettingKind::track || o.kind == SettingKind::color) && o.index == index)
            return o.name + " " + std::to_string(value);
        if (is_check && (o.kind == (value ? SettingKind::check_on : SettingKind::check_off)) && o.check == index)
            return o.name;
        // One table option covers LAST_TABLE consecutive checks from o.check on, and its value
        // counts from 1: index o.check + 2 gives 3.
        if (is_check && (o.kind == (value ? SettingKind::table_on : SettingKind::table_off)) && index >= o.check &&
            index < o.check + LAST_TABLE)
            return o.name + " " + std::to_string(index - o.check + 1);
    }
    return "";
}

// By its option where there is one, else by index.
std::string setting_option(bool is_check, int index, int value) {
    std::string named = named_option(is_check, index, value);
    if (!named.empty()) return named;
    // The fallback carries index and value together, as in "--track 5=40".
    return std::string(is_check ? "--check " : "--track ") + std::to_string(index) + "=" + std::to_string(value);
}

std::string point(int x, int y, int frame, bool ctrl) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(frame) + (ctrl ? ",ctrl" : "");
}

}  // namespace

std::string shell_word(const std::string& s) {
    // An empty string counts as unsafe, so it comes out as '' and remains a word of its own.
    bool safe = !s.empty();
    // The bytes are read as unsigned because isalnum is undefined for negative values other than
    // EOF.
    for (unsigned char c : s)
        if (!(isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/' || c == ',' || c == '=' || c == '+' || c == ':'))
            safe = false;
    if (safe) return s;
    std::string out = "'";
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // reopens them: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void TeachLog::setting(bool is_check, int index, int value) {
    if (is_check && is_mode_check(index)) return;  // teach chooses the mode of each step itself
    if (stored_with_tables(is_check, index)) tables_unsaved_ = true;
    std::string option = setting_option(is_check, index, value);
    // Only the last entry may be overwritten. With values 10, 20, a click, then 30, the log keeps
    // 20, the click and 30, so the click is repeated under the value it was made with.
    if (!entries_.empty()) {
        Entry& last = entries_.back();
        if (last.kind == Kind::setting && last.is_check == is_check && last.index == index) {
            last.option = option;  // a slider dragged through many values
            return;
        }
    }
    entries_.push_back(Entry{Kind::setting, option, is_check, index});
}

void TeachLog::click(int x, int y, int frame, bool ctrl) {
    entries_.push_back(Entry{Kind::click, "--click " + point(x, y, frame, ctrl)});
    tables_unsaved_ = true;
}

void TeachLog::stamp(int x, int y, int frame, bool ctrl) {
    entries_.push_back(Entry{Kind::stamp, "--stamp " + point(x, y, frame, ctrl)});
    corrections_unsaved_ = true;
}

void TeachLog::rect(int t, int left, int top, int right, int bottom) {
    std::string option = "--rect " + std::to_string(t) + "," + std::to_string(left) + "," + std::to_string(top) + "," +
                         std::to_string(right) + "," + std::to_string(bottom);
    tables_unsaved_ = true;
    // Each option holds the whole rectangle, so the newest replaces the one before it, provided no
    // other step came between.
    if (!entries_.empty() && entries_.back().kind == Kind::rect && entries_.back().index == t) {
        entries_.back().option = option;
        return;
    }
    entries_.push_back(Entry{Kind::rect, option, false, t});
}

void TeachLog::undo() {
    corrections_unsaved_ = true;
    // Stamps may lie behind later settings or clicks, so the search runs backwards past them.
    // Testing before the decrement ends the loop at 0 without wrapping the unsigned index.
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].kind == Kind::stamp) {
            entries_.erase(entries_.begin() + i);
            return;
        }
    // Reached only when no stamp is logged, so the correction dropped can only have come from the
    // file, which --corrections would load again in full.
    if (corrections_from_file_)
        inexact_ = "an undo took back a correction of the loaded correction file, which teach cannot repeat";
}

// The entries kept stay in their order, which the command depends on. The predicate is a plain
// function pointer, so a lambda passed here cannot capture.
void TeachLog::drop_if(bool (*pred)(const Entry&)) {
    std::vector<Entry> kept;
    for (const Entry& e : entries_)
        if (!pred(e)) kept.push_back(e);
    entries_.swap(kept);
}

void TeachLog::tables_loaded(const std::string& path) {
    // A load replaces the tables, the rectangles and the settings stored with them.
    drop_if([](const Entry& e) {
        return e.kind == Kind::click || e.kind == Kind::rect ||
               (e.kind == Kind::setting && stored_with_tables(e.is_check, e.index));
    });
    tables_ = path;
    tables_unsaved_ = false;
    // The reason is recognised by a word in its text: "clear" here and "undo" in
    // corrections_loaded(). Rewording either message must keep its word.
    if (inexact_.find("clear") != std::string::npos) inexact_.clear();
}

void TeachLog::corrections_loaded(const std::string& path) {
    drop_if([](const Entry& e) { return e.kind == Kind::stamp; });
    corrections_ = path;
    corrections_from_file_ = true;
    corrections_unsaved_ = false;
    if (inexact_.find("undo") != std::string::npos) inexact_.clear();
}

void TeachLog::tables_cleared() {
    tables_unsaved_ = true;
    drop_if([](const Entry& e) { return e.kind == Kind::click; });
    // Without a loaded file, dropping the clicks is enough. With one, --tables would bring its
    // colours back.
    if (!tables_.empty())
        inexact_ = "the colours of the loaded table file were cleared, which teach cannot repeat";
}

std::string TeachLog::command() const {
    std::vector<std::string> words{"pelskari teach " + shell_word(clip_)};
    if (!tables_.empty()) words.push_back("--tables " + shell_word(tables_));
    if (!corrections_.empty()) words.push_back("--corrections " + shell_word(corrections_));
    // Corrections are saved if a file of them was loaded or saved, or if a stamp remains in the
    // list.
    bool stamps = corrections_from_file_ || !save_corrections_.empty();
    for (const Entry& e : entries_) {
        words.push_back(e.option);
        if (e.kind == Kind::stamp) stamps = true;
    }
    // A placeholder name stands in until the user has saved a file.
    words.push_back("--save " + shell_word(save_tables_.empty() ? "TABLES.kari" : save_tables_));
    if (stamps)
        words.push_back("--save-corrections " +
                        shell_word(save_corrections_.empty() ? "CORRECTIONS.csv" : save_corrections_));
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i ? " \\\n  " : "") + words[i];
    return out;
}

}  // namespace studio
