#pragma once
// An overlay-tools service that hands every call to the one it wraps. Each tool that lands wraps
// the current service with a subclass overriding only its own members, in its own file:
//
//     services.overlay = std::make_shared<MyToolService>(services.overlay);
//
// so the members of tools still missing keep answering as the stand-in does.

#include <memory>
#include <utility>

#include "desktop/app/services/services.h"

namespace tamberlo_desktop_lib::services {

class ForwardingOverlayTools : public OverlayTools {
public:
    explicit ForwardingOverlayTools(std::shared_ptr<OverlayTools> inner)
        : inner_(std::move(inner)) {}

    void register_states(shell::App& app) override { inner_->register_states(app); }
    void spawn_startup_report(shell::App& app, std::function<void()> then) override {
        inner_->spawn_startup_report(app, std::move(then));
    }
    void create_canvas_window(shell::App& app) override { inner_->create_canvas_window(app); }
    void install_spotlight_middle_click(shell::App& app) override {
        inner_->install_spotlight_middle_click(app);
    }
    void open_spotlight(shell::App& app) override { inner_->open_spotlight(app); }
    void open_magnifier(shell::App& app) override { inner_->open_magnifier(app); }
    void toggle_countdown(shell::App& app) override { inner_->toggle_countdown(app); }
    std::optional<std::uint64_t> begin_screenzoom_session(shell::App& app) override {
        return inner_->begin_screenzoom_session(app);
    }
    void open_prepared_screenzoom_session(shell::App& app, std::uint64_t session_id) override {
        inner_->open_prepared_screenzoom_session(app, session_id);
    }

protected:
    OverlayTools& inner() { return *inner_; }

private:
    std::shared_ptr<OverlayTools> inner_;
};

}  // namespace tamberlo_desktop_lib::services
