#include "desktop/window/toolbar/context_menu.h"

#include <algorithm>
#include <limits>

#include "base/log.h"
#include "desktop/command/codec.h"

namespace tamberlo_desktop_lib::window::context_menu {
namespace {

std::int32_t add_saturated(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t(a) + b;
    return std::int32_t(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Point menu_origin(Point caller_origin, double scale, const command::ContextMenuPosition& position) {
    std::int32_t px = add_saturated(caller_origin.x, toolbar::round_px(position.x * scale));
    std::int32_t py = add_saturated(caller_origin.y, toolbar::round_px(position.y * scale));
    // Exact, case-sensitive names; every other corner needs no shift.
    if (position.align == "top-left") py = add_saturated(py, -toolbar::round_px(kHeight * scale));
    if (position.align == "left-top") px = add_saturated(px, -toolbar::round_px(kWidth * scale));
    return {px, py};
}

std::string payload_text(const command::ContextMenuPayload& payload) { return command::to_reply(payload).dump(); }

base::Status ContextMenu::create_window() {
    if (!env_.create) return base::fail("the floating-ball context menu cannot be built here");
    return env_.create();
}

base::Status ContextMenu::open(const std::string& caller, const command::ContextMenuPayload& payload) {
    {
        std::lock_guard lock(mutex_);
        stored_ = payload;
    }
    auto menu = env_.find ? env_.find() : nullptr;
    if (!menu) {
        // Closed by the command that closes every window: built again here, once.
        if (auto created = create_window(); !created) {
            base::log::error(kTarget, "building the context menu window failed: " + created.error());
            return base::fail(created.error());
        }
        menu = env_.find ? env_.find() : nullptr;
        if (!menu) return base::fail("the context menu window is missing after it was built");
    }
    if (payload.position) {
        auto origin = env_.caller_position(caller);
        if (!origin) return base::fail(origin.error());
        auto scale = env_.caller_scale(caller);
        if (!scale) return base::fail(scale.error());
        if (auto moved = menu->set_physical_position(menu_origin(*origin, *scale, *payload.position)); !moved)
            return moved;
    }
    if (auto sized = menu->set_logical_size(kWidth, kHeight); !sized) return sized;
    if (auto shown = menu->show(); !shown) return shown;
    if (auto focused = menu->focus(); !focused) return focused;
    return env_.emit(kOpenEvent, payload_text(payload));
}

void ContextMenu::hide() {
    if (auto menu = env_.find ? env_.find() : nullptr) (void)menu->hide();
    if (env_.emit_to) env_.emit_to("toolbar", kClosedEvent, "null");
}

void ContextMenu::on_focus_lost() {
    auto menu = env_.find ? env_.find() : nullptr;
    if (menu && menu->is_visible()) hide();
}

std::optional<command::ContextMenuPayload> ContextMenu::payload() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

}  // namespace tamberlo_desktop_lib::window::context_menu
