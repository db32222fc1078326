/*
 * Decides by a named mutex whether this process is the first of its identifier in the session, and
 * passes the launches of later copies to that first one. The first copy calls listen, which opens
 * a message-only window; a later copy finds that window by its class name and sends it
 * current_launch() through forward. Both names come from the same identifier, so they must change
 * together. The thread that calls listen must pump messages, since launches arrive in its loop.
 */
#include <windows.h>
#include <shellapi.h>

#include <thread>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/platform.h"

namespace shell {
namespace {

constexpr ULONG_PTR kLaunchMagic = 0x54414d42;  // tags our WM_COPYDATA among any others

class WindowsSingleInstance final : public SingleInstance {
public:
    WindowsSingleInstance(std::wstring class_name, base::win::UniqueKernelHandle mutex, bool primary)
        : class_name_(std::move(class_name)), mutex_(std::move(mutex)), primary_(primary) {}
    // Windows lets only the thread that created a window destroy it, so this and release() belong
    // on the thread that called listen.
    ~WindowsSingleInstance() override {
        if (window_) ::DestroyWindow(window_);
    }

    bool is_primary() const override { return primary_; }

    base::Status forward(const Launch& launch) override {
        // The running instance may still be starting: give its window a moment to appear.
        HWND target = nullptr;
        // At most 50 tries with 100 ms between them, so about five seconds before giving up.
        for (int i = 0; i < 50 && !target; ++i) {
            // Message-only windows are not among the top-level ones; they are found only under
            // HWND_MESSAGE.
            target = ::FindWindowExW(HWND_MESSAGE, nullptr, class_name_.c_str(), nullptr);
            if (!target) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!target) return base::fail("the running instance has no window to forward to");
        const std::string bytes = encode_launch(launch);
        COPYDATASTRUCT data{kLaunchMagic, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        DWORD_PTR result = 0;
        // The call returns only after the receiver has answered or the wait has failed, so bytes
        // outlives its use. A hung receiver or five seconds without an answer counts as failure.
        if (!::SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                                   &result))
            return base::fail("forwarding to the running instance failed: " + base::win::last_error_text());
        return {};
    }

    void listen(std::function<void(const Launch&)> on_launch) override {
        // Set before the window exists, because a launch can arrive as soon as another process can
        // find it.
        on_launch_ = std::move(on_launch);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowsSingleInstance::proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = class_name_.c_str();
        ::RegisterClassExW(&wc);
        // The object's address reaches proc through the creation parameter, so the object must
        // stay in place while the window lives.
        window_ = ::CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                    this);
        if (!window_)
            base::log::error("shell::single_instance", "cannot listen for second launches: " +
                                                           base::win::last_error_text());
    }

    void release() override {
        // Forwarded launches would come to a process on its way out: stop listening first.
        if (window_) {
            ::DestroyWindow(window_);
            // Cleared so that the destructor, or a second release, does not destroy the window
            // again.
            window_ = nullptr;
        }
        if (mutex_) {
            // Only the thread that owns a mutex can release it, so a primary must call this on the
            // thread that acquired it.
            if (primary_) ::ReleaseMutex(mutex_.get());
            mutex_.reset();
        }
        primary_ = false;
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null for messages that come before WM_NCCREATE; those fall through to the default
        // handling.
        auto* self = reinterpret_cast<WindowsSingleInstance*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // Any process on the desktop can send this message, so the tag and the size are
            // checked before the bytes are read.
            if (data->dwData != kLaunchMagic || data->cbData > kMaxLaunchBytes) return FALSE;
            // Decoded into its own value before the reply, as the sender's bytes are valid only
            // while the message is processed.
            auto launch = decode_launch(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
            if (!launch) return FALSE;
            // Answer the sender at once; the launch is handled from the loop.
            auto handler = self->on_launch_;
            ::ReplyMessage(TRUE);
            // The sender has its answer by now, so a slow handler does not use up its five
            // seconds.
            if (handler) handler(*launch);
            return TRUE;
        }
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    std::wstring class_name_;
    base::win::UniqueKernelHandle mutex_;
    bool primary_;
    HWND window_ = nullptr;
    std::function<void(const Launch&)> on_launch_;
};

}  // namespace

base::Result<std::unique_ptr<SingleInstance>> acquire_single_instance(const std::string& identifier) {
    const std::wstring name = base::widen(identifier);
    // The Local prefix limits the name to one logon session: two users logged on at once each get
    // a primary.
    base::win::UniqueKernelHandle mutex(::CreateMutexW(nullptr, TRUE, (L"Local\\" + name + L"-single-instance").c_str()));
    if (!mutex) return base::fail("cannot create the single-instance mutex: " + base::win::last_error_text());
    // Opening an existing mutex also succeeds, and only the last error tells the difference. It
    // must be read before another system call can change it.
    const bool primary = ::GetLastError() != ERROR_ALREADY_EXISTS;
    return std::unique_ptr<SingleInstance>(
        std::make_unique<WindowsSingleInstance>(name + L"-single-instance", std::move(mutex), primary));
}

SingleInstance::Launch current_launch() {
    SingleInstance::Launch launch;
    launch.pid = ::GetCurrentProcessId();
    int count = 0;
    if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        // Starts at 1 because the first entry is the program itself.
        for (int i = 1; i < count; ++i) launch.args.push_back(base::narrow(argv[i]));
        ::LocalFree(argv);
    }
    wchar_t cwd[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, cwd);
    // With too small a buffer the call returns the size needed, which is not below MAX_PATH, and
    // on failure 0; both give an empty cwd.
    launch.cwd = base::narrow(std::wstring_view(cwd, length < MAX_PATH ? length : 0));
    return launch;
}

}  // namespace shell
