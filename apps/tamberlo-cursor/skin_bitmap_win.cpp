#include "skin_bitmap_win.h"

#include <limits>
#include <string>
#include <vector>

#include "base/log.h"
#include "cursor_protocol/local_path.h"
#include "d2d/error_win.h"
#include "d2d/wic_win.h"
#include "program.h"
#include "skin/image_check.h"
#include "skin/image_scale.h"
#include "skin/skin.h"
#include "skin_sizes.h"

namespace tamberlo_cursor {
namespace {

using Steady = std::chrono::steady_clock;

// WebP: the imaging component decodes and scales it; only the scaled pixels are kept.
d2d::WinResult<std::vector<std::uint8_t>> pixels_from_webp(IWICImagingFactory* factory,
                                                            std::vector<std::uint8_t>& bytes,
                                                            std::uint32_t side) {
    if (!factory) return std::unexpected(d2d::fail_with("the imaging component could not be made"));
    if (bytes.size() > std::numeric_limits<DWORD>::max())
        return std::unexpected(d2d::fail_with("image data of 4 GiB or more"));
    const auto check = [](HRESULT hr, const auto& made) -> std::optional<d2d::WindowsError> {
        if (FAILED(hr)) return d2d::from_hresult(hr);
        if (!made) return d2d::fail_with("the imaging component made nothing");
        return std::nullopt;
    };
    d2d::ComPtr<IWICStream> stream;
    if (auto e = check(factory->CreateStream(stream.put()), stream)) return std::unexpected(*e);
    // The stream reads the bytes in place; they outlive every use below.
    HRESULT hr = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (FAILED(hr)) return std::unexpected(d2d::from_hresult(hr));
    d2d::ComPtr<IWICBitmapDecoder> decoder;
    if (auto e = check(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                        WICDecodeMetadataCacheOnDemand, decoder.put()),
                       decoder))
        return std::unexpected(*e);
    d2d::ComPtr<IWICBitmapFrameDecode> frame;
    if (auto e = check(decoder->GetFrame(0, frame.put()), frame)) return std::unexpected(*e);
    d2d::ComPtr<IWICBitmapScaler> scaler;
    if (auto e = check(factory->CreateBitmapScaler(scaler.put()), scaler)) return std::unexpected(*e);
    hr = scaler->Initialize(frame.get(), side, side, WICBitmapInterpolationModeFant);
    if (FAILED(hr)) return std::unexpected(d2d::from_hresult(hr));
    d2d::ComPtr<IWICFormatConverter> converter;
    if (auto e = check(factory->CreateFormatConverter(converter.put()), converter))
        return std::unexpected(*e);
    hr = converter->Initialize(scaler.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return std::unexpected(d2d::from_hresult(hr));
    std::vector<std::uint8_t> bgra(std::size_t{side} * side * 4);
    hr = converter->CopyPixels(nullptr, side * 4, static_cast<UINT>(bgra.size()), bgra.data());
    if (FAILED(hr)) return std::unexpected(d2d::from_hresult(hr));
    return bgra;
}

}  // namespace

d2d::WinResult<std::vector<std::uint8_t>> load_skin_pixels(std::string_view path, bool encrypted,
                                                           std::uint32_t side,
                                                           IWICImagingFactory* factory,
                                                           SkinLoadTimes* times) {
    return load_skin_pixels(path, encrypted, side, [factory] { return factory; }, times);
}

d2d::WinResult<std::vector<std::uint8_t>> load_skin_pixels(std::string_view path, bool encrypted,
                                                           std::uint32_t side,
                                                           const std::function<IWICImagingFactory*()>& factory,
                                                           SkinLoadTimes* times) {
    // The main program checks every path; a path that still names another host or a device is
    // never opened here.
    if (!cursor_protocol::local_absolute_path(path))
        return std::unexpected(d2d::fail_with(std::string(cursor_protocol::kPathNotAllowed) + std::string(path)));
    // Plain skins go through the same policy as encrypted ones: no codec sees unchecked bytes.
    auto image = skin::load_image(path, encrypted);
    if (!image) return std::unexpected(d2d::fail_with(image.error()));
    SkinLoadTimes spent;
    spent.read = image->read;
    spent.decrypt = image->decrypt;
    spent.decode = image->decode;
    const auto started = Steady::now();
    d2d::WinResult<std::vector<std::uint8_t>> bgra;
    if (!image->pixels) {
        bgra = pixels_from_webp(factory(), image->webp, side);  // decode and scale are one step there
    } else {
        bgra = skin::scale_to_premultiplied_bgra(*image->pixels, side, side);
    }
    spent.scale = Steady::now() - started;
    if (times) *times = spent;
    return bgra;
}

SkinLoader::Job skin_load_job() {
    // The imaging component is made for each WebP image that needs it, on the loader thread of
    // that moment, and released before the job returns: the loader's threads come and go. PNG
    // skins (all the built-in ones) never load it. The cache outlives the threads.
    struct State {
        ScaledSkinCache cache;
    };
    auto state = std::make_shared<State>();
    return [state](const LoadRequest& request) {
        LoadResult result;
        const std::string file = skin_image_file(request.path, request.encrypted, request.side,
                                                 [](const std::string& f) { return file_stamp(f).has_value(); });
        // The version of the file actually read (an encrypted record names ".webp", read as ".png").
        const auto stamp = file_stamp(request.encrypted ? skin::encrypted_image_path(file) : file);
        std::optional<ScaledSkinCache::Key> key;
        if (stamp) key = ScaledSkinCache::Key{file, request.encrypted, request.side, *stamp};
        if (key) {
            if (auto kept = state->cache.find(*key)) {
                result.bgra = std::move(*kept);
                return result;
            }
        }
        d2d::ComPtr<IWICImagingFactory> made_factory;
        const auto factory = [&made_factory]() -> IWICImagingFactory* {
            if (!made_factory) {
                if (auto made = d2d::create_wic_factory()) made_factory = std::move(*made);
            }
            return made_factory.get();
        };
        auto bgra = load_skin_pixels(file, request.encrypted, request.side, factory, &result.times);
        if (bgra) {
            if (key) state->cache.put(std::move(*key), *bgra);
            result.bgra = std::move(*bgra);
        } else {
            base::log::error(program().target, "Could not load overlay bitmap " + request.path +
                                                   ": " + bgra.error().text());
        }
        return result;
    };
}

}  // namespace tamberlo_cursor
