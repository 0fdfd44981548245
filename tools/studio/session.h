// The studio's editor: the clip on a timeline of the simulated host, the
// filter started in it, and everything the page does sent to the filter as
// the editor sends it (mouse messages with the editor's key flags, buttons as
// WM_COMMAND, settings through the filter window). Questions the filter asks
// (file dialogs, Yes/No boxes) go to `ask`, which returns the user's answer.
#ifndef PELSKARI_TOOLS_STUDIO_SESSION_H
#define PELSKARI_TOOLS_STUDIO_SESSION_H

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/filter_setup.h"
#include "frontend/stopping.h"
#include "host/sim_host.h"
#include "tools/studio/clip.h"
#include "tools/studio/history.h"
#include "tools/studio/teach_log.h"

namespace studio {

using json = nlohmann::json;
using Ask = std::function<json(const json& question)>;

class Session {
public:
    // Opens the clip, starts the filter, loads the setup's files and applies
    // its settings; fails with a message as teach would.
    Session(const std::string& clip, const frontend::FilterSetup& setup, Ask ask);
    ~Session();

    // What the page shows besides the picture; messages since the last call.
    json state();

    // {"type": "down"|"move", "x", "y", "flags", "zoom"}; a position off the
    // frame is ignored.
    void mouse(const json& request);
    // {"check": bool, "index", "value"}; the value rounded and kept in range.
    void setting(const json& request);
    void show_frame(int n);
    void key(int virtual_key);
    void press(int control_id);
    // The newest step taken back by replaying the others on a fresh filter,
    // and made again; each does nothing when there is none.
    void undo();
    void redo();

    // The pixel at (x, y) of the frame shown: its RGB, the YC the filter
    // takes, the tables that hold its colour and the table that decides it.
    json probe(int x, int y);
    // Where table t's colours lie: for each of kPlaneBands bands of Y, a
    // kPlaneSize x kPlaneSize grid over Cb (across) and Cr (down the rows),
    // 1 where a colour of the table falls.
    std::string plane(int t);
    static constexpr int kPlaneBands = 16, kPlaneSize = 128;

    // The filter's output for a page that holds version `have` of it (0:
    // none), encoded as in picture_delta.h; *version is the one sent.
    std::string picture(unsigned have, unsigned* version);
    // The plain frame shown, to compare with, whole.
    std::string plain_picture();
    unsigned picture_version() const { return version_; }
    int width() const { return clip_.width(); }
    int height() const { return clip_.height(); }

private:
    void start_fresh();
    void replay(const Step& step);
    void add_step(Step step);
    void restore_view(int frame, const int modes[3]);
    void told_of_replay(const json& before);
    void redraw();
    int step_count() const;
    int on_message_box(const std::string& text, unsigned type);
    void answer_file_dialog(int control_id, std::string* chosen);
    bool may_answer(int control_id, const std::string& path);
    std::vector<frontend::FileId> kept_from_saving(int control_id) const;

    Clip clip_;
    frontend::FilterSetup setup_;
    std::unique_ptr<host::SimHost> host_;
    Ask ask_;
    TeachLog log_;
    History history_;
    bool replaying_ = false;       // a step made again: not recorded, its questions answered as before
    const Step* replayed_ = nullptr;
    unsigned tables_version_ = 0;  // counts the steps made, undone and redone
    json messages_ = json::array();
    std::vector<uint32_t> output_;  // RGBA pixels of the filter's output, version_
    std::vector<uint32_t> sent_;    // the output as the page last received it, while that is not version_
    unsigned version_ = 0, sent_version_ = 0;
    // The files loaded and saved last, of each kind (empty: none).
    std::string tables_file_, corrections_file_, tables_saved_, corrections_saved_;
    std::string last_path_;  // the path last typed into a file dialog, quoted verbatim in messages
    int boxes_shown_ = 0;
    bool last_yes_ = false;  // the answer to the last Yes/No question
    std::unique_ptr<frontend::OutputsCommitted> writing_;  // while the filter saves a file
};

}  // namespace studio

#endif
