#include "tools/studio/loopback_server.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tools/studio/request_timing.h"

namespace studio {

namespace {

using Clock = std::chrono::steady_clock;

// The page's requests come whole in one packet; these bounds only limit how
// long a connection that sends slowly, or nothing, holds a thread.
const auto kHeadDeadline = std::chrono::seconds(3);
const auto kRequestDeadline = std::chrono::seconds(10);  // head and body
const auto kWriteTimeout = std::chrono::seconds(5);      // for each part of a reply
const size_t kMaxWaiting = 32;
// Enough threads that those waiting for a head leave plenty for the rest.
const size_t kThreads = 2 * kMaxWaiting + 8;
// Well above httplib's own limits for a request line and its headers.
const size_t kMaxHeadBytes = 64 * 1024;
const int kBacklog = 256;

int millis_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return (int)std::max<long long>(0, std::min<long long>(left, 1000 * 1000));
}

// Waits for the socket to be readable (POLLIN) or writable (POLLOUT).
bool ready(int sock, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p = {sock, events, 0};
        int n = poll(&p, 1, millis_until(deadline));
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

// The connection as httplib reads and writes it: first the head read
// already, then the socket until the request's deadline; each write has its
// own timeout.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int sock, Clock::time_point read_deadline, std::string head)
        : sock_(sock), read_deadline_(read_deadline), head_(std::move(head)) {}

    bool is_readable() const override { return at_ < head_.size() || ready(sock_, POLLIN, read_deadline_); }
    bool is_writable() const override { return ready(sock_, POLLOUT, Clock::now() + kWriteTimeout); }
    ssize_t read(char* ptr, size_t size) override {
        if (at_ < head_.size()) {
            size_t n = std::min(size, head_.size() - at_);
            memcpy(ptr, head_.data() + at_, n);
            at_ += n;
            return (ssize_t)n;
        }
        if (!is_readable()) return -1;
        ssize_t n;
        do n = recv(sock_, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do n = send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_in a = {};
        socklen_t length = sizeof a;
        char text[INET_ADDRSTRLEN] = "";
        if (get(sock_, (sockaddr*)&a, &length) == 0 && a.sin_family == AF_INET) {
            inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
            port = ntohs(a.sin_port);
        }
        ip = text;
    }

    int sock_;
    Clock::time_point read_deadline_;
    std::string head_;
    size_t at_ = 0;
};

// The head without its Accept-Encoding lines, so that no reply is
// compressed: on the loopback, compressing a reply takes many times longer
// than sending it whole (the library's Brotli, some 15 ms for the state).
// Only the head is looked at, up to its blank line.
void drop_accept_encoding(std::string* head) {
    static const char kName[] = "accept-encoding:";
    const size_t name_bytes = sizeof kName - 1;
    size_t end = head->find("\r\n\r\n");
    if (end == std::string::npos) return;
    size_t line = head->find("\r\n");  // past the request line
    while (line < end) {
        size_t next = head->find("\r\n", line + 2);
        bool named = next - (line + 2) >= name_bytes &&
                     std::equal(kName, kName + name_bytes, head->begin() + line + 2,
                                [](char a, char b) { return a == tolower((unsigned char)b); });
        if (named) {
            head->erase(line, next - line);
            end -= next - line;
        } else {
            line = next;
        }
    }
}

}  // namespace

LoopbackServer::LoopbackServer() {
    new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
}

void LoopbackServer::widen_backlog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, kBacklog);  // a second listen() only sets the queue's length
}

void LoopbackServer::drop_waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Waiting& w : waiting_) {
        w.dropped = true;
        shutdown(w.sock, SHUT_RDWR);  // wakes its wait
    }
}

bool LoopbackServer::head_arrives(int sock, Clock::time_point deadline, std::string* head) {
    std::list<Waiting>::iterator me;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        me = waiting_.insert(waiting_.end(), Waiting{sock, false});
        size_t held = 0;
        for (const Waiting& w : waiting_) held += !w.dropped;
        // The oldest still waiting gives way; its socket stays open until its
        // own thread has taken it off the list.
        for (auto w = waiting_.begin(); held > kMaxWaiting; ++w)
            if (!w->dropped) {
                w->dropped = true;
                shutdown(w->sock, SHUT_RDWR);
                --held;
            }
    }
    bool in = false;
    char buffer[4096];
    while (!in && head->size() < kMaxHeadBytes && ready(sock, POLLIN, deadline)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (me->dropped) break;
        }
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // closed, or dropped, before a whole head
        size_t from = head->size() < 3 ? 0 : head->size() - 3;
        head->append(buffer, n);
        in = head->find("\r\n\r\n", from) != std::string::npos;
    }
    // A head longer than the bound goes on too, for httplib to refuse.
    if (head->size() >= kMaxHeadBytes) in = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (me->dropped) in = false;
    waiting_.erase(me);
    return in;
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
    auto accepted = Clock::now();
    std::unique_ptr<RequestTiming> timing(timing_wanted() ? new RequestTiming : nullptr);
    std::string head;
    if (head_arrives(sock, accepted + kHeadDeadline, &head)) {
        mark_part("head");
        drop_accept_encoding(&head);
        GuardedStream stream(sock, accepted + kRequestDeadline, std::move(head));
        bool closed = false;
        // The reply's head and body, which the library writes apart, leave
        // together: the page would otherwise take the body a turn later.
        int on = 1, off = 0;
        setsockopt(sock, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        process_request(stream, true, closed, [](httplib::Request&) {});
        setsockopt(sock, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        mark_part("send");
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

}  // namespace studio
