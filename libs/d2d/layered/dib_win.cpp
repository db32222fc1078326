/*
 * Creates a 32-bit bitmap whose pixels are directly addressable, selects it into a memory DC and
 * owns both until release. During create, local wrappers hold the handles, and ownership passes to
 * the DibSection once the last fallible call has succeeded. Moves empty the source, so that each
 * handle is freed once.
 */
#include "d2d/layered/dib_win.h"

#include <utility>

#include "d2d/error_win.h"

namespace d2d::layered {

WinResult<DibSection> DibSection::create(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    SetLastError(0);
    base::win::UniqueGdiObject bitmap(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bitmap.get() == reinterpret_cast<HGDIOBJ>(-1)) {
        // -1 is no real handle, so it is dropped without being deleted.
        if (bitmap.get() == reinterpret_cast<HGDIOBJ>(-1)) bitmap.release();
        return std::unexpected(from_last_error());
    }
    SetLastError(0);
    base::win::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc || dc.get() == reinterpret_cast<HDC>(-1)) {
        if (dc.get() == reinterpret_cast<HDC>(-1)) dc.release();
        return std::unexpected(from_last_error());
    }
    SetLastError(0);
    HGDIOBJ previous = SelectObject(dc.get(), bitmap.get());
    // On failure dc, declared later, is destroyed before bitmap, so the bitmap is no longer
    // selected when it is deleted.
    if (previous == nullptr || previous == HGDI_ERROR) return std::unexpected(from_last_error());

    DibSection dib;
    dib.width_ = width;
    dib.height_ = height;
    dib.dc_ = std::move(dc);
    dib.bitmap_ = static_cast<HBITMAP>(bitmap.release());
    dib.previous_ = previous;
    dib.bits_ = static_cast<uint8_t*>(bits);
    return dib;
}

// Starts from the member defaults, so the release inside the assignment finds nothing to free.
DibSection::DibSection(DibSection&& other) noexcept {
    *this = std::move(other);
}

DibSection& DibSection::operator=(DibSection&& other) noexcept {
    if (this != &other) {
        release();
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        dc_ = std::move(other.dc_);
        bitmap_ = std::exchange(other.bitmap_, nullptr);
        previous_ = std::exchange(other.previous_, nullptr);
        bits_ = std::exchange(other.bits_, nullptr);
    }
    return *this;
}

DibSection::~DibSection() {
    release();
}

void DibSection::release() noexcept {
    // GDI does not delete a bitmap that is still selected into a DC, so the old object goes back
    // first.
    if (dc_ && previous_ != nullptr) SelectObject(dc_.get(), previous_);
    previous_ = nullptr;
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    dc_.reset();
    bits_ = nullptr;
}

}  // namespace d2d::layered
