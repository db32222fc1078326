/*
 * Turns encoded images into bitmaps that a given Direct2D render target can draw. Both loaders
 * only build a decoder, from a file name or from a stream over memory, and hand it to
 * bitmap_from_decoder, which takes the first frame, converts its pixels and creates the bitmap.
 * Each COM result is tested before the next step uses its pointer, so the first failure ends the
 * chain and becomes the returned error.
 */
#include "d2d/wic_win.h"

#include <objbase.h>

#include <limits>

#include "base/utf.h"
#include "d2d/error_win.h"

namespace d2d {

namespace {

// A call that reports success without an interface counts as the empty error.
template <class T>
WinResult<ComPtr<T>> checked(HRESULT hr, ComPtr<T>& value) {
    // The HRESULT is tested first so that a real error code is reported rather than the empty
    // error.
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    if (!value) return std::unexpected(empty_error());
    // Moves out of the caller's variable, which is why the callers go on with the returned result
    // and not with their local pointer.
    return std::move(value);
}

}  // namespace

WinResult<ComPtr<IWICImagingFactory>> create_wic_factory() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread that has already initialised COM in this mode, counts as success. A
    // thread already in the multithreaded apartment gets RPC_E_CHANGED_MODE and no factory.
    if (FAILED(init)) return std::unexpected(from_hresult(init));
    ComPtr<IWICImagingFactory> factory;
    const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, factory.put_void());
    return checked(hr, factory);
}

WinResult<ComPtr<ID2D1Bitmap>> bitmap_from_decoder(ID2D1RenderTarget* target,
                                                   IWICImagingFactory* factory,
                                                   IWICBitmapDecoder* decoder) {
    ComPtr<IWICBitmapFrameDecode> frame;
    const HRESULT framed = decoder->GetFrame(0, frame.put());
    auto got_frame = checked(framed, frame);
    if (!got_frame) return std::unexpected(got_frame.error());

    ComPtr<IWICFormatConverter> converter;
    const HRESULT made = factory->CreateFormatConverter(converter.put());
    auto got_converter = checked(made, converter);
    if (!got_converter) return std::unexpected(got_converter.error());
    // Direct2D accepts only some WIC pixel formats, and decoders often yield others, such as
    // 24-bit BGR, so each frame goes through the converter. The target format has no palette,
    // hence the null palette and no dithering.
    HRESULT hr =
        (*got_converter)
            ->Initialize(got_frame->get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                         nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));

    ComPtr<ID2D1Bitmap> bitmap;
    // The bitmap is a resource of this target and is meant for drawing there, not on an unrelated
    // one.
    hr = target->CreateBitmapFromWicBitmap(got_converter->get(), nullptr, bitmap.put());
    return checked(hr, bitmap);
}

WinResult<ComPtr<ID2D1Bitmap>> load_bitmap_from_file(ID2D1RenderTarget* target,
                                                     IWICImagingFactory* factory,
                                                     std::string_view path) {
    // Held in a named string because c_str() must stay valid during the call.
    const std::wstring wide = base::widen(path);
    ComPtr<IWICBitmapDecoder> decoder;
    const HRESULT opened = factory->CreateDecoderFromFilename(
        wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.put());
    auto got = checked(opened, decoder);
    if (!got) return std::unexpected(got.error());
    return bitmap_from_decoder(target, factory, got->get());
}

WinResult<ComPtr<ID2D1Bitmap>> load_bitmap_from_bytes(ID2D1RenderTarget* target,
                                                      IWICImagingFactory* factory,
                                                      std::span<const uint8_t> bytes) {
    // The stream takes its length as a DWORD, so without this test the cast below would cut the
    // size: 4 GiB plus 10 bytes would become 10.
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        return std::unexpected(WindowsError{e_invalidarg, "image data of 4 GiB or more"});
    }
    ComPtr<IWICStream> stream;
    const HRESULT streamed = factory->CreateStream(stream.put());
    auto got_stream = checked(streamed, stream);
    if (!got_stream) return std::unexpected(got_stream.error());
    // The stream reads the caller's bytes in place; they outlive every use below.
    HRESULT hr = (*got_stream)
                     ->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()));
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));

    ComPtr<IWICBitmapDecoder> decoder;
    const HRESULT opened = factory->CreateDecoderFromStream(
        got_stream->get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    auto got = checked(opened, decoder);
    if (!got) return std::unexpected(got.error());
    // WIC may decode lazily, so the pixels may first be read from the stream inside this call,
    // while stream and bytes are still alive.
    return bitmap_from_decoder(target, factory, got->get());
}

}  // namespace d2d
