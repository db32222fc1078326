/*
 * Runs a small server on its own thread, which accepts a connection, reads one request up to the
 * blank line, logs it, sends the answer and closes. The test's thread fills the answers and reads
 * the log meanwhile, so both are guarded by one mutex. A path without an answer gets a 404, and
 * answers can be set or replaced while the server runs.
 */
#pragma once
// A loopback HTTP server for tests under Windows (and Wine): answers GET requests from a table by
// path, logs every request line and User-Agent, one connection at a time. Test code only.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell::http::testing {

class LoopbackServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  // "Name: value"
    };
    struct Seen {
        std::string path;
        std::string user_agent;
    };

    LoopbackServer() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below tells which.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        // Started last: the port is known and the socket listens by then, so a client may connect
        // as soon as the constructor has returned.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Set before the socket is closed: closing it makes a waiting accept fail, which ends the
        // thread, and the flag ends the loop when a connection is being handled instead. The join
        // waits for that connection to finish.
        stopping_ = true;
        ::closesocket(listener_);
        thread_.join();
        ::WSACleanup();
    }

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    void answer(const std::string& path, Answer a) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(a);
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        // Takes no lock here, as seen() does and the mutex is not recursive; the loop runs over
        // the copy it returns.
        for (const auto& s : seen()) out.push_back(s.path);
        return out;
    }
    void clear_log() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    void serve() {
        while (!stopping_) {
            SOCKET client = ::accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            handle(client);
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }

    void handle(SOCKET client) {
        std::string request;
        char buffer[4096];
        // A request may arrive in several pieces, so reading goes on until the blank line that
        // ends the headers, or until 64 KB have come without one.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const auto first_space = request.find(' ');
        const auto second_space = request.find(' ', first_space + 1);
        // The path is what stands between the first two spaces: in "GET /a HTTP/1.1" they are at 3
        // and 6, which gives the two characters from 4 on. A query stays part of it.
        Seen seen{request.substr(first_space + 1, second_space - first_space - 1), ""};
        // Here at is the line break before the header to read, so the line starts two further on.
        // The last line break has nothing behind it and ends the loop.
        for (std::size_t at = request.find("\r\n"); at != std::string::npos && at + 2 < request.size();) {
            const auto end = request.find("\r\n", at + 2);
            const std::string line = request.substr(at + 2, end - at - 2);
            if (_strnicmp(line.c_str(), "User-Agent:", 11) == 0) seen.user_agent = line.substr(line.find_first_not_of(' ', 11));
            at = end;
        }
        Answer answer{404, "not found", {"Content-Type: text/plain"}};
        {
            // Logged before anything is sent, so a client that has its answer finds its request in
            // seen(). The answer is copied so that sending needs no lock.
            std::lock_guard lock(mutex_);
            seen_.push_back(seen);
            if (auto it = answers_.find(seen.path); it != answers_.end()) answer = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(answer.body.size()) + "\r\n";
        for (const auto& h : answer.headers) head += h + "\r\n";
        head += "\r\n";
        const std::string out = head + answer.body;
        // send may take less than it was given; the rest goes out in the next round.
        for (std::size_t sent = 0; sent < out.size();) {
            const int n = ::send(client, out.data() + sent, static_cast<int>(out.size() - sent), 0);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

}  // namespace shell::http::testing
