// The system's dialogs: MessageBoxW and the common item dialogs.
//
// Each dialog runs on a thread of its own, initialised for COM as a single-threaded apartment (the
// item dialogs require one) and pumping its own modal loop, while the command waits on the blocking
// pool. The main thread stays free: its windows keep painting and its other work goes on. The owner
// is the calling webview's window, which the box disables while it is up, as a modal dialog does.
//
// Our tool windows are top-most and open over everything, a dialog included: while a dialog is up,
// every window of the owner's thread that is shown or moves in the z-order makes the dialog's
// thread look again, and put its windows back on top when one of ours covers them. The owner's
// thread only posts; it never waits for the dialog's.

#include <shobjidl.h>

#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "shell/app.h"
#include "shell/plugin/dialog.h"
#include "shell/thread.h"
#include "shell/webview/win/native_window.h"

namespace shell::plugin::dialog {

namespace {

// Defined here so the build needs no uuid library.
constexpr CLSID kFileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
constexpr CLSID kFileSaveDialog = {0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};

template <class T>
struct ComRelease {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
template <class T>
using Com = std::unique_ptr<T, ComRelease<T>>;

struct CoTaskText {
    PWSTR text = nullptr;
    ~CoTaskText() { ::CoTaskMemFree(text); }
};

std::string hresult_text(const char* what, HRESULT hr) {
    std::string text = base::win::system_message(static_cast<DWORD>(hr));
    if (text.empty()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        text = code;
    }
    return std::string(what) + ": " + text;
}

// ---- keeping a dialog above the windows opened after it

constexpr wchar_t kKeeperClass[] = L"TamberloDialogKeeper";
constexpr UINT kLookAgain = WM_APP + 0x44;

// One per dialog thread: the message-only window that hears "look again" on that thread.
struct Keeper {
    HWND window = nullptr;
    DWORD thread = 0;                // the dialog's
    DWORD owner_thread = 0;          // whose windows may cover it
    std::atomic<bool> asked{false};  // one look pending is enough, however many moves asked for it
};

struct Keepers {
    std::mutex mutex;
    std::vector<Keeper*> live;
};

// Never destroyed: a hook may still run on another thread while the process ends.
Keepers& keepers() {
    static Keepers* k = new Keepers;
    return *k;
}

bool is_top_level(HWND hwnd) {
    return ::GetAncestor(hwnd, GA_PARENT) == ::GetDesktopWindow();
}

// The shown windows of the dialog's thread, top first, and whether a shown window of the owner's
// thread lies above any of them. Only the owner's thread counts: two dialogs open at once never
// take turns on top of each other.
struct Stack {
    std::vector<HWND> own;
    bool covered = false;
};

Stack stack_of(const Keeper& keeper) {
    Stack stack;
    bool owner_side_above = false;
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(w)) continue;
        const DWORD thread = ::GetWindowThreadProcessId(w, nullptr);
        if (thread == keeper.thread) {
            stack.own.push_back(w);
            stack.covered = stack.covered || owner_side_above;
        } else if (thread == keeper.owner_thread) {
            owner_side_above = true;
        }
    }
    return stack;
}

// Dialog thread: the dialog and the boxes it opened go back on top, in their order, without
// taking the focus from the window that has it. The owner stays where it is.
void raise_if_covered(const Keeper& keeper) {
    const Stack stack = stack_of(keeper);
    if (!stack.covered) return;
    for (auto it = stack.own.rbegin(); it != stack.own.rend(); ++it)
        ::SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

LRESULT CALLBACK keeper_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kLookAgain) {
        auto* keeper = reinterpret_cast<Keeper*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (keeper) {
            keeper->asked.store(false);
            raise_if_covered(*keeper);
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Runs on the owner's thread and on the dialog's, after each message sent to one of their windows.
LRESULT CALLBACK after_sent(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        if (sent->message == WM_WINDOWPOSCHANGED && is_top_level(sent->hwnd)) {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
            if (!(pos->flags & SWP_NOZORDER) || (pos->flags & SWP_SHOWWINDOW)) {
                const DWORD here = ::GetCurrentThreadId();
                auto& k = keepers();
                std::lock_guard lock(k.mutex);
                for (Keeper* keeper : k.live)
                    if ((keeper->thread == here || keeper->owner_thread == here) &&
                        !keeper->asked.exchange(true))
                        ::PostMessageW(keeper->window, kLookAgain, 0, 0);
            }
        }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// While it lives, on the dialog thread, the dialogs of this thread are kept above the windows of
// the owner's thread. Without an owner there is no thread to watch: a message box then opens
// top-most, a picker where the system puts it.
class KeptOnTop {
public:
    explicit KeptOnTop(HWND owner) {
        const DWORD owner_thread = owner ? ::GetWindowThreadProcessId(owner, nullptr) : 0;
        if (!owner_thread) return;
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &keeper_proc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.lpszClassName = kKeeperClass;
            return ::RegisterClassExW(&wc);
        }();
        if (!atom) return;
        keeper_.thread = ::GetCurrentThreadId();
        keeper_.owner_thread = owner_thread;
        keeper_.window = ::CreateWindowExW(0, kKeeperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (!keeper_.window) return;
        ::SetWindowLongPtrW(keeper_.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&keeper_));
        {
            auto& k = keepers();
            std::lock_guard lock(k.mutex);
            k.live.push_back(&keeper_);
        }
        // The dialog's own first showing asks too: a window of ours may already cover the place.
        own_hook_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, after_sent, nullptr, keeper_.thread);
        owner_hook_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, after_sent, nullptr, owner_thread);
    }
    ~KeptOnTop() {
        if (owner_hook_) ::UnhookWindowsHookEx(owner_hook_);
        if (own_hook_) ::UnhookWindowsHookEx(own_hook_);
        if (!keeper_.window) return;
        {
            auto& k = keepers();
            std::lock_guard lock(k.mutex);
            std::erase(k.live, &keeper_);
        }
        ::DestroyWindow(keeper_.window);
    }
    KeptOnTop(const KeptOnTop&) = delete;
    KeptOnTop& operator=(const KeptOnTop&) = delete;

private:
    Keeper keeper_;
    HHOOK own_hook_ = nullptr;
    HHOOK owner_hook_ = nullptr;
};

// Runs fn on a new apartment thread, its dialogs kept above the owner's windows, and waits for it.
template <class R>
base::Result<R> on_dialog_thread(HWND owner, const std::function<base::Result<R>()>& fn) {
    std::optional<base::Result<R>> out;
    auto thread = shell::spawn_thread("dialog", 0, [&] {
        const HRESULT hr =
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (FAILED(hr)) {
            out = base::fail(hresult_text("cannot prepare the dialog", hr));
            return;
        }
        {
            KeptOnTop kept(owner);
            out = fn();
        }
        ::CoUninitialize();
    });
    if (!thread) return base::fail("cannot start the dialog: " + thread.error());
    thread->join();
    if (!out) return base::fail("the dialog ended without an answer");
    return std::move(*out);
}

// Custom button texts: MessageBoxW has none, so the box's buttons are renamed when it activates.
struct ButtonTexts {
    int ok_id = IDOK;
    int cancel_id = IDCANCEL;
    std::wstring ok;
    std::wstring cancel;
    bool done = false;
};
thread_local ButtonTexts* t_texts = nullptr;

LRESULT CALLBACK rename_buttons(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && t_texts && !t_texts->done) {
        const HWND box = reinterpret_cast<HWND>(wparam);
        wchar_t cls[16] = {};
        ::GetClassNameW(box, cls, 16);
        if (std::wstring_view(cls) == L"#32770") {
            t_texts->done = true;
            if (!t_texts->ok.empty()) ::SetDlgItemTextW(box, t_texts->ok_id, t_texts->ok.c_str());
            if (!t_texts->cancel.empty()) ::SetDlgItemTextW(box, t_texts->cancel_id, t_texts->cancel.c_str());
        }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

base::Result<bool> message_box(HWND owner, const MessageRequest& request) {
    UINT flags = MB_SETFOREGROUND;
    // Our overlay windows are top-most; a box without an owner must not open behind them.
    if (!owner) flags |= MB_TOPMOST;
    ButtonTexts texts;
    switch (request.buttons) {
        case Buttons::Ok: flags |= MB_OK; break;
        case Buttons::OkCancel: flags |= MB_OKCANCEL; break;
        case Buttons::YesNo:
            flags |= MB_YESNO;
            texts.ok_id = IDYES;
            texts.cancel_id = IDNO;
            break;
    }
    switch (request.kind) {
        case MessageKind::Info: flags |= MB_ICONINFORMATION; break;
        case MessageKind::Warning: flags |= MB_ICONWARNING; break;
        case MessageKind::Error: flags |= MB_ICONERROR; break;
    }
    if (request.ok_label) texts.ok = base::widen(*request.ok_label);
    if (request.cancel_label) texts.cancel = base::widen(*request.cancel_label);

    HHOOK hook = nullptr;
    if (!texts.ok.empty() || !texts.cancel.empty()) {
        t_texts = &texts;
        hook = ::SetWindowsHookExW(WH_CBT, rename_buttons, nullptr, ::GetCurrentThreadId());
    }
    const int pressed =
        ::MessageBoxW(owner, base::widen(request.message).c_str(), base::widen(request.title).c_str(), flags);
    const DWORD error = ::GetLastError();
    if (hook) ::UnhookWindowsHookEx(hook);
    t_texts = nullptr;
    if (pressed == 0) return base::fail("cannot show the message box: " + base::win::error_text(error));
    return pressed == IDOK || pressed == IDYES;
}

base::Result<Com<IShellItem>> shell_item(const std::filesystem::path& path) {
    IShellItem* raw = nullptr;
    const HRESULT hr = ::SHCreateItemFromParsingName(path.wstring().c_str(), nullptr, __uuidof(IShellItem),
                                                     reinterpret_cast<void**>(&raw));
    if (FAILED(hr)) return base::fail(hresult_text("cannot find the folder", hr));
    return Com<IShellItem>(raw);
}

base::Result<std::filesystem::path> item_path(IShellItem* item) {
    CoTaskText name;
    const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &name.text);
    if (FAILED(hr)) return base::fail(hresult_text("the picked item has no file-system path", hr));
    return std::filesystem::path(std::wstring(name.text));
}

void apply_default_path(IFileDialog* dialog, const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path folder;
    std::wstring file;
    if (std::filesystem::is_directory(path, ec)) {
        folder = path;
    } else {
        file = path.filename().wstring();
        if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ec)) folder = path.parent_path();
    }
    // A default that names no existing folder leaves the dialog where the system would open it.
    if (!folder.empty())
        if (auto item = shell_item(folder)) dialog->SetFolder(item->get());
    if (!file.empty()) dialog->SetFileName(file.c_str());
}

HRESULT apply_filters(IFileDialog* dialog, const std::vector<FileFilter>& filters, bool save) {
    if (filters.empty()) return S_OK;
    std::vector<std::wstring> names, specs;
    for (const auto& filter : filters) {
        std::wstring spec;
        for (const auto& ext : filter.extensions) {
            if (!spec.empty()) spec += L';';
            spec += ext == "*" ? std::wstring(L"*.*") : L"*." + base::widen(ext);
        }
        names.push_back(base::widen(filter.name));
        specs.push_back(std::move(spec));
    }
    std::vector<COMDLG_FILTERSPEC> table;
    for (std::size_t i = 0; i < names.size(); ++i) table.push_back({names[i].c_str(), specs[i].c_str()});
    HRESULT hr = dialog->SetFileTypes(static_cast<UINT>(table.size()), table.data());
    if (FAILED(hr)) return hr;
    dialog->SetFileTypeIndex(1);
    // A saved name without an extension gets the first filter's.
    const auto& first = filters.front().extensions.front();
    if (save && first != "*") dialog->SetDefaultExtension(base::widen(first).c_str());
    return S_OK;
}

base::Result<std::vector<std::filesystem::path>> file_dialog(HWND owner, const PickRequest& request) {
    const bool save = request.mode == PickRequest::Mode::Save;
    IFileDialog* raw = nullptr;
    HRESULT hr = save ? ::CoCreateInstance(kFileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileSaveDialog),
                                           reinterpret_cast<void**>(&raw))
                      : ::CoCreateInstance(kFileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                           reinterpret_cast<void**>(&raw));
    if (FAILED(hr)) return base::fail(hresult_text("cannot create the file dialog", hr));
    Com<IFileDialog> dialog(raw);

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    if (save) {
        options |= FOS_OVERWRITEPROMPT;
    } else {
        options |= request.directory ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
        if (request.multiple) options |= FOS_ALLOWMULTISELECT;
    }
    if (FAILED(hr = dialog->SetOptions(options))) return base::fail(hresult_text("cannot set up the file dialog", hr));
    if (request.title) dialog->SetTitle(base::widen(*request.title).c_str());
    if (!request.directory)
        if (FAILED(hr = apply_filters(dialog.get(), request.filters, save)))
            return base::fail(hresult_text("cannot set the file types", hr));
    if (request.default_path) apply_default_path(dialog.get(), *request.default_path);

    hr = dialog->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::vector<std::filesystem::path>{};
    if (FAILED(hr)) return base::fail(hresult_text("the file dialog failed", hr));

    std::vector<std::filesystem::path> picked;
    if (save) {
        IShellItem* item = nullptr;
        if (FAILED(hr = dialog->GetResult(&item))) return base::fail(hresult_text("the file dialog has no result", hr));
        Com<IShellItem> owned(item);
        auto path = item_path(item);
        if (!path) return base::fail(path.error());
        picked.push_back(std::move(*path));
        return picked;
    }
    IShellItemArray* items = nullptr;
    auto* open = static_cast<IFileOpenDialog*>(dialog.get());
    if (FAILED(hr = open->GetResults(&items))) return base::fail(hresult_text("the file dialog has no result", hr));
    Com<IShellItemArray> owned(items);
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (FAILED(hr = items->GetItemAt(i, &item))) return base::fail(hresult_text("the file dialog has no result", hr));
        Com<IShellItem> one(item);
        auto path = item_path(item);
        if (!path) return base::fail(path.error());
        picked.push_back(std::move(*path));
    }
    return picked;
}

class SystemDialogs final : public Backend {
public:
    explicit SystemDialogs(App& app) : app_(app) {}

    base::Result<bool> show_message(const std::string& owner_label, const MessageRequest& request) override {
        const HWND owner = owner_of(owner_label);
        return on_dialog_thread<bool>(owner, [&] { return message_box(owner, request); });
    }

    base::Result<std::vector<std::filesystem::path>> pick(const std::string& owner_label,
                                                          const PickRequest& request) override {
        const HWND owner = owner_of(owner_label);
        return on_dialog_thread<std::vector<std::filesystem::path>>(
            owner, [&] { return file_dialog(owner, request); });
    }

private:
    HWND owner_of(const std::string& label) const {
        auto window = shell::webview::find_window(app_, label);
        auto* native = dynamic_cast<shell::webview::win::NativeWindow*>(window.get());
        const HWND hwnd = native ? native->hwnd() : nullptr;
        return hwnd && ::IsWindow(hwnd) ? hwnd : nullptr;
    }

    App& app_;
};

}  // namespace

std::shared_ptr<Backend> make_platform_backend(App& app) { return std::make_shared<SystemDialogs>(app); }

}  // namespace shell::plugin::dialog
