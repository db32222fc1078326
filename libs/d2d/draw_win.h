#pragma once
// The drawing of the native overlay tools: the spotlight's veil, the magnifier's lens and the
// frozen zoom, each one complete frame on any render target, and the objects a tool window holds.

#include <d2d1_1.h>
#include <windows.h>

#include <cstdint>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"
#include "d2d/lens.h"

namespace d2d {

struct HwndTarget {
    ComPtr<ID2D1Factory1> factory;
    ComPtr<ID2D1HwndRenderTarget> target;
};

// Left, top, right, bottom in bitmap pixels.
struct SourceRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// A single-threaded factory and a premultiplied BGRA target on the window at 96 DPI, which has
// drawn one transparent frame.
WinResult<HwndTarget> create_hwnd_target(HWND window, uint32_t width, uint32_t height);
WinResult<ComPtr<ID2D1Factory1>> create_factory();
void uninitialize_com();

WinResult<ComPtr<ID2D1Geometry>> shape_geometry(ID2D1Factory* factory, float cx, float cy,
                                                float radius, LensShape shape);
// Writes geometry minus removed into the sink. E_NOTIMPL where the platform cannot combine.
WinResult<void> combine_exclude(ID2D1Geometry* geometry, ID2D1Geometry* removed,
                                ID2D1GeometrySink* sink);

// A black veil of the alpha over the whole target with a clear hole of the lens around the centre.
WinResult<void> draw_spotlight_mask(ID2D1Factory1* factory, ID2D1RenderTarget* target, float cx,
                                    float cy, float radius, float alpha, LensShape shape);
// The bitmap whole at 1x, with its source rectangle stretched over the target inside the lens.
WinResult<void> draw_magnifier_lens(ID2D1Factory1* factory, ID2D1RenderTarget* target,
                                    ID2D1Bitmap* bitmap, float cx, float cy, SourceRect source,
                                    float radius, LensShape shape);
// A target that holds one part of a window: the part's corner in the window and the window's size.
struct WindowPart {
    float left = 0, top = 0, window_width = 0, window_height = 0;
};
// The same frame in window coordinates, of which only the target's part is drawn.
WinResult<void> draw_magnifier_lens(ID2D1Factory1* factory, ID2D1RenderTarget* target,
                                    ID2D1Bitmap* bitmap, float cx, float cy, SourceRect source,
                                    float radius, LensShape shape, WindowPart part);
WinResult<void> draw_zoom_frame(ID2D1RenderTarget* target, ID2D1Bitmap* bitmap, SourceRect source);

// Whether this process's Direct2D masks drawing by geometric layers (Wine's does not). Probed once.
bool layers_mask_drawing(ID2D1Factory1* factory);

inline constexpr int32_t kRecreateTarget =
    static_cast<int32_t>(0x8899000Cu);  // D2DERR_RECREATE_TARGET
inline constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);  // E_NOTIMPL

}  // namespace d2d
