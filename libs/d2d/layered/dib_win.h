#pragma once
// A 32-bit top-down DIB section in its own memory DC: the pixels a layered window is handed.
// Apart from the Direct2D surface (surface_win.h), so that a program that fills the pixels itself
// links no Direct2D (its import would load the whole 3-D stack at start-up).

#include <windows.h>

#include <cstdint>

#include "base/win/unique_handle.h"
#include "d2d/error.h"

namespace d2d::layered {

// A DIB section selected into its own memory DC. Release puts the previous object back, then
// deletes the bitmap, then the context.
class DibSection {
public:
    static WinResult<DibSection> create(int32_t width, int32_t height);
    DibSection(DibSection&& other) noexcept;
    DibSection& operator=(DibSection&& other) noexcept;
    ~DibSection();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    HDC dc() const { return dc_.get(); }
    const uint8_t* bits() const { return bits_; }
    uint8_t* bits() { return bits_; }  // for surfaces that fill the pixels themselves

private:
    DibSection() = default;
    void release() noexcept;

    int32_t width_ = 0, height_ = 0;
    base::win::UniqueMemoryDc dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t* bits_ = nullptr;
};

}  // namespace d2d::layered
