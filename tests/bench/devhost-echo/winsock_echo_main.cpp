// A bare HTTP/1.1 keep-alive server on 127.0.0.1: reads each request (head and Content-Length body)
// and answers it at once with a small JSON reply, one thread per connection. It is what a page call
// would cost through Winsock under this Wine if the program did nothing: the reference the
// development host's call times are printed beside. Prints "echo listening on PORT".

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The length of a complete request at the front of `buffer`, or 0 while it is incomplete.
std::size_t complete_request(const std::string& buffer) {
    const auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    std::size_t length = 0;
    for (std::size_t at = 0; at < end;) {
        const auto next = buffer.find("\r\n", at);
        const auto line = buffer.substr(at, next - at);
        if (line.size() > 15 && _strnicmp(line.c_str(), "content-length:", 15) == 0)
            length = std::strtoul(line.c_str() + 15, nullptr, 10);
        at = next + 2;
    }
    const auto total = end + 4 + length;
    return buffer.size() >= total ? total : 0;
}

void serve(SOCKET s) {
    BOOL no_delay = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
    static const std::string body = R"({"kind":"reply","id":0,"ok":true,"value":false})";
    static const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string buffer;
    char chunk[64 * 1024];
    for (;;) {
        const int got = ::recv(s, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(got));
        while (const auto length = complete_request(buffer)) {
            buffer.erase(0, length);
            if (::send(s, reply.data(), static_cast<int>(reply.size()), 0) <= 0) {
                ::closesocket(s);
                return;
            }
        }
    }
    ::closesocket(s);
}

}  // namespace

int main() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    if (::listen(listener, SOMAXCONN) != 0) return 3;
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("echo listening on %u\n", static_cast<unsigned>(::ntohs(address.sin_port)));
    std::fflush(stdout);
    for (;;) {
        SOCKET s = ::accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        std::thread(serve, s).detach();
    }
}
