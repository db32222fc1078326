// The HTTP client on WinHTTP: one session per request, redirects left to the caller, TLS for every host but the
// loopback test servers.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/http.h"

namespace shell::http {

namespace {

struct InternetTraits {
    using pointer = HINTERNET;
    // WinHTTP's opening functions return null on failure, so null is the value that stands for no
    // handle.
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::WinHttpCloseHandle(h); }
};
using Internet = base::win::UniqueHandle<InternetTraits>;

std::string winhttp_error(const std::string& what, DWORD code) {
    // WinHTTP's own codes are described by its module, not the system table.
    std::string text;
    wchar_t* buffer = nullptr;
    // This takes no reference on the module, so there is none to give back.
    if (HMODULE module = ::GetModuleHandleW(L"winhttp.dll")) {
        DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        // Message texts end in a line break, which would otherwise land in the middle of the
        // error, before the code.
        while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' || buffer[length - 1] == L' '))
            --length;
        if (length) text = base::narrow(std::wstring_view(buffer, length));
        if (buffer) ::LocalFree(buffer);
    }
    // Wine's winhttp.dll carries no message table: the common ones by name.
    if (text.empty()) {
        switch (code) {
        case ERROR_WINHTTP_TIMEOUT: text = "the operation timed out"; break;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: text = "the server name could not be resolved"; break;
        case ERROR_WINHTTP_CANNOT_CONNECT: text = "a connection with the server could not be established"; break;
        case ERROR_WINHTTP_CONNECTION_ERROR: text = "the connection with the server was reset or ended"; break;
        case ERROR_WINHTTP_SECURE_FAILURE: text = "the server's certificate was refused"; break;
        default: break;
        }
    }
    if (text.empty()) text = base::win::system_message(code);
    if (text.empty()) text = "error " + std::to_string(code);
    const std::string line = what + ": " + text + " (" + std::to_string(code) + ")";
    return code == ERROR_WINHTTP_TIMEOUT ? std::string(kTimedOut) + line : line;
}

// A socket wait of at most `step`, and never past what is left of the whole.
void set_receive_timeout(HINTERNET request, std::chrono::milliseconds step, std::optional<std::chrono::milliseconds> left) {
    // With a step of 30 s and 12 s left the wait is 12 s; with 50 s left it stays at 30 s. The
    // lower bound matters when the time is just used up: a negative rest would turn into a huge
    // unsigned wait.
    if (left) step = std::clamp(*left, std::chrono::milliseconds(1), step);
    DWORD ms = static_cast<DWORD>(step.count());
    ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
}

class WinHttpClient final : public Client {
public:
    // Opens session, connection and request in turn, sends, hands the head to on_head and then
    // loops over the body until WinHTTP reports its end. It blocks the calling thread throughout,
    // and both callbacks run on that thread. The handles close themselves on every return, the
    // request first and the session last.
    base::Status get(const Request& request, const std::function<base::Status(const Head&)>& on_head,
                     const std::function<base::Status(const char*, std::size_t)>& on_body) override {
        auto url = parse_url(request.url, request.allow_plain_http);
        if (!url) return base::fail(url.error());
        // Taken before connecting, so the total covers the connection and the head as well as the
        // body.
        const auto started = std::chrono::steady_clock::now();
        // A loopback server is reached directly, as a proxy would look for that address on its own
        // machine.
        const bool loopback = url->host == "127.0.0.1" || url->host == "[::1]";
        const DWORD access = loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
        Internet session(::WinHttpOpen(base::widen(request.user_agent).c_str(), access, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) return base::fail(winhttp_error("cannot start HTTP", ::GetLastError()));
        auto step = request.timeout;
        // A total shorter than the step shortens each step too: with 30 s per step and a total of
        // 5 s, connecting may take 5 s.
        if (request.total_timeout && *request.total_timeout < step) step = *request.total_timeout;
        const int ms = static_cast<int>(step.count());
        ::WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
        if (url->secure) {
            DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
            protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
            ::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
        std::string server = url->host;
        // parse_url keeps the brackets of an IPv6 address; here "[::1]" becomes "::1".
        if (server.size() > 2 && server.front() == '[') server = server.substr(1, server.size() - 2);
        Internet connection(::WinHttpConnect(session.get(), base::widen(server).c_str(), url->port, 0));
        if (!connection) return base::fail(winhttp_error("cannot reach " + url->host, ::GetLastError()));
        Internet req(::WinHttpOpenRequest(connection.get(), L"GET", base::widen(url->path).c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          url->secure ? WINHTTP_FLAG_SECURE : 0));
        if (!req) return base::fail(winhttp_error("cannot ask " + request.url, ::GetLastError()));
        if (request.total_timeout) {
            // The head as a whole, however slowly it trickles in, within the total.
            DWORD ms = static_cast<DWORD>(request.total_timeout->count());
            ::WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
        }
        // Must be set before sending. Otherwise WinHTTP would follow a redirect itself, and the
        // caller could not check the new address against its rules.
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        ::WinHttpSetOption(req.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
        std::wstring headers;
        for (const auto& [name, value] : request.headers) headers += base::widen(name + ": " + value + "\r\n");
        // A length of -1 tells WinHTTP to measure the null-terminated headers itself. Sending and
        // receiving share one error, as either failure means there was no answer.
        if (!::WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                  headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !::WinHttpReceiveResponse(req.get(), nullptr))
            return base::fail(winhttp_error("no answer from " + request.url, ::GetLastError()));

        Head head;
        DWORD status = 0, size = sizeof status;
        if (!::WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return base::fail(winhttp_error("no status from " + request.url, ::GetLastError()));
        head.status = static_cast<int>(status);
        // Room for 31 characters, while the largest 64-bit number has 20 digits. A header that
        // does not fit counts as no announced length.
        wchar_t length_text[32] = {};
        DWORD length_size = sizeof length_text;
        if (::WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                                  &length_size, WINHTTP_NO_HEADER_INDEX)) {
            wchar_t* end = nullptr;
            const unsigned long long value = ::wcstoull(length_text, &end, 10);
            // The whole text must be a number: "12x" leaves the length unknown instead of giving
            // 12.
            if (end != length_text && *end == L'\0') head.content_length = value;
        }
        // The first Content-Type only: index 0 of the header.
        DWORD type_index = 0, type_size = 0;
        ::WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                              &type_size, &type_index);
        // The call without a buffer is meant to fail and leave the needed size in bytes. A missing
        // header fails with another error, and one of 16 KB or more is treated as missing.
        if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER && type_size > 0 && type_size < 16 * 1024) {
            std::wstring type(type_size / sizeof(wchar_t) + 1, L'\0');
            // The index is read and moved on by WinHTTP, so it is put back to ask for the first
            // header again.
            type_index = 0;
            if (::WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, type.data(),
                                      &type_size, &type_index)) {
                // After success the size no longer counts the terminator: "image/png" needs 20
                // bytes at first and comes back as 18, which is 9 characters.
                type.resize(type_size / sizeof(wchar_t));
                bool plain = true;
                for (wchar_t c : type) plain = plain && (c == L'\t' || (c >= 0x20 && c <= 0x7e));
                if (plain) head.content_type = std::string(type.begin(), type.end());
            }
        }
        // Read by the same two calls as the content type, but a Location on an answer outside
        // 300-399 is ignored.
        if (head.status >= 300 && head.status <= 399) {
            DWORD location_size = 0;
            ::WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                  WINHTTP_NO_OUTPUT_BUFFER, &location_size, WINHTTP_NO_HEADER_INDEX);
            if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER && location_size > 0 && location_size < 16 * 1024) {
                std::wstring location(location_size / sizeof(wchar_t) + 1, L'\0');
                if (::WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                          location.data(), &location_size, WINHTTP_NO_HEADER_INDEX)) {
                    location.resize(location_size / sizeof(wchar_t));
                    std::string narrow(location.begin(), location.end());
                    bool ascii = true;
                    // Checked on the wide characters, because narrowing can make a foreign one
                    // look plain: 0x141 cut to one byte is 0x41, the letter A.
                    for (wchar_t c : location) ascii = ascii && c <= 0x7e;
                    if (ascii && plain_header_value(narrow)) head.location = std::move(narrow);
                }
            }
        }
        // The caller can turn the answer down here, by its status or announced length, before any
        // of the body is read.
        if (auto ok = on_head(head); !ok) return ok;

        std::vector<char> buffer(256 * 1024);
        // The announced length does not change during the body, so the total is worked out once.
        const auto total = total_allowed(request, head.content_length);
        for (;;) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            // Asked before each wait, so a cancel that comes during a wait takes effect when that
            // wait ends.
            if (auto go_on = may_go_on(request, elapsed, head.content_length); !go_on) return go_on;
            std::optional<std::chrono::milliseconds> left;
            // Set anew in each round, since the rest shrinks. Rounding to milliseconds can bring
            // it to 0 just before the total is reached, which set_receive_timeout raises to 1.
            if (total) left = *total - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
            set_receive_timeout(req.get(), request.timeout, left);
            // Waits for what has arrived, however little: a body that trickles is judged between
            // its pieces rather than once a whole buffer has filled.
            DWORD available = 0;
            if (!::WinHttpQueryDataAvailable(req.get(), &available))
                return base::fail(winhttp_error("the download from " + request.url + " broke off", ::GetLastError()));
            // Nothing available after a successful wait means that the body has ended.
            if (available == 0) break;
            DWORD got = 0;
            // More than the 256 KB of the buffer may be waiting; what is left over is taken in the
            // next round.
            const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
            if (!::WinHttpReadData(req.get(), buffer.data(), want, &got))
                return base::fail(winhttp_error("the download from " + request.url + " broke off", ::GetLastError()));
            if (got == 0) break;
            // The buffer is used again for the next piece, so on_body must copy what it wants to
            // keep.
            if (auto ok = on_body(buffer.data(), got); !ok) return ok;
        }
        return {};
    }
};

}  // namespace

// The client holds no state of its own: each get opens and closes its own session, so one client
// can serve many requests.
std::shared_ptr<Client> system_client() { return std::make_shared<WinHttpClient>(); }

}  // namespace shell::http
