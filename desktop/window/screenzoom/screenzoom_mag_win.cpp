/*
 * Calls the Windows Magnification API through function pointers looked up at run time, so the
 * program has no link-time need for the library and still starts where it is absent. The
 * constructor loads the module and fills the pointers, the three overrides call through them and
 * answer false while they are null, and the destructor frees the module. One instance is made on
 * the first request and shared; separate ones can be loaded beside it.
 */
#include <windows.h>

#include <mutex>

#include "base/log.h"
#include "base/win/error_text.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/screenzoom/screenzoom_mag.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

using InitializeFn = BOOL(WINAPI*)();
using TransformFn = BOOL(WINAPI*)(float, int, int);

// Through void(*)(), which any function pointer may be cast to and from.
template <class F>
F find(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

class SystemMagnification final : public Magnification {
public:
    SystemMagnification() {
        // The system folder only: a Magnification.dll placed beside the program must never load.
        module_ = ::LoadLibraryExW(L"Magnification.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module_) {
            base::log::info(kTarget, "[screenzoom] Magnification API not available: " +
                                         base::win::last_error_text());
            return;
        }
        initialize_ = find<InitializeFn>(module_, "MagInitialize");
        uninitialize_ = find<InitializeFn>(module_, "MagUninitialize");
        transform_ = find<TransformFn>(module_, "MagSetFullscreenTransform");
        // All three or none: one missing function clears the others, so initialize cannot succeed
        // when no transform could follow it.
        if (!initialize_ || !uninitialize_ || !transform_) {
            base::log::warn(kTarget,
                            "[screenzoom] Magnification API incomplete: a function is missing");
            initialize_ = uninitialize_ = nullptr;
            transform_ = nullptr;
        }
    }
    ~SystemMagnification() override {
        if (module_) ::FreeLibrary(module_);
    }
    // A copy would hold the same handle and free the module twice.
    SystemMagnification(const SystemMagnification&) = delete;
    SystemMagnification& operator=(const SystemMagnification&) = delete;

    bool initialize() override { return initialize_ && initialize_(); }
    bool uninitialize() override { return uninitialize_ && uninitialize_(); }
    bool set_fullscreen_transform(float scale, int x, int y) override {
        return transform_ && transform_(scale, x, y);
    }

private:
    HMODULE module_ = nullptr;
    InitializeFn initialize_ = nullptr;
    InitializeFn uninitialize_ = nullptr;
    TransformFn transform_ = nullptr;
};

}  // namespace

std::shared_ptr<Magnification> system_magnification() {
    static std::once_flag once;
    static std::shared_ptr<Magnification> api;
    // A first load that failed is kept as well, so later calls get the same object and do not try
    // again.
    std::call_once(once, [] { api = load_magnification(); });
    return api;
}

std::shared_ptr<Magnification> load_magnification() {
    return std::make_shared<SystemMagnification>();
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
