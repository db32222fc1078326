#include "system_cursor/system_cursors.h"

namespace system_cursor {

namespace {
constexpr std::string_view kNotBuilt = "system cursors: not built yet";
}

uint32_t normalise_cursor_size(double) { return 167; }

SystemCursors::SystemCursors(std::unique_ptr<CursorApi> api) : api_(std::move(api)) {}
SystemCursors::~SystemCursors() = default;

base::Status SystemCursors::set_skin(const std::optional<cursor_protocol::SkinData>&, double, bool) {
    return base::fail(std::string(kNotBuilt));
}
void SystemCursors::sync(const cursor_protocol::SkinData&, double) {}
base::Status SystemCursors::apply(const cursor_protocol::SkinData&, uint32_t) {
    return base::fail(std::string(kNotBuilt));
}
void SystemCursors::restore() {}
bool SystemCursors::set_windows_cursor_visible(bool visible) { return visible; }
void SystemCursors::hide() {}
const cursor_protocol::SkinData* SystemCursors::applied_skin() const { return nullptr; }
void SystemCursors::reload_cursor_scheme(bool) {}
base::Status SystemCursors::hand_over(CursorSet) { return base::fail(std::string(kNotBuilt)); }
void SystemCursors::clear_requests() {}

NativeSkinOutcome serve_native_skin_request(SystemCursors&, bool, const cursor_protocol::NativeSkinRequest&,
                                            const cursor_protocol::SkinData&, double, bool) {
    return {base::fail(std::string(kNotBuilt)), std::nullopt};
}

}  // namespace system_cursor
