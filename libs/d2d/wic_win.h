#pragma once
// The imaging factory and the image loaders: image files and bytes to Direct2D bitmaps that a
// given render target can draw, through the Windows Imaging Component.

#include <d2d1.h>
#include <wincodec.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"

namespace d2d {

// Initialises COM on this thread (apartment-threaded, never undone) and makes the first-version
// imaging factory. The factory belongs to this thread.
WinResult<ComPtr<IWICImagingFactory>> create_wic_factory();

// Only the first frame of an image is used; pixels become premultiplied BGRA.
WinResult<ComPtr<ID2D1Bitmap>> bitmap_from_decoder(ID2D1RenderTarget* target,
                                                   IWICImagingFactory* factory,
                                                   IWICBitmapDecoder* decoder);
WinResult<ComPtr<ID2D1Bitmap>> load_bitmap_from_file(ID2D1RenderTarget* target,
                                                     IWICImagingFactory* factory,
                                                     std::string_view path);
// The bytes are read in place and must stay alive for the call; 4 GiB or more is refused.
WinResult<ComPtr<ID2D1Bitmap>> load_bitmap_from_bytes(ID2D1RenderTarget* target,
                                                      IWICImagingFactory* factory,
                                                      std::span<const uint8_t> bytes);

}  // namespace d2d
