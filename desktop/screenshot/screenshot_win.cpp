// Screenshots on Windows: COM and the imaging factory per save, the capture, the PNG encoder, and
// the system's pieces of a save.

#include <objbase.h>
#include <shlobj.h>
#include <wincodec.h>
#include <windows.h>

#include "base/utf.h"
#include "base/win/com_ptr.h"
#include "d2d/error_win.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/screenshot/screenshot_port.h"
#include "desktop/screenshot/screenshot_win.h"
#include "desktop/window/screenshot_toast/screenshot_toast.h"
#include "shell/app.h"
#include "shell/plugin/dialog.h"
#include "shell/plugin/folders.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::screenshot {

namespace {

namespace fs = std::filesystem;
using base::win::ComPtr;

// Only failure codes become errors; success codes other than S_OK, such as S_FALSE, pass.
d2d::WinResult<void> check(HRESULT hr) {
    if (FAILED(hr)) return std::unexpected(d2d::from_hresult(hr));
    return {};
}

}  // namespace

// The calls follow the order the imaging component requires: stream, encoder, frame, size, format,
// pixels, then the two commits. The first failure ends the chain, and since the file is opened
// early, an incomplete one can be left at the path for the caller to deal with.
d2d::WinResult<void> encode_png(IWICImagingFactory* factory, IWICBitmapSource* bitmap,
                                const fs::path& path) {
    ComPtr<IWICStream> stream;
    if (auto r = check(factory->CreateStream(stream.put())); !r) return r;
    if (auto r = check(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)); !r) return r;
    ComPtr<IWICBitmapEncoder> encoder;
    if (auto r = check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())); !r)
        return r;
    if (auto r = check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)); !r) return r;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    if (auto r = check(encoder->CreateNewFrame(frame.put(), properties.put())); !r) return r;
    // Covers a success code that came without a frame, which the next line would dereference.
    if (!frame) return std::unexpected(d2d::from_hresult(E_FAIL));
    if (auto r = check(frame->Initialize(properties.get())); !r) return r;
    UINT width = 0, height = 0;
    if (auto r = check(bitmap->GetSize(&width, &height)); !r) return r;
    if (auto r = check(frame->SetSize(width, height)); !r) return r;
    WICPixelFormatGUID format =
        GUID_WICPixelFormat32bppPBGRA;  // the encoder may settle on its nearest
    if (auto r = check(frame->SetPixelFormat(&format)); !r) return r;
    if (auto r = check(frame->WriteSource(bitmap, nullptr)); !r) return r;
    // The frame is committed before the encoder; the PNG is complete only after both.
    if (auto r = check(frame->Commit()); !r) return r;
    return check(encoder->Commit());
}

d2d::WinResult<void> capture_png(shell::App& app, const shell::webview::MonitorInfo& monitor,
                                 const fs::path& path) {
    // On a thread already in this mode the call returns S_FALSE, a success that still needs its
    // CoUninitialize. On a thread of the other mode it fails, and then there is nothing to undo.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) return std::unexpected(d2d::from_hresult(init));
    // Errors below are kept here instead of returned at once, so that every path after the
    // successful start reaches CoUninitialize.
    d2d::WinResult<void> outcome;
    {
        // The inner block ends the life of the factory and the picture before COM is shut down;
        // releasing them afterwards would call into objects whose library may be gone.
        ComPtr<IWICImagingFactory> factory;
        const HRESULT made =
            ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, factory.put_void());
        if (FAILED(made)) {
            outcome = std::unexpected(d2d::from_hresult(made));
        } else {
            // The position keeps its sign, since a monitor left of the main one starts at, say,
            // -1920; only the size becomes unsigned.
            const screencapture::MonitorRect rect{monitor.position.x, monitor.position.y,
                                                  static_cast<std::uint32_t>(monitor.size.width),
                                                  static_cast<std::uint32_t>(monitor.size.height)};
            auto picture = screencapture::capture_monitor(app, factory.get(), rect);
            if (!picture) {
                outcome = std::unexpected(picture.error());
            } else {
                outcome = encode_png(factory.get(), picture->get(), path);
            }
        }
    }
    ::CoUninitialize();
    return outcome;
}

namespace {

base::Result<fs::path> desktop_folder() {
    // Not verified: a deleted Desktop still has its path, and the save makes it again.
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY, nullptr, &raw);
    // The system's buffer has to be freed whether or not the call succeeded, and freeing null does
    // nothing. The returned path copies the text before this guard runs.
    struct Free {
        PWSTR p;
        ~Free() { ::CoTaskMemFree(p); }
    } free_raw{raw};
    if (FAILED(hr))
        return base::fail("cannot find the desktop folder: " + d2d::from_hresult(hr).text());
    return fs::path(raw);
}

// Gives nothing for a folder the system does not know, so that the caller can leave it out of its
// list instead of failing.
std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
    std::optional<fs::path> out;
    if (SUCCEEDED(hr) && raw) out = fs::path(raw);
    ::CoTaskMemFree(raw);
    return out;
}

// The Windows folder, the program folders, both Startup folders, this program's own folder and
// its data folders (the stores, the web data, the logs: pages can write there).
std::vector<fs::path> protected_folders(const std::string& identifier, const fs::path& stores) {
    std::vector<fs::path> out{stores};
    // Not every id exists on every system or for every kind of process; those without an answer
    // are skipped.
    for (REFKNOWNFOLDERID id : {FOLDERID_Windows, FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86,
                                FOLDERID_ProgramFilesX64, FOLDERID_Startup, FOLDERID_CommonStartup}) {
        if (auto folder = known_folder(id)) out.push_back(*folder);
    }
    for (REFKNOWNFOLDERID id : {FOLDERID_LocalAppData, FOLDERID_RoamingAppData}) {
        // Only the program's own subfolder is listed, as in Local\com.example.app, so the rest of
        // the user's application data can still be chosen.
        if (auto folder = known_folder(id)) out.push_back(*folder / shell::plugin::path_from_text(identifier));
    }
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and the buffer's full size is returned. So n equal to
        // the size means try again with double the room, 260, 520, 1040 and so on, and a smaller n
        // is the true length.
        const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) break;
        if (n < exe.size()) {
            exe.resize(n);
            out.push_back(fs::path(exe).parent_path());
            break;
        }
        exe.resize(exe.size() * 2);
    }
    return out;
}

}  // namespace

void use_screenshot_port(shell::App& app, std::shared_ptr<shell::StoreCollection> stores) {
    Deps deps;
    deps.stores = std::move(stores);
    deps.identifier = app.identity().identifier;
    deps.screen = shell::webview::platform_screen();
    deps.desktop_folder = desktop_folder;
    // Holds copies, because deps itself is moved into the service below. The store folder is read
    // through deps.stores, as the parameter was emptied by the move above. The list is built anew
    // at each call.
    deps.protected_folders = [identifier = deps.identifier, stores = deps.stores->folder()] {
        return protected_folders(identifier, stores);
    };
    // This and the callbacks after it keep a reference to the app, so the app must outlive the
    // registered port.
    deps.capture_png = [&app](const shell::webview::MonitorInfo& monitor,
                              const fs::path& path) -> base::Status {
        auto done = capture_png(app, monitor, path);
        // The command layer knows only text errors, so the Windows error is turned into its
        // message here.
        if (!done) return base::fail(done.error().text());
        return {};
    };
    deps.toast = [&app](const shell::webview::MonitorInfo& monitor, const char* text) {
        window::screenshot_toast::schedule_toast(app, monitor, text);
    };
    deps.notify = [&app](const std::string& title, const std::string& body) {
        return app.notify(title, body);
    };
    deps.pick_folder =
        [&app](const std::string& owner,
               const std::optional<fs::path>& start) -> base::Result<std::optional<fs::path>> {
        shell::plugin::dialog::PickRequest request;
        request.directory = true;
        request.default_path = start;
        auto picked = shell::plugin::dialog::current_backend(app)->pick(owner, request);
        if (!picked) return std::unexpected(picked.error());
        // An empty list means the user cancelled: a success without a folder, kept apart from the
        // error above.
        if (picked->empty()) return std::optional<fs::path>{};
        return std::optional<fs::path>(picked->front());
    };
    command::ports(app).set(std::shared_ptr<command::ScreenshotPort>(
        std::make_shared<ScreenshotService>(std::move(deps))));
}

}  // namespace tamberlo_desktop_lib::screenshot
