// The steps of a studio session as `pelskari teach` options, so the work done
// by hand can be repeated in batch: settings, clicks, stamps and rectangles in
// the order the filter took them, the files loaded before them and the files
// saved after them.
#ifndef PELSKARI_TOOLS_STUDIO_TEACH_LOG_H
#define PELSKARI_TOOLS_STUDIO_TEACH_LOG_H

#include <string>
#include <vector>

namespace studio {

class TeachLog {
public:
    explicit TeachLog(const std::string& clip) : clip_(clip) {}

    void setting(bool is_check, int index, int value);
    void click(int x, int y, int frame, bool ctrl);
    void stamp(int x, int y, int frame, bool ctrl);
    // Rectangle t as it is now; a run of range messages gives one step.
    void rect(int t, int left, int top, int right, int bottom);
    // The newest correction was dropped.
    void undo();
    void tables_loaded(const std::string& path);
    void corrections_loaded(const std::string& path);
    void tables_cleared();
    void tables_saved(const std::string& path) {
        save_tables_ = path;
        tables_unsaved_ = false;
    }
    void corrections_saved(const std::string& path) {
        save_corrections_ = path;
        corrections_unsaved_ = false;
    }

    // Whether the tables (with the settings their file keeps) or the
    // corrections changed since they were last loaded or saved, or since
    // nothing_unsaved() was called at the start.
    bool tables_unsaved() const { return tables_unsaved_; }
    bool corrections_unsaved() const { return corrections_unsaved_; }
    void nothing_unsaved() { tables_unsaved_ = corrections_unsaved_ = false; }
    // A file saved no longer holds what the filter has (a step before it was undone).
    void mark_unsaved(bool tables, bool corrections) {
        tables_unsaved_ = tables_unsaved_ || tables;
        corrections_unsaved_ = corrections_unsaved_ || corrections;
    }

    // The whole command line, one option per line joined by " \\\n  ".
    std::string command() const;
    // Empty while the command repeats the session exactly; else why not.
    const std::string& inexact() const { return inexact_; }

private:
    enum class Kind { setting, click, stamp, rect };
    struct Entry {
        Kind kind;
        std::string option;
        bool is_check = false;
        int index = 0;  // setting index, or table of a rect
    };
    void drop_if(bool (*pred)(const Entry&));

    std::string clip_, tables_, corrections_, save_tables_, save_corrections_;
    std::vector<Entry> entries_;
    bool corrections_from_file_ = false;
    bool tables_unsaved_ = false, corrections_unsaved_ = false;
    std::string inexact_;
};

// A word for a POSIX shell: as it is when safe, else in single quotes.
std::string shell_word(const std::string& s);

}  // namespace studio

#endif
