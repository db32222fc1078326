#pragma once
// Test side of the fake presentation program: starts one copy under a given image name, talks
// to its control port, and ends it.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace presentation_fake {

// The folder holding powerpnt.exe, wpp.exe and wps.exe (from TAMBERLO_FAKE_DIR).
std::wstring fake_dir();

// Runs image (for example L"powerpnt.exe") with args and waits for it; its exit code, or -1.
int run_fake(const std::wstring& image, const std::wstring& args);

// Pumps this thread's messages until pred holds or the time is up; whether it holds then.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
    return pred();
}

class FakeProcess {
public:
    // Starts the fake and waits until its control port answers; check ok() afterwards.
    explicit FakeProcess(const std::wstring& image = L"powerpnt.exe");
    ~FakeProcess();
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    bool ok() const { return socket_ != ~uintptr_t{0}; }
    const std::string& failure() const { return failure_; }
    DWORD pid() const { return pid_; }

    // One request line, one reply line; {"ok":false,"error":...} when the link fails.
    nlohmann::json request(const nlohmann::json& line);
    // request() that must succeed: throws with the reply otherwise (the test then fails).
    nlohmann::json must(const nlohmann::json& line);
    // The invoke and name look-up entries of the call log.
    nlohmann::json calls();
    // The whole call log: also the calls a busy program refused ("rejected") and the reference
    // counting of its objects ("addref", "release").
    nlohmann::json log();

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    uintptr_t socket_ = ~uintptr_t{0};
    std::string buffer_;
    std::string failure_;
};

}  // namespace presentation_fake
