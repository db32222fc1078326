// The shell's icon for a path: the system image list's jumbo or extra-large icon, else the
// SHGFI_ICON one, read with GetIconInfo and GetDIBits.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <commctrl.h>
#include <commoncontrols.h>

#include <thread>
#include <type_traits>

#include "base/utf.h"
#include "base/win/com_ptr.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "desktop/window/toolbar/icons/file_icon.h"

namespace tamberlo_desktop_lib::file_icon {

namespace {

// IID_IImageList, written out: the headers declare it but no import library defines it.
constexpr GUID kIImageList = {0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

// Which way the last icon of this thread was read. Only string literals are stored: a thread_local
// with a destructor would run it after mingw-w64's emulated TLS has freed the thread's block.
thread_local const char* g_last_road = "";
static_assert(std::is_trivially_destructible_v<decltype(g_last_road)>);

bool valid_icon(HICON icon) { return icon && icon != reinterpret_cast<HICON>(-1); }

struct IconBitmaps {
    HBITMAP color = nullptr;
    HBITMAP mask = nullptr;
    ~IconBitmaps() {
        if (color) ::DeleteObject(color);
        if (mask) ::DeleteObject(mask);
    }
};

bool read_bits(HDC dc, HBITMAP bitmap, LONG width, LONG height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) != 0;
}

}  // namespace

// The conversion of one icon; the caller keeps and destroys the icon.
base::Result<std::optional<std::string>> icon_to_png_data_url(HICON icon) {
    const std::optional<std::string> none;
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return base::fail(base::win::last_error_text());
    IconBitmaps bitmaps{info.hbmColor, info.hbmMask};
    const bool mask_only = !bitmaps.color;
    HBITMAP picked = mask_only ? bitmaps.mask : bitmaps.color;
    BITMAP bm{};
    if (!picked || !::GetObjectW(picked, sizeof bm, &bm)) return none;
    LONG width = bm.bmWidth >= 1 ? bm.bmWidth : ::GetSystemMetrics(SM_CXICON);
    LONG height = bm.bmHeight >= 1 ? bm.bmHeight : ::GetSystemMetrics(SM_CYICON);
    if (width > 4096 || height > 8192) return none;
    base::win::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return none;
    std::vector<std::uint8_t> pixels;
    if (!read_bits(dc.get(), picked, width, height, pixels)) return none;
    std::vector<std::uint8_t> rgba;
    if (mask_only) {
        // AND over XOR in one bitmap of twice the height.
        rgba = mask_only_icon_to_rgba(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        height /= 2;
    } else {
        std::optional<std::vector<std::uint8_t>> mask;
        bool alpha = false;
        for (std::size_t i = 3; i < pixels.size() && !alpha; i += 4) alpha = pixels[i] != 0;
        if (!alpha && bitmaps.mask) {
            std::vector<std::uint8_t> bits;
            if (read_bits(dc.get(), bitmaps.mask, width, height, bits)) mask = std::move(bits);
        }
        rgba = icon_pixels_to_rgba(pixels, mask);
    }
    if (height < 1) return none;
    auto url = png_data_url(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba));
    if (!url) return base::fail(url.error());
    return std::optional<std::string>(std::move(*url));
}

namespace {

base::Result<std::optional<std::string>> convert_and_destroy(HICON icon) {
    auto result = icon_to_png_data_url(icon);
    ::DestroyIcon(icon);
    return result;
}

base::Result<std::optional<std::string>> lookup(const std::wstring& path) {
    SHFILEINFOW info{};
    if (::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX) && info.iIcon >= 0) {
        const int index = info.iIcon;
        for (const auto& [list_size, road] : {std::pair{SHIL_JUMBO, "jumbo"}, std::pair{SHIL_EXTRALARGE, "extralarge"}}) {
            base::win::ComPtr<IImageList> list;
            if (FAILED(::SHGetImageList(list_size, kIImageList, reinterpret_cast<void**>(list.put()))) || !list)
                continue;
            HICON icon = nullptr;
            const HRESULT hr = list->GetIcon(index, ILD_TRANSPARENT, &icon);
            list = {};
            if (FAILED(hr) || !valid_icon(icon)) break;  // the icon is missing, not the size: fall back
            auto got = convert_and_destroy(icon);
            if (!got) return got;
            if (*got) {
                g_last_road = road;
                return got;
            }
            break;
        }
    }
    SHFILEINFOW plain{};
    if (::SHGetFileInfoW(path.c_str(), 0, &plain, sizeof plain, SHGFI_ICON) && valid_icon(plain.hIcon)) {
        g_last_road = "shgfi_icon";
        return convert_and_destroy(plain.hIcon);
    }
    return std::optional<std::string>{};
}

}  // namespace

base::Result<std::optional<std::string>> get_local_file_icon(const std::string& path) {
    if (!is_local_path(path)) return std::optional<std::string>{};
    // The shell's image lists are COM objects: ask them from a thread of our own in a
    // single-threaded apartment, whatever the calling worker has set up.
    base::Result<std::optional<std::string>> result = std::optional<std::string>{};
    const char* road = "";
    std::wstring wide = base::widen(path);
    std::thread worker([&] {
        const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        result = lookup(wide);
        road = g_last_road;
        if (SUCCEEDED(init)) ::CoUninitialize();
    });
    worker.join();
    g_last_road = road;
    return result;
}

std::string last_icon_road() { return g_last_road; }

}  // namespace tamberlo_desktop_lib::file_icon
