// Runs a scenario through the simulated host with the module linked in:
//   pelskari_scenario SCENARIO_FILE [THREADS]
// Results are written into the current folder. The filter's jobs run on
// THREADS threads of the host ("none": the host offers no
// exec_multi_thread_func; default: every core).
#include <stdio.h>

#include <deque>

#include "host/sim_host.h"
#include "platform/headless/model.h"
#include "tests/scenarios/scenario.h"

namespace {

// Adapter between scenario::run, which drives the abstract Host, and the simulated host. Most
// calls pass straight to host_; the state kept here is the pitch for frames still to be added and
// the queued message box answers.
class SimScenarioHost : public scenario::Host {
public:
    SimScenarioHost(bool offer_threads, int threads) {
        host_.multi_thread = offer_threads;
        host_.threads = threads;
        // The handler captures this, so the object must stay at its address for as long as a
        // message box can be raised.
        headless::set_message_box_handler([this](const headless::MessageBoxCall& call) {
            bool yes_no = (call.type & MB_TYPEMASK) == MB_YESNO;
            int first = yes_no ? IDYES : IDOK;
            int answer = first;
            // Answers are used in the order queued, one per box, and an unsuitable one is used up
            // too: with IDNO queued, an OK box takes it off the queue and returns IDOK, and the
            // next yes/no box gets the following answer, or IDYES if none is left.
            if (!box_answers_.empty()) {
                answer = box_answers_.front();
                box_answers_.pop_front();
            }
            // a button the box does not have cannot be pressed: the first one is
            bool offered = yes_no ? (answer == IDYES || answer == IDNO) : answer == IDOK;
            return offered ? answer : first;
        });
    }

    void set_pitch(int pitch) override { pitch_ = pitch; }
    // Copies pixel by pixel because the two row strides can differ: the source steps by f.pitch,
    // the new frame by what frame_pitch makes of pitch_ and the width. A set_pitch call therefore
    // affects only frames added after it.
    void add_frame(const scenario::Frame& f) override {
        host::Frame frame(f.w, f.h, scenario::frame_pitch(pitch_, f.w));
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) frame.at(x, y) = f.pixels[(size_t)f.pitch * y + x];
        // Follows the stride of the frame added last, not its visible width.
        host_.max_w = frame.pitch;
        host_.add_frame(frame);
    }
    void set_version(const std::string& text) override { host_.version = text; }
    void set_largest_frame(int w, int h) override {
        host_.largest_w = w;
        host_.largest_h = h;
    }
    void set_video_name(const std::string& path) override { host_.video_name = path; }
    void set_editing(int v) override { host_.editing = v; }
    void set_saving(int v) override { host_.saving = v; }
    void set_filter_active(int v) override { host_.filter_active = v; }
    void set_current_frame(int n) override { host_.set_current_frame(n); }
    void set_track(int i, int v) override { host_.set_track(i, v); }
    void set_check(int i, int v) override { host_.set_check(i, v); }
    // Reads the filter's own array, so values the module changed itself are seen too; i must be
    // within 0 to track_count() - 1.
    int track(int i) override { return host_.fp.track[i]; }
    int check(int i) override { return host_.fp.check[i]; }
    int track_count() override { return host_.fp.track_n; }
    int check_count() override { return host_.fp.check_n; }

    // A negative n calls the host's process without a frame number; 0 and above name the frame.
    scenario::Frame process(int n) override { return visible(n < 0 ? host_.process() : host_.process(n)); }
    scenario::Frame shown() override { return visible(host_.last_output); }
    int mouse(bool down, int x, int y, int flags) override {
        return down ? host_.mouse_down(x, y, flags) : host_.mouse_move(x, y, flags);
    }
    int key(int vk) override { return host_.key_down(vk); }
    int button(int id) override { return host_.command(id); }

    void queue_dialog_answer(int result, const std::string& path) override { host_.answer_dialog(path, result); }
    void queue_box_answer(int answer) override { box_answers_.push_back(answer); }
    // Hands over the boxes logged so far and empties the log, so each box is reported by one call
    // only.
    std::vector<scenario::MessageBoxSeen> take_message_boxes() override {
        std::vector<scenario::MessageBoxSeen> out;
        for (const auto& call : headless::message_boxes()) {
            scenario::MessageBoxSeen b;
            b.caption = call.caption;
            b.text = call.text;
            // The mask drops icon and default-button flags: MB_OK | MB_ICONWARNING (0x30) gives 0
            // and reads "ok", while MB_YESNOCANCEL (3) reads "type3".
            UINT kind = call.type & MB_TYPEMASK;
            b.buttons = kind == MB_OK ? "ok" : kind == MB_YESNO ? "yesno" : "type" + std::to_string(kind);
            // The second test keeps a box without an owner from counting as owned when
            // filter_window is null as well.
            b.owned_by_filter_window = call.owner == host_.filter_window && call.owner;
            b.answer = call.answer;
            out.push_back(b);
        }
        headless::clear_message_boxes();
        return out;
    }
    std::vector<scenario::DialogSeen> take_dialogs() override {
        std::vector<scenario::DialogSeen> out;
        for (const auto& call : host_.dialog_calls) out.push_back({call.saving, call.filter, call.default_name});
        host_.dialog_calls.clear();
        return out;
    }
    std::string filter_window_title() override { return host_.filter_window_title(); }
    int window_updates() override { return host_.window_updates; }

private:
    // The pitch goes along with the pixels, since any padding right of the visible width stays in
    // them.
    static scenario::Frame visible(const host::Frame& f) {
        scenario::Frame out;
        out.w = f.w;
        out.h = f.h;
        out.pitch = f.pitch;
        out.pixels = f.pixels;
        return out;
    }

    host::SimHost host_;
    int pitch_ = 0;
    std::deque<int> box_answers_;
};

}  // namespace

int main(int argc, char** argv) {
    bool offered = true;
    int threads = 0;
    // parse_threads runs only when a third argument exists; otherwise the defaults stand, threads
    // offered with a count of 0.
    if ((argc != 2 && argc != 3) || (argc == 3 && !scenario::parse_threads(argv[2], &offered, &threads))) {
        fprintf(stderr, "usage: pelskari_scenario SCENARIO_FILE [THREADS|none] (results go into the current folder)\n");
        return 2;
    }
    std::string text;
    if (!scenario::read_file(argv[1], &text)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // Comes before the host is built, because its constructor registers the message box handler
    // with the headless platform.
    headless::reset();
    SimScenarioHost host(offered, threads);
    return scenario::run(text, host, stderr);
}
