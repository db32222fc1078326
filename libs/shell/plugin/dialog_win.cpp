// The system's dialogs: MessageBoxW and the common item dialogs.
//
// Each dialog runs on a thread of its own, initialised for COM as a single-threaded apartment (the
// item dialogs require one) and pumping its own modal loop, while the command waits on the blocking
// pool. The main thread stays free: its windows keep painting and its other work goes on. The owner
// is the calling webview's window, which the box disables while it is up, as a modal dialog does.

#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <optional>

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

// Runs fn on a new apartment thread and waits for it.
template <class R>
base::Result<R> on_dialog_thread(const std::function<base::Result<R>()>& fn) {
    std::optional<base::Result<R>> out;
    auto thread = shell::spawn_thread("dialog", 0, [&] {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (FAILED(hr)) {
            out = base::fail(hresult_text("cannot prepare the dialog", hr));
            return;
        }
        out = fn();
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
        return on_dialog_thread<bool>([&] { return message_box(owner, request); });
    }

    base::Result<std::vector<std::filesystem::path>> pick(const std::string& owner_label,
                                                          const PickRequest& request) override {
        const HWND owner = owner_of(owner_label);
        return on_dialog_thread<std::vector<std::filesystem::path>>([&] { return file_dialog(owner, request); });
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
