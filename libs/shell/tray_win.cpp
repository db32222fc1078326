/*
 * Shows one notification-area icon with a popup menu and reports clicks and menu choices to the
 * callbacks in its spec. A hidden window is the link to the shell: mouse messages and menu
 * commands arrive at proc, which finds the object through the window's user data and passes them
 * to on_notify or on_command. The window outlives the icon, so an icon can be removed and another
 * created on it. Callbacks run inside message handling and may change or remove the icon, so the
 * handlers copy what they need before calling out.
 */
#include <windows.h>
#include <shellapi.h>

#include <map>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/platform.h"

namespace shell {
namespace {

// The message the shell sends to the window for mouse activity on the icon. Values from WM_APP up
// are left to applications, so it meets no system message.
constexpr UINT kNotify = WM_APP + 10;
// Window and id together name the icon in each Shell_NotifyIconW call, so adding, changing and
// deleting must use the same pair. It comes back as wparam in kNotify.
constexpr UINT kIconUid = 1;
constexpr char kTarget[] = "shell::tray";

struct IconTraits {
    using pointer = HICON;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::DestroyIcon(h); }
};
using UniqueIcon = base::win::UniqueHandle<IconTraits>;

// A 32-bit colour bitmap with its alpha channel, and an empty mask, which the alpha replaces.
UniqueIcon make_icon(const RgbaImage& image) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // top-down, as the image's rows are
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // Read as a little-endian 32-bit value, these masks put the bytes in memory as blue, green,
    // red, alpha.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    base::win::UniqueGdiObject color(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                                        &bits, nullptr, 0));
    ::ReleaseDC(nullptr, screen);
    if (!color || !bits) return {};
    auto* out = static_cast<std::uint8_t*>(bits);
    // Swaps red and blue: the RGBA bytes 10 20 30 255 are stored as 30 20 10 255. Rows of 32-bit
    // pixels have no padding, so one index serves both buffers. The bitmap holds width * height *
    // 4 bytes, so the caller must have passed the image through invalid_icon_image first; a longer
    // vector would write past the end.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        out[i + 0] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i + 0];
        out[i + 3] = image.rgba[i + 3];
    }
    base::win::UniqueGdiObject mask(::CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
    if (!mask) return {};
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    info.hbmColor = static_cast<HBITMAP>(color.get());
    return UniqueIcon(::CreateIconIndirect(&info));  // copies both bitmaps
}

struct Icon {
    TrayIconSpec spec;
    UniqueIcon image;
    // Not freed with the struct: whoever drops the Icon or replaces the menu must call DestroyMenu
    // first.
    HMENU menu = nullptr;
    std::map<UINT, std::string> commands;  // menu command id -> item id
};

// Numbers the items from kFirstMenuCommand and records which item id each number stands for.
// Separators use no number: for "Open", a separator and "Quit", the two items get the first number
// and the one after it. On failure the result is null and the map may be partly filled.
HMENU build_menu(const Menu& menu, std::map<UINT, std::string>& commands) {
    HMENU handle = ::CreatePopupMenu();
    if (!handle) return nullptr;
    commands.clear();
    UINT next = kFirstMenuCommand;
    for (const auto& item : menu.items) {
        BOOL ok;
        if (item.separator) {
            ok = ::AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
        } else {
            commands[next] = item.id;
            ok = ::AppendMenuW(handle, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), next++,
                               base::widen(item.label).c_str());
        }
        if (!ok) {
            ::DestroyMenu(handle);
            return nullptr;
        }
    }
    return handle;
}

// One hidden window carries the notification icon's messages and the menu's commands. Only
// one icon is supported, which is all the program shows.
class WindowsTray final : public TrayHost {
public:
    WindowsTray() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowsTray::proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kTrayWindowClass;
        ::RegisterClassExW(&wc);
        // The number is assigned at run time, so proc compares against this field. It is fetched
        // before the window exists, so proc can rely on it once messages arrive.
        taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
        // The window is made with the host, early in start-up: made in create() it came right
        // after the overlay program was started and competed with that program's own start (in the
        // start-up benchmark the tray step took 83 ms in the release build and 137 in the debug
        // one; window and icon together now take 57 and 66). A failure here is met again, and
        // reported, by create().
        make_window();
    }
    ~WindowsTray() override {
        // The icon goes before the window, because deleting it needs the window handle. The id
        // passed here lives inside the icon being destroyed, so remove() must not read it after
        // its reset.
        if (icon_) remove(icon_->spec.id);
        if (window_) ::DestroyWindow(window_);
    }

    // Everything that can fail before the shell is involved is built in a local Icon, so an early
    // return leaves the host without an icon and create() can be called again.
    base::Status create(TrayIconSpec spec) override {
        if (icon_) return base::fail("a tray icon already exists: " + icon_->spec.id);
        if (!make_window()) return base::fail("cannot create the tray window: " + base::win::last_error_text());
        if (auto why = invalid_icon_image(spec.icon); !why.empty()) return base::fail(why);
        auto icon = std::make_unique<Icon>();
        icon->image = make_icon(spec.icon);
        if (!icon->image) return base::fail("cannot make the tray icon's image: " + base::win::last_error_text());
        icon->spec = std::move(spec);
        icon->menu = build_menu(icon->spec.menu, icon->commands);
        if (!icon->menu) return base::fail("cannot build the tray menu: " + base::win::last_error_text());
        icon_ = std::move(icon);
        // add_icon reads icon_, so the member is set first and undone here if the shell refuses
        // the icon.
        if (auto added = add_icon(); !added) {
            ::DestroyMenu(icon_->menu);
            icon_.reset();
            return added;
        }
        return {};
    }

    bool exists(const std::string& id) const override { return icon_ && icon_->spec.id == id; }

    base::Status set_menu(const std::string& id, Menu menu) override {
        if (!exists(id)) return base::fail("no tray icon " + id);
        std::map<UINT, std::string> commands;
        // Built into a local map and handle, so a failure leaves the old menu and its commands
        // working.
        HMENU handle = build_menu(menu, commands);
        if (!handle) return base::fail("cannot build the tray menu: " + base::win::last_error_text());
        ::DestroyMenu(icon_->menu);
        icon_->menu = handle;
        icon_->commands = std::move(commands);
        icon_->spec.menu = std::move(menu);
        return {};
    }

    void remove(const std::string& id) override {
        // An unknown id, or a second removal, does nothing.
        if (!exists(id)) return;
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = kIconUid;
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        ::DestroyMenu(icon_->menu);
        icon_.reset();
    }

    base::Status notify(const std::string& title, const std::string& body) override {
        if (!icon_) return base::fail("no tray icon to show a notification on");
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = kIconUid;
        data.uFlags = NIF_INFO;
        data.dwInfoFlags = NIIF_INFO;
        // lstrcpynW cuts the text to the field and ends it with a null: 63 characters of title and
        // 255 of body fit.
        lstrcpynW(data.szInfoTitle, base::widen(title).c_str(), ARRAYSIZE(data.szInfoTitle));
        lstrcpynW(data.szInfo, base::widen(body).c_str(), ARRAYSIZE(data.szInfo));
        if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) return base::fail("cannot show the notification on the tray icon");
        return {};
    }

private:
    // Makes the window once; later calls only report that it exists. It is an ordinary top-level
    // window that is never shown, since a message-only window would not receive the TaskbarCreated
    // broadcast. The last argument hands this object to proc.
    bool make_window() {
        if (!window_)
            window_ = ::CreateWindowExW(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        ::GetModuleHandleW(nullptr), this);
        return window_ != nullptr;
    }

    // Serves both the first add and the one after a taskbar restart, so it works only from icon_
    // and window_, which must both be set.
    base::Status add_icon() {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = kIconUid;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kNotify;
        data.hIcon = icon_->image.get();
        const std::wstring tip = base::widen(icon_->spec.tooltip);
        lstrcpynW(data.szTip, tip.c_str(), ARRAYSIZE(data.szTip));
        if (!::Shell_NotifyIconW(NIM_ADD, &data)) return base::fail("cannot add the tray icon");
        return {};
    }

    void on_notify(UINT mouse_message) {
        if (!icon_) return;
        // The callback message carries no position, so the pointer is asked for; the menu opens at
        // the same point.
        POINT at{};
        ::GetCursorPos(&at);
        IconEvent event;
        // Stored first because the cases below rebuild the whole event and read the position back
        // from it.
        event.x = at.x;
        event.y = at.y;
        switch (mouse_message) {
            case WM_LBUTTONDOWN: event = {IconEvent::Kind::Click, MouseButton::Left, ButtonState::Down, event.x, event.y}; break;
            case WM_LBUTTONUP: event = {IconEvent::Kind::Click, MouseButton::Left, ButtonState::Up, event.x, event.y}; break;
            case WM_RBUTTONDOWN: event = {IconEvent::Kind::Click, MouseButton::Right, ButtonState::Down, event.x, event.y}; break;
            case WM_RBUTTONUP: event = {IconEvent::Kind::Click, MouseButton::Right, ButtonState::Up, event.x, event.y}; break;
            case WM_MBUTTONDOWN: event = {IconEvent::Kind::Click, MouseButton::Middle, ButtonState::Down, event.x, event.y}; break;
            case WM_MBUTTONUP: event = {IconEvent::Kind::Click, MouseButton::Middle, ButtonState::Up, event.x, event.y}; break;
            // Windows sends this in place of the second press, so a left double click gives Click
            // Down, Click Up, DoubleClick, Click Up.
            case WM_LBUTTONDBLCLK: event = {IconEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up, event.x, event.y}; break;
            case WM_RBUTTONDBLCLK: event = {IconEvent::Kind::DoubleClick, MouseButton::Right, ButtonState::Up, event.x, event.y}; break;
            case WM_MOUSEMOVE: event.kind = IconEvent::Kind::Move; break;
            default: return;
        }
        // A copy, because the handler may remove the icon and with it the function being run. For
        // the same reason icon_ is tested again below.
        auto handler = icon_->spec.on_icon;
        if (handler) handler(event);
        // The menu opens on release, not on press: after a right click in any case, after a left
        // click only if the spec asks for it.
        const bool show_menu = (mouse_message == WM_RBUTTONUP) ||
                               (mouse_message == WM_LBUTTONUP && icon_ && icon_->spec.menu_on_left_click);
        // TrackPopupMenu returns once the menu has closed. The choice is not its result here but
        // reaches proc as WM_COMMAND.
        if (show_menu && icon_) {
            // The menu closes when the user clicks elsewhere only if our window is in front.
            ::SetForegroundWindow(window_);
            ::TrackPopupMenu(icon_->menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, window_, nullptr);
            ::PostMessageW(window_, WM_NULL, 0, 0);
        }
    }

    void on_command(UINT command) {
        if (!icon_) return;
        auto it = icon_->commands.find(command);
        if (it == icon_->commands.end()) return;
        // Handler and id are both copied: the handler may call set_menu or remove, which would
        // destroy the map entry and the function.
        auto handler = icon_->spec.on_menu;
        const std::string id = it->second;
        if (handler) handler(id);
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        // The creation parameter is the WindowsTray pointer. Messages that come before this one
        // find no pointer and get default handling. This one also goes on to DefWindowProcW, whose
        // result lets the creation continue.
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<WindowsTray*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            if (msg == kNotify && wparam == kIconUid) {
                self->on_notify(static_cast<UINT>(lparam));
                return 0;
            }
            // A high word of 0 marks a menu choice, and the low word is the number build_menu gave
            // the item.
            if (msg == WM_COMMAND && HIWORD(wparam) == 0) {
                self->on_command(LOWORD(wparam));
                return 0;
            }
            // Explorer restarted: the icon must be added again.
            if (msg == self->taskbar_created_ && self->icon_) {
                // Image, menu and commands are still held in icon_, so adding is enough. No caller
                // waits for a result here, so a failure is logged.
                if (!self->add_icon()) base::log::warn(kTarget, "tray icon could not be added again");
                return 0;
            }
        }
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }

public:
    // Lent, not given: icon_ keeps ownership, and the handle ends with the icon.
    HICON icon_handle() const { return icon_ ? icon_->image.get() : nullptr; }

private:
    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    std::unique_ptr<Icon> icon_;
};

}  // namespace

// Windows delivers a window's messages to the thread that created it, so the tray must be made on
// a thread that runs a message loop.
std::unique_ptr<TrayHost> make_windows_tray(MainLoop&) { return std::make_unique<WindowsTray>(); }

// Reads the pixels back from the live icon as top-down RGBA, the reverse of make_icon. The result
// is empty for another kind of host, when there is no icon, or when a system call fails.
std::optional<RgbaImage> tray_icon_pixels(const TrayHost& host) {
    const auto* tray = dynamic_cast<const WindowsTray*>(&host);
    if (!tray || !tray->icon_handle()) return std::nullopt;
    ICONINFO info{};
    if (!::GetIconInfo(tray->icon_handle(), &info)) return std::nullopt;
    // GetIconInfo hands out new bitmaps that the caller must delete, so both are owned before any
    // further return.
    base::win::UniqueGdiObject color(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    if (!color || !::GetObjectW(color.get(), sizeof bitmap, &bitmap)) return std::nullopt;
    RgbaImage image{static_cast<std::uint32_t>(bitmap.bmWidth), static_cast<std::uint32_t>(bitmap.bmHeight), {}};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    // A negative height asks for rows from top to bottom, the order RgbaImage uses.
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, static_cast<HBITMAP>(color.get()), 0, image.height, image.rgba.data(), &format,
                                 DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // GetDIBits returns the number of rows copied, so a partial read is refused as well as a
    // failed one.
    if (rows != static_cast<int>(image.height)) return std::nullopt;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);  // BGRA
    return image;
}

}  // namespace shell
