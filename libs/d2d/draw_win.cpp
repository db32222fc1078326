/*
 * Creates the Direct2D factory and window target, and draws one whole overlay frame per call: a
 * black veil with a hole, a picture with an enlarged lens, or a zoomed picture. The veil and lens
 * drawers build their geometry and brush first, returning early on failure, and only then run
 * BeginDraw to EndDraw, whose result they pass on. Two platform gaps steer the path: the veil
 * falls back to a two-figure path when combining answers E_NOTIMPL, and the lens goes through a
 * layer or a bitmap brush as a cached probe decides. That cache, g_layers, is the only mutable
 * state kept between calls.
 */
#include "d2d/draw_win.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "d2d/error_win.h"
#include "d2d/layered/surface_win.h"

namespace d2d {
namespace {

constexpr D2D1_COLOR_F kTransparent{0, 0, 0, 0};
constexpr D2D1_MATRIX_3X2_F kIdentity{1, 0, 0, 1, 0, 0};

// The pointer comes in by reference because callers write the creating call as the first argument:
// the body runs after that call has filled it. On success the caller's pointer is moved from, so
// the result is the one to use afterwards. A success code with a null pointer still counts as an
// error.
template <class T>
WinResult<ComPtr<T>> checked(HRESULT hr, ComPtr<T>& value) {
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    if (!value) return std::unexpected(empty_error());
    return std::move(value);
}

// FAILED tests the sign of the code, so success codes other than S_OK pass as well.
WinResult<void> status(HRESULT hr) {
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    return {};
}

// A polygon whose chords stay within 0.05 pixels of the ellipse: where geometries cannot be
// combined, curves are no better (Wine draws Beziers through coarse quadratic pieces).
void add_ellipse(ID2D1GeometrySink* sink, const LensOutline& o) {
    const float cx = (o.left + o.right) / 2, cy = (o.top + o.bottom) / 2;
    const float rx = o.radius_x(), ry = o.radius_y();
    const float r = std::max(rx, ry);
    // A chord that spans the angle step lies r * (1 - cos(step / 2)) inside the arc at its middle;
    // setting that to 0.05 and solving for step gives this line. The inner max keeps a radius of
    // zero from dividing by zero.
    const double step = 2 * std::acos(std::max(0.0, 1.0 - 0.05 / std::max(r, 0.05f)));
    // Radius 200 gives a step of about 0.0447 and so 141 corners. A tiny radius would give 2 and
    // is raised to 16, while huge ones stop at 4096.
    const int n = std::clamp(int(std::ceil(6.283185307179586 / std::max(step, 1e-3))), 16, 4096);
    std::vector<D2D1_POINT_2F> points;
    points.reserve(size_t(n));
    // Starts at 1 because corner 0, the top of the ellipse, is the point BeginFigure takes; the
    // closed end adds the last edge back to it.
    for (int i = 1; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        points.push_back({cx + rx * float(std::sin(a)), cy - ry * float(std::cos(a))});
    }
    sink->BeginFigure({cx, o.top}, D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLines(points.data(), UINT32(points.size()));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
}

void add_box(ID2D1GeometrySink* sink, float left, float top, float right, float bottom) {
    sink->BeginFigure({left, top}, D2D1_FIGURE_BEGIN_FILLED);
    const D2D1_POINT_2F corners[3] = {{right, top}, {right, bottom}, {left, bottom}};
    sink->AddLines(corners, 3);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
}

// A path geometry written by `write` into its sink with the fill mode; the sink is closed on
// every path.
template <class Write>
WinResult<ComPtr<ID2D1PathGeometry>> write_path(ID2D1Factory1* factory, D2D1_FILL_MODE fill,
                                                Write&& write) {
    ComPtr<ID2D1PathGeometry> path;
    auto made = checked(factory->CreatePathGeometry(path.put()), path);
    if (!made) return made;
    ComPtr<ID2D1GeometrySink> sink;
    if (auto opened = status((*made)->Open(sink.put())); !opened)
        return std::unexpected(opened.error());
    if (!sink) return std::unexpected(empty_error());
    // The fill mode has to be set before the first BeginFigure, hence before `write` runs.
    sink->SetFillMode(fill);
    WinResult<void> written = write(sink.get());
    // Closed before `written` is looked at, so a failed write also leaves a closed sink. The
    // writer's error is then reported ahead of the one from Close, which lets E_NOTIMPL reach
    // draw_spotlight_mask and trigger its fallback.
    const HRESULT closed = sink->Close();
    if (!written) return std::unexpected(written.error());
    if (auto ok = status(closed); !ok) return std::unexpected(ok.error());
    return made;
}

// The veil where geometries cannot be combined: the target's rectangle and the lens as two
// figures of one path, filled alternately, so the lens is a hole.
WinResult<ComPtr<ID2D1PathGeometry>> veil_of_two_figures(ID2D1Factory1* factory, float w, float h,
                                                         const LensOutline& lens) {
    return write_path(factory, D2D1_FILL_MODE_ALTERNATE,
                      [&](ID2D1GeometrySink* sink) -> WinResult<void> {
                          add_box(sink, 0, 0, w, h);
                          // An empty lens adds no second figure, which leaves an unbroken veil.
                          // Where a lens sticks out of the rectangle, the alternate rule fills the
                          // outer piece, but that piece lies off the target and is not seen.
                          if (lens.right > lens.left && lens.bottom > lens.top) {
                              if (lens.ellipse)
                                  add_ellipse(sink, lens);
                              else
                                  add_box(sink, lens.left, lens.top, lens.right, lens.bottom);
                          }
                          return {};
                      });
}

// The veil as the system draws it where it can: the rectangle minus the lens, combined by Direct2D
// itself (CombineWithGeometry); veil_of_two_figures stands in where that fails.
WinResult<ComPtr<ID2D1PathGeometry>> veil_combined(ID2D1Factory1* factory, float w, float h,
                                                   float cx, float cy, float radius,
                                                   LensShape shape) {
    ComPtr<ID2D1RectangleGeometry> full;
    const D2D1_RECT_F bounds{0, 0, w, h};
    auto rect = checked(factory->CreateRectangleGeometry(&bounds, full.put()), full);
    if (!rect) return std::unexpected(rect.error());
    auto lens = shape_geometry(factory, cx, cy, radius, shape);
    if (!lens) return std::unexpected(lens.error());
    // `rect` and `lens` are captured by reference, which holds because write_path calls the lambda
    // before it returns.
    return write_path(factory, D2D1_FILL_MODE_WINDING, [&](ID2D1GeometrySink* sink) {
        return combine_exclude(rect->get(), lens->get(), sink);
    });
}

// Atomic because threads may ask at once; one that arrives before the first store runs the probe
// itself rather than waiting.
std::atomic<int> g_layers{-1};  // -1 unknown, 0 no, 1 yes

}  // namespace

// The single-threaded type means Direct2D does no locking of its own: the factory and everything
// made from it must not be used by two threads at the same time.
WinResult<ComPtr<ID2D1Factory1>> create_factory() {
    D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
    ComPtr<ID2D1Factory1> factory;
    const HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1),
                                         &options, factory.put_void());
    return checked(hr, factory);
}

WinResult<HwndTarget> create_hwnd_target(HWND window, uint32_t width, uint32_t height) {
    auto factory = create_factory();
    if (!factory) return std::unexpected(factory.error());
    D2D1_RENDER_TARGET_PROPERTIES properties{};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    D2D1_HWND_RENDER_TARGET_PROPERTIES hwnd_properties{
        window, {width, height}, D2D1_PRESENT_OPTIONS_NONE};
    ComPtr<ID2D1HwndRenderTarget> target;
    auto made = checked(
        (*factory)->CreateHwndRenderTarget(&properties, &hwnd_properties, target.put()), target);
    if (!made) return std::unexpected(made.error());
    (*made)->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    (*made)->SetDpi(96.0f, 96.0f);
    (*made)->BeginDraw();
    (*made)->Clear(&kTransparent);
    // Clear returns nothing, so a failure in this first frame shows up only here, and the target
    // is then dropped instead of handed out.
    if (auto drawn = status((*made)->EndDraw(nullptr, nullptr)); !drawn)
        return std::unexpected(drawn.error());
    // The members are destroyed in reverse order of declaration, so the target goes before its
    // factory.
    return HwndTarget{std::move(*factory), std::move(*made)};
}

// Has to balance a successful COM initialisation on the same thread, after that thread has let go
// of its COM pointers.
void uninitialize_com() {
    CoUninitialize();
}

// Takes its centre and radius in the units of whatever the geometry is drawn on; for the magnifier
// that is window coordinates, which the target's transform then moves. Every shape that is not an
// ellipse becomes the outline's box.
WinResult<ComPtr<ID2D1Geometry>> shape_geometry(ID2D1Factory* factory, float cx, float cy,
                                                float radius, LensShape shape) {
    const LensOutline o = lens_outline(cx, cy, radius, shape);
    if (o.ellipse) {
        ComPtr<ID2D1EllipseGeometry> ellipse;
        const D2D1_ELLIPSE shape_ellipse{{cx, cy}, radius, radius};
        auto made = checked(factory->CreateEllipseGeometry(&shape_ellipse, ellipse.put()), ellipse);
        if (!made) return std::unexpected(made.error());
        return ComPtr<ID2D1Geometry>(made->release());
    }
    ComPtr<ID2D1RectangleGeometry> rect;
    const D2D1_RECT_F box{o.left, o.top, o.right, o.bottom};
    auto made = checked(factory->CreateRectangleGeometry(&box, rect.put()), rect);
    if (!made) return std::unexpected(made.error());
    return ComPtr<ID2D1Geometry>(made->release());
}

WinResult<void> combine_exclude(ID2D1Geometry* geometry, ID2D1Geometry* removed,
                                ID2D1GeometrySink* sink) {
    // The 0.001 is the flattening tolerance, the largest error allowed where curves are
    // approximated. The sink must already be open, and closing it stays with the caller.
    return status(
        geometry->CombineWithGeometry(removed, D2D1_COMBINE_MODE_EXCLUDE, nullptr, 0.001f, sink));
}

WinResult<void> draw_spotlight_mask(ID2D1Factory1* factory, ID2D1RenderTarget* target, float cx,
                                    float cy, float radius, float alpha, LensShape shape) {
    const D2D1_SIZE_F size = target->GetSize();
    auto veil = veil_combined(factory, size.width, size.height, cx, cy, radius, shape);
    // Only E_NOTIMPL leads to the fallback; any other failure is returned, so a real error is not
    // hidden by a second attempt.
    if (!veil && veil.error().code == kNotImplemented)
        veil = veil_of_two_figures(factory, size.width, size.height,
                                   lens_outline(cx, cy, radius, shape));
    if (!veil) return std::unexpected(veil.error());
    ComPtr<ID2D1SolidColorBrush> brush;
    const D2D1_COLOR_F veil_colour{0, 0, 0, alpha};
    auto made = checked(target->CreateSolidColorBrush(&veil_colour, nullptr, brush.put()), brush);
    if (!made) return std::unexpected(made.error());
    // Everything that can return early is done by now, so each BeginDraw meets its EndDraw. The
    // Clear also matters for the hole, which FillGeometry leaves untouched and which would
    // otherwise keep the previous frame.
    target->BeginDraw();
    target->Clear(&kTransparent);
    target->FillGeometry(veil->get(), made->get(), nullptr);
    return status(target->EndDraw(nullptr, nullptr));
}

bool layers_mask_drawing(ID2D1Factory1* factory) {
    const int known = g_layers.load();
    if (known >= 0) return known == 1;
    // Draw a red square through a layer masked to its left half into 4 x 4 pixels and look at the
    // right half: a platform whose layers are no-ops paints it.
    bool masks = true;
    // Declared before the target bound to its DC, so it is destroyed after it. If this or any
    // later step fails, `masks` keeps its initial true, and that answer is cached too.
    auto dib = layered::DibSection::create(4, 4);
    D2D1_RENDER_TARGET_PROPERTIES properties{};
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    properties.dpiX = properties.dpiY = 96.0f;
    ComPtr<ID2D1DCRenderTarget> target;
    ComPtr<ID2D1RectangleGeometry> left;
    ComPtr<ID2D1SolidColorBrush> red;
    const RECT bounds{0, 0, 4, 4};
    const D2D1_COLOR_F opaque_red{1, 0, 0, 1};
    const D2D1_RECT_F left_half{0, 0, 2, 4}, all{0, 0, 4, 4};
    if (dib && SUCCEEDED(factory->CreateDCRenderTarget(&properties, target.put())) && target &&
        SUCCEEDED(target->BindDC(dib->dc(), &bounds)) &&
        SUCCEEDED(factory->CreateRectangleGeometry(&left_half, left.put())) &&
        SUCCEEDED(target->CreateSolidColorBrush(&opaque_red, nullptr, red.put()))) {
        target->BeginDraw();
        target->Clear(&kTransparent);
        const D2D1_LAYER_PARAMETERS layer{
            {0, 0, 4, 4}, left.get(), D2D1_ANTIALIAS_MODE_ALIASED, kIdentity,
            1.0f,         nullptr,    D2D1_LAYER_OPTIONS_NONE};
        target->PushLayer(&layer, nullptr);
        target->FillRectangle(&all, red.get());
        target->PopLayer();
        // GDI may still hold batched work, so it is flushed before the memory is read. Byte 3 * 4
        // + 3 = 15 is the alpha of pixel x = 3 in the first row of memory: 0 if the mask held, 255
        // if the red got through. All rows are alike, so their order does not matter.
        if (SUCCEEDED(target->EndDraw(nullptr, nullptr)) && GdiFlush())
            masks = dib->bits()[3 * 4 + 3] == 0;
    }
    g_layers.store(masks ? 1 : 0);
    return masks;
}

WinResult<void> draw_magnifier_lens(ID2D1Factory1* factory, ID2D1RenderTarget* target,
                                    ID2D1Bitmap* bitmap, float cx, float cy, SourceRect source,
                                    float radius, LensShape shape) {
    // The whole target is the part at corner 0,0. Pixels serve as drawing units here, which holds
    // at 96 DPI.
    const D2D1_SIZE_U pixels = target->GetPixelSize();
    return draw_magnifier_lens(factory, target, bitmap, cx, cy, source, radius, shape,
                               {0, 0, float(pixels.width), float(pixels.height)});
}

WinResult<void> draw_magnifier_lens(ID2D1Factory1* factory, ID2D1RenderTarget* target,
                                    ID2D1Bitmap* bitmap, float cx, float cy, SourceRect source,
                                    float radius, LensShape shape, WindowPart part) {
    auto lens = shape_geometry(factory, cx, cy, radius, shape);
    if (!lens) return std::unexpected(lens.error());
    const bool layers = layers_mask_drawing(factory);
    const float W = part.window_width, H = part.window_height;
    // Shifts window coordinates to the target: with part.left at 100, window x 170 lands on target
    // x 70.
    const D2D1_MATRIX_3X2_F to_part{1, 0, 0, 1, -part.left, -part.top};
    const D2D1_RECT_F whole{0, 0, W, H};
    const D2D1_RECT_F from{source.left, source.top, source.right, source.bottom};
    ComPtr<ID2D1BitmapBrush> brush;
    if (!layers) {
        // The lens as a fill of its geometry with the bitmap, mapped so the source rectangle
        // covers the target.
        const D2D1_BITMAP_BRUSH_PROPERTIES props{D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP,
                                                 D2D1_BITMAP_INTERPOLATION_MODE_LINEAR};
        auto made = checked(target->CreateBitmapBrush(bitmap, &props, nullptr, brush.put()), brush);
        if (!made) return std::unexpected(made.error());
        // checked moved the pointer out of `brush`, so it is put back for the fill further down.
        brush = std::move(*made);
        // Source 80,50 to 240,150 in a 320 x 200 window gives a scale of 2 and offsets of -160 and
        // -100, so bitmap x 80 maps to 0 and 240 to 320. The source needs a width and height other
        // than zero. The result is in window coordinates, and the target's transform is applied on
        // top.
        const float sx = W / (source.right - source.left), sy = H / (source.bottom - source.top);
        const D2D1_MATRIX_3X2_F map{sx, 0, 0, sy, -source.left * sx, -source.top * sy};
        brush->SetTransform(&map);
    }
    target->BeginDraw();
    target->Clear(&kTransparent);
    target->SetTransform(&to_part);
    target->DrawBitmap(bitmap, &whole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    if (layers) {
        const D2D1_LAYER_PARAMETERS layer{whole,
                                          lens->get(),
                                          D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                          kIdentity,
                                          1.0f,
                                          nullptr,
                                          D2D1_LAYER_OPTIONS_NONE};
        // The mask and bounds are in window coordinates as well, since the current transform
        // applies to them. Each push needs its pop before EndDraw, or the frame fails.
        target->PushLayer(&layer, nullptr);
        target->DrawBitmap(bitmap, &whole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &from);
        target->PopLayer();
    } else {
        target->FillGeometry(lens->get(), brush.get(), nullptr);
    }
    // The transform outlives the frame, and the other drawers set none of their own, so a leftover
    // shift would displace their next picture.
    target->SetTransform(&kIdentity);
    return status(target->EndDraw(nullptr, nullptr));
}

// Needs no geometry, so nothing is probed or built: the source rectangle is simply stretched over
// every pixel of the target, unevenly if the proportions differ.
WinResult<void> draw_zoom_frame(ID2D1RenderTarget* target, ID2D1Bitmap* bitmap, SourceRect source) {
    target->BeginDraw();
    target->Clear(&kTransparent);
    const D2D1_SIZE_U pixels = target->GetPixelSize();
    const D2D1_RECT_F whole{0, 0, float(pixels.width), float(pixels.height)};
    const D2D1_RECT_F from{source.left, source.top, source.right, source.bottom};
    target->DrawBitmap(bitmap, &whole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &from);
    return status(target->EndDraw(nullptr, nullptr));
}

}  // namespace d2d
