// The studio's HTTP server: cpp-httplib's, with each connection held only
// while its request comes in promptly. A connection must bring its whole
// request head within a deadline, and only so many connections may wait for
// theirs at once (the oldest gives way), so connections that send slowly or
// not at all never keep the page's own requests waiting. Every client is on
// this machine, so the bound is one for all of them.
#ifndef PELSKARI_TOOLS_STUDIO_LOOPBACK_SERVER_H
#define PELSKARI_TOOLS_STUDIO_LOOPBACK_SERVER_H

#include <httplib.h>

#include <chrono>
#include <list>
#include <mutex>
#include <string>

namespace studio {

class LoopbackServer : public httplib::Server {
public:
    LoopbackServer();
    // After binding: room for many connections that come at once, beyond
    // the library's own queue of five, so that none waits for the kernel's
    // second try a second later.
    void widen_backlog();
    // Ends the connections still waiting for their request (on stopping).
    void drop_waiting();

private:
    struct Waiting {
        int sock;
        bool dropped;
    };
    bool process_and_close_socket(socket_t sock) override;
    // Reads the request head into *head; false when it did not come whole in
    // time or the connection had to give way.
    bool head_arrives(int sock, std::chrono::steady_clock::time_point deadline, std::string* head);

    std::mutex mutex_;
    std::list<Waiting> waiting_;  // oldest first
};

}  // namespace studio

#endif
