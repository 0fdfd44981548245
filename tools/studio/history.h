// The steps of a studio session as the page made them, to undo one by
// replaying the others on a fresh filter and to redo it by making it again.
// A step keeps what it needs to be made again exactly: the frame it was made
// on, the mouse mode then, the messages of a drag, a setting's value, the
// answers given to the filter's questions.
#ifndef PELSKARI_TOOLS_STUDIO_HISTORY_H
#define PELSKARI_TOOLS_STUDIO_HISTORY_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace studio {

struct Step {
    enum class Kind { drag, setting, key, button, saved };
    Kind kind = Kind::drag;
    int frame = 0;
    int modes[3] = {0, 0, 0};             // the pick, record and range boxes during a drag
    std::vector<nlohmann::json> mouse;    // a drag: the press, then the moves with the button held
    bool is_check = false;                // a setting
    int index = 0, value = 0;             // a setting; a key; a button's id
    std::string path;                     // the file a button loaded or saved
    bool yes = false;                     // the answer to the button's Yes/No question
    std::string what;                     // what it did, for the page
    bool tables = false, corrections = false;  // what it changes of what the files keep
};

class History {
public:
    // A new step made by the user; what was undone can no longer be redone
    // (a save changes nothing to redo over).
    void add(Step s) {
        if (s.kind != Step::Kind::saved) redo_.clear();
        steps_.push_back(std::move(s));
        open_drag_ = false;
    }
    // Made again by a redo: the steps undone after it stay to redo.
    void add_again(Step s) {
        steps_.push_back(std::move(s));
        open_drag_ = false;
    }
    // A drag's next message, or a slider's next value, joins the step before.
    Step* open_drag() { return open_drag_ && !steps_.empty() ? &steps_.back() : nullptr; }
    void drag_opened() { open_drag_ = true; }
    void close_drag() { open_drag_ = false; }
    Step* last() { return steps_.empty() ? nullptr : &steps_.back(); }

    // The newest step that changed the filter (saves only name a file), taken
    // out to be redone; false when there is none.
    bool take_undone(Step* undone, size_t* at) {
        for (size_t i = steps_.size(); i-- > 0;)
            if (steps_[i].kind != Step::Kind::saved) {
                *undone = steps_[i];
                *at = i;
                steps_.erase(steps_.begin() + i);
                redo_.push_back(*undone);
                open_drag_ = false;
                return true;
            }
        return false;
    }
    bool take_redone(Step* redone) {
        if (redo_.empty()) return false;
        *redone = redo_.back();
        redo_.pop_back();
        return true;
    }
    // Whether a save comes at or after index at.
    bool saved_since(size_t at) const {
        for (size_t i = at; i < steps_.size(); ++i)
            if (steps_[i].kind == Step::Kind::saved) return true;
        return false;
    }

    const std::vector<Step>& steps() const { return steps_; }
    std::string undo_label() const {
        for (size_t i = steps_.size(); i-- > 0;)
            if (steps_[i].kind != Step::Kind::saved) return steps_[i].what;
        return "";
    }
    std::string redo_label() const { return redo_.empty() ? "" : redo_.back().what; }

private:
    std::vector<Step> steps_, redo_;
    bool open_drag_ = false;
};

}  // namespace studio

#endif
