// pelskari studio IN: the filter in a page of the user's browser, served on
// the loopback address. Every request carries the random token of the
// printed address and comes from a loopback Host and Origin, so no other site
// open in the browser can drive the studio; one page at a time holds it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdio.h>
#include <unistd.h>

#include <limits.h>

#include <atomic>
#include <chrono>
#include <httplib.h>

#include "frontend/errors.h"
#include "tools/pelskari/commands.h"
#include "core/settings.h"
#include "tools/studio/loopback_server.h"
#include "tools/studio/module_thread.h"
#include "tools/studio/page.h"
#include "tools/studio/request_numbers.h"
#include "tools/studio/request_timing.h"
#include "tools/studio/session.h"
#include "tools/studio/turnstile.h"

extern char** environ;

namespace cli {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using studio::RequestTiming;
using studio::mark_job_part;
using studio::mark_part;

const char kLoopback[] = "127.0.0.1";
const size_t kMaxRequestBytes = 1 << 20;
// A page that says nothing for this long is taken as gone (a browser slows
// the timers of a hidden tab to one a minute, so well above that). Tests
// shorten it with PELSKARI_STUDIO_SILENT_SECONDS.
const auto kSilentPageLimit = std::chrono::minutes(3);
// After a page says goodbye, a reload of it may take the studio over.
const auto kReloadGrace = std::chrono::seconds(3);
// How long a numbered request waits for one numbered before it that does not
// come (the page sends them a moment apart).
const auto kLongestOrderWait = std::chrono::seconds(1);

std::string random_token() {
    unsigned char bytes[16];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && read(fd, bytes, sizeof bytes) == (ssize_t)sizeof bytes;
    if (fd >= 0) close(fd);
    if (!ok) frontend::fail("cannot read /dev/urandom for the studio's token");
    static const char hex[] = "0123456789abcdef";
    std::string t;
    for (unsigned char b : bytes) {
        t += hex[b >> 4];
        t += hex[b & 15];
    }
    return t;
}

bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

std::chrono::seconds silent_page_limit() {
    const char* given = getenv("PELSKARI_STUDIO_SILENT_SECONDS");
    long seconds = given ? strtol(given, nullptr, 10) : 0;
    if (seconds > 0 && seconds <= 24 * 3600) return std::chrono::seconds(seconds);
    return std::chrono::duration_cast<std::chrono::seconds>(kSilentPageLimit);
}

std::string as_duration(std::chrono::seconds d) {
    long n = (long)d.count();
    if (n % 60 == 0) return std::to_string(n / 60) + (n == 60 ? " minute" : " minutes");
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

class Studio {
public:
    Studio(const CommandLine& cl, int port_wanted) : token_(random_token()) {
        session_.reset(new studio::Session(cl.operands.at(0), filter_setup(cl), [this](const json& q) { return module_.ask(q); }));
        port_ = port_wanted > 0 ? (server_.bind_to_port(kLoopback, port_wanted) ? port_wanted : -1)
                                : server_.bind_to_any_port(kLoopback);
        if (port_ <= 0)
            frontend::fail("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port_wanted) +
                 " (is another program using the port?)");
        server_.widen_backlog();
        origins_ = {"http://127.0.0.1:" + std::to_string(port_), "http://localhost:" + std::to_string(port_)};
        hosts_ = {"127.0.0.1:" + std::to_string(port_), "localhost:" + std::to_string(port_)};
        routes();
    }

    std::string address() const { return origins_[0] + "/?token=" + token_; }

    // Serves until the page closes or falls silent (0) or a signal noted
    // while a file was being saved (128 + the signal; any other signal ends
    // the program at once).
    int serve() {
        std::thread watcher([this] { watch(); });
        server_.listen_after_bind();
        stopping_ = true;
        watcher.join();
        module_.shut_down();
        return frontend::interrupted ? 128 + frontend::interrupted : frontend::EXIT_OK;
    }

    // Why the studio ended without a signal.
    std::string ending() const {
        if (fell_silent_) return "the page fell silent for " + as_duration(silent_limit_) + "; the studio has ended";
        return "the page was closed";
    }

private:
    void watch() {
        while (!stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            bool stop = frontend::interrupted != 0;
            {
                std::lock_guard<std::mutex> lock(page_mutex_);
                auto now = Clock::now();
                if (!page_.empty() && now - last_heard_ > silent_limit_) stop = fell_silent_ = true;
                if (page_.empty() && said_goodbye_ && now - goodbye_at_ > kReloadGrace) stop = true;
            }
            if (stop) {
                server_.stop();
                server_.drop_waiting();
                return;
            }
        }
    }

    // The checks every request passes before anything else.
    std::string refusal(const httplib::Request& req) {
        const std::string host = req.get_header_value("Host");
        if (std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) return "this studio answers only to " + hosts_[0];
        if (req.has_header("Origin") &&
            std::find(origins_.begin(), origins_.end(), req.get_header_value("Origin")) == origins_.end())
            return "requests from other sites are refused";
        if (!same_secret(req.get_param_value("token"), token_)) return "the address lacks the studio's token";
        if (req.path.compare(0, 5, "/api/") == 0 && req.path != "/api/hello" && !owns_studio(req))
            return "the studio is open in another page now; use that one, or reload this one to take it back";
        return "";
    }

    bool owns_studio(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(page_mutex_);
        if (page_.empty() || !same_secret(req.get_param_value("page"), page_)) return false;
        last_heard_ = Clock::now();
        return true;
    }

    static void send_json(httplib::Response& res, const json& j) { res.set_content(dump(j), "application/json"); }

    // A job for the module thread; the reply is the new state, a question of
    // the filter, or an error. The state comes with the change of the
    // picture when the page said which version it holds (`have`) and the
    // job made a new one: the JSON, blanks up to a whole number of words,
    // then the picture's words (picture_delta.h).
    void act(const httplib::Request& req, httplib::Response& res, const json& outcome) {
        if (outcome.contains("question")) return send_json(res, {{"question", outcome["question"]}});
        if (outcome.contains("busy")) {
            res.status = 409;
            return send_json(res, {{"question", outcome["busy"]}, {"error", "a question of the filter is open"}});
        }
        if (outcome.contains("error")) {
            res.status = 400;
            return send_json(res, {{"error", outcome["error"]}});
        }
        bool wants_picture = req.has_param("have");
        unsigned have = (unsigned)strtoul(req.get_param_value("have").c_str(), nullptr, 10), version = 0;
        json state;
        std::string picture;
        RequestTiming::set_job(RequestTiming::of_this_thread());
        module_.run([&] {
            mark_job_part("back");  // onto the module's thread again
            state = session_->state();
            mark_job_part("state");
            if (wants_picture && session_->picture_version() != have) picture = session_->picture(have, &version);
            mark_job_part("encode");
        });
        if (!version) return send_json(res, {{"state", state}});
        std::string body = dump({{"state", state}});
        body.append((4 - body.size() % 4) % 4, ' ');
        res.set_header("X-State-Bytes", std::to_string(body.size()));
        picture_headers(res, version);
        res.set_content(body + picture, "application/octet-stream");
        if (RequestTiming* t = RequestTiming::of_this_thread()) t->note(std::to_string(body.size() + picture.size()) + " bytes");
        mark_part("reply");
    }

    void act(const httplib::Request& req, httplib::Response& res, std::function<void()> job) {
        RequestTiming::set_job(RequestTiming::of_this_thread());
        act(req, res, module_.run([&] {
            mark_job_part("wait");
            job();
        }));
    }

    void picture_headers(httplib::Response& res, unsigned version) {
        res.set_header("X-Picture-Width", std::to_string(session_->width()));
        res.set_header("X-Picture-Height", std::to_string(session_->height()));
        res.set_header("X-Picture-Version", std::to_string(version));
    }

    // A parameter that is a whole number in low..high, written as one.
    static bool whole_param(const httplib::Request& req, const char* name, int low, int high, int* value) {
        std::string text = req.get_param_value(name);
        if (text.empty() || text.size() > 10) return false;
        char* end = nullptr;
        long v = strtol(text.c_str(), &end, 10);
        if (*end || v < low || v > high) return false;
        *value = (int)v;
        return true;
    }

    // The page's number of a request it wants taken in turn (n), or 0.
    static unsigned long turn_of(const httplib::Request& req) {
        std::string text = req.get_param_value("n");
        if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
        return strtoul(text.c_str(), nullptr, 10);
    }

    static json body_of(const httplib::Request& req) {
        json j = json::parse(req.body.empty() ? req.get_param_value("q") : req.body, nullptr, false);
        return j.is_object() ? j : json::object();
    }

    void routes() {
        server_.set_payload_max_length(kMaxRequestBytes);
        // A connection per request: the library writes a reply's head and body
        // apart, and on a kept connection the body would wait for the
        // browser's delayed acknowledgement of the head.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1);
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("X-Frame-Options", "DENY");
            res.set_header("Referrer-Policy", "no-referrer");
            if (RequestTiming* t = RequestTiming::of_this_thread()) t->note(req.method + " " + req.path);
            std::string why = refusal(req);
            if (why.empty()) return httplib::Server::HandlerResponse::Unhandled;
            res.status = 403;
            res.set_content("refused: " + why + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                           "img-src 'self' blob: data:; frame-ancestors 'none'");
            res.set_content(studio_page, "text/html; charset=utf-8");
        });
        // The newest page holds the studio (a reload, the address opened
        // again); the one before is refused from then on and says so.
        server_.Post("/api/hello", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(page_mutex_);
            page_ = random_token();
            turns_.restart();
            last_heard_ = Clock::now();
            said_goodbye_ = false;
            send_json(res, {{"page", page_}});
        });
        server_.Post("/api/bye", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(page_mutex_);
            page_.clear();
            said_goodbye_ = true;
            goodbye_at_ = Clock::now();
            res.status = 204;
        });
        server_.Post("/api/ping", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        server_.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) { act(req, res, [] {}); });
        server_.Get("/api/picture", [this](const httplib::Request& req, httplib::Response& res) {
            bool plain = req.get_param_value("plain") == "1";
            unsigned have = (unsigned)strtoul(req.get_param_value("have").c_str(), nullptr, 10);
            std::string bytes;
            unsigned version = 0;
            json outcome = module_.run([&] { bytes = plain ? session_->plain_picture() : session_->picture(have, &version); });
            if (!outcome.contains("done")) return act(req, res, outcome);
            picture_headers(res, version);
            res.set_content(std::move(bytes), "application/octet-stream");
        });
        // What is under the pointer, and where a table's colours lie: looked
        // up on the module's thread, between the page's steps.
        server_.Get("/api/probe", [this](const httplib::Request& req, httplib::Response& res) {
            int x, y;
            if (!whole_param(req, "x", 0, session_->width() - 1, &x) || !whole_param(req, "y", 0, session_->height() - 1, &y)) {
                res.status = 400;
                return send_json(res, {{"error", "the probe takes x and y of a pixel of the frame"}});
            }
            json q;
            json outcome = module_.run([&] { q = session_->probe(x, y); });
            if (!outcome.contains("done")) return act(req, res, outcome);
            if (q.contains("error")) res.status = 400;
            send_json(res, q);
        });
        server_.Get("/api/plane", [this](const httplib::Request& req, httplib::Response& res) {
            int t;
            if (!whole_param(req, "table", 0, TABLE_COUNT - 1, &t)) {
                res.status = 400;
                return send_json(res, {{"error", "the plane takes a table 0.." + std::to_string(TABLE_COUNT - 1)}});
            }
            std::string bins;
            json outcome = module_.run([&] { bins = session_->plane(t); });
            if (!outcome.contains("done")) return act(req, res, outcome);
            res.set_header("X-Plane-Bands", std::to_string(studio::Session::kPlaneBands));
            res.set_header("X-Plane-Size", std::to_string(studio::Session::kPlaneSize));
            res.set_content(std::move(bins), "application/octet-stream");
        });
        // What the page does, each as the editor would do it.
        const std::pair<const char*, std::function<void(const json&)>> actions[] = {
            {"/api/mouse", [this](const json& b) { session_->mouse(b); }},
            {"/api/setting", [this](const json& b) { session_->setting(b); }},
            {"/api/frame", [this](const json& b) { session_->show_frame(studio::whole_number_in(b, "frame", 0, INT_MAX)); }},
            {"/api/key", [this](const json& b) { session_->key(studio::whole_number_in(b, "key", 0, 255)); }},
            {"/api/button", [this](const json& b) { session_->press(studio::whole_number_in(b, "id", 0, 0xffff)); }},
            {"/api/undo", [this](const json&) { session_->undo(); }},
            {"/api/redo", [this](const json&) { session_->redo(); }},
        };
        for (const auto& a : actions) {
            std::function<void(const json&)> action = a.second;
            server_.Post(a.first, [this, action](const httplib::Request& req, httplib::Response& res) {
                studio::TurnstilePass turn(turns_, turn_of(req));
                json b = body_of(req);
                act(req, res, [action, b] { action(b); });
            });
        }
        server_.Post("/api/answer", [this](const httplib::Request& req, httplib::Response& res) {
            studio::TurnstilePass turn(turns_, turn_of(req));
            act(req, res, module_.answer(body_of(req)));
        });
    }

    std::string token_;
    std::vector<std::string> origins_, hosts_;
    int port_ = 0;
    studio::ModuleThread module_;
    std::unique_ptr<studio::Session> session_;
    studio::LoopbackServer server_;
    studio::Turnstile turns_{kLongestOrderWait};  // the page's actions in the order it sent them
    std::atomic<bool> stopping_{false};
    const std::chrono::seconds silent_limit_ = silent_page_limit();
    bool fell_silent_ = false;  // written by the watcher before it stops the server

    std::mutex page_mutex_;
    std::string page_;  // the id of the page that holds the studio
    Clock::time_point last_heard_, goodbye_at_;
    bool said_goodbye_ = false;
};

void open_in_browser(const std::string& url) {
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        fprintf(stderr, "pelskari studio: cannot run xdg-open; open the address above yourself\n");
        return;
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // no zombie left behind
}

}  // namespace

int run_studio(const CommandLine& cl) {
    if (cl.operands.size() != 1) frontend::usage_error("studio needs IN (see pelskari studio --help)");
    Studio studio(cl, cl.port);
    std::string url = studio.address();
    printf("PelsKari studio for %s\nopen %s\nCtrl-C stops it; so does closing the page.\n", cl.operands[0].c_str(),
           url.c_str());
    fflush(stdout);
    if (cl.open_browser) open_in_browser(url);
    int code = studio.serve();
    if (code != frontend::EXIT_OK) fprintf(stderr, "pelskari: interrupted\n");
    else fprintf(stderr, "pelskari studio: %s\n", studio.ending().c_str());
    return code;
}

}  // namespace cli
