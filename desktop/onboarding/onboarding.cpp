/*
 * Connects one tutorial to the running program. The install call stores it in the app, then hands
 * references to it to a port for page commands and to a seam for the canvas and the screen zoom.
 * Commands arriving through the port go straight to the tutorial with the caller's label, while
 * the seam and the free functions look it up in the app on each call. A lookup that finds nothing
 * turns into false, 0 or no action, so callers need no check of their own.
 */
#include "desktop/onboarding/onboarding.h"

#include "desktop/command/ports.h"
#include "desktop/onboarding/tutorial.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::onboarding {
namespace {

// The app's managed state is looked up by type, so this wrapper is the key under which find gets
// the tutorial back.
struct Holder {
    explicit Holder(std::shared_ptr<Env> env) : tutorial(std::move(env)) {}
    Tutorial tutorial;
};

// The canvas and the screen zoom end a running try-out through this (a clear, a zoom started).
class CanvasTryOut final : public window::canvas::TryOutReach {
public:
    // The namespace qualifier matters: an unqualified call would pick this member again and
    // recurse without end.
    bool trial_tool_is(shell::App& app, const std::string& tool) override { return onboarding::trial_tool_is(app, tool); }
    bool trial_uses_canvas_tool(shell::App& app) override {
        auto* t = find(app);
        return t && t->trial_uses_canvas_tool();
    }
    // True asks for the toolbar to be collapsed as well, which end_running does just for canvas
    // tools.
    void end_trial(shell::App& app) override { onboarding::set_trial(app, true); }
};

// Does no checking itself: the label is passed on so that the tutorial can decide which page may
// give which command.
class Port final : public command::OnboardingPort {
public:
    explicit Port(Tutorial& tutorial) : t_(tutorial) {}
    using App = command::App;
    using Caller = command::Caller;

    command::Result<std::uint64_t> begin(App&, const Caller& c) override { return t_.begin(c.label); }
    command::Status end(App&, const Caller& c, std::uint64_t id) override { return t_.end(c.label, id); }
    command::Status page(App&, const Caller& c, std::uint64_t id, std::uint8_t page) override {
        return t_.page(c.label, id, page);
    }
    command::Status preview_skin(App&, const Caller& c, std::uint64_t id, std::uint64_t index) override {
        return t_.preview_skin(c.label, id, index);
    }
    command::Status clear_skin_preview(App&, const Caller& c, std::uint64_t id) override {
        return t_.clear_skin_preview(c.label, id);
    }
    command::Result<bool> stop_tool(App&, const Caller& c) override { return t_.stop_tool(c.label); }
    command::Status trial_ready(App&, const Caller& c, std::uint64_t id, std::uint64_t request) override {
        return t_.trial_ready(c.label, id, request);
    }
    std::optional<command::GuideState> guide_state() override { return t_.guide_state(); }
    std::optional<command::TrialRequest> trial_state() override { return t_.trial_state(); }
    command::Status start_tool(App&, const Caller& c, std::uint64_t id, const std::string& tool,
                               const std::optional<std::string>& geo,
                               const std::optional<std::string>& background) override {
        return t_.start_tool_command(c.label, id, tool, geo, background);
    }
    command::Status toolbar_tool(App&, const Caller& c, std::uint64_t id, const std::string& tool,
                                 const std::optional<std::string>& geo,
                                 const std::optional<nlohmann::json>& style) override {
        return t_.toolbar_tool(c.label, id, tool, geo, style);
    }

private:
    // Not owned. The tutorial sits in the app's Holder, which has to outlive this port and stay at
    // its address.
    Tutorial& t_;
};

}  // namespace

// The tutorial must be managed first, because the port binds to the stored object and the seam
// finds it through the app.
Tutorial& install(shell::App& app, std::shared_ptr<Env> env) {
    Tutorial& tutorial = app.manage<Holder>(std::move(env)).tutorial;
    command::ports(app).set(std::shared_ptr<command::OnboardingPort>(std::make_shared<Port>(tutorial)));
    window::canvas::Seams seams;
    seams.try_out = std::make_shared<CanvasTryOut>();
    window::canvas::set_canvas_seams(app, seams);
    return tutorial;
}

Tutorial* find(shell::App& app) {
    auto* holder = app.try_state<Holder>();
    return holder ? &holder->tutorial : nullptr;
}

void finish_session(shell::App& app) {
    if (auto* t = find(app)) t->finish_session();
}

bool intercept_screen_zoom(shell::App& app) {
    auto* t = find(app);
    return t && t->intercept_screen_zoom();
}

bool trial_tool_is(shell::App& app, std::string_view tool) {
    auto* t = find(app);
    return t && t->trial_tool_is(tool);
}

void set_trial(shell::App& app, bool collapse) {
    if (auto* t = find(app)) t->set_trial(collapse);
}

std::uint64_t trial_of(shell::App& app, std::string_view tool) {
    auto* t = find(app);
    return t ? t->trial_of(tool) : 0;
}

// False means either that there is no tutorial or that the running try-out, if there is one, has
// another id.
bool end_trial(shell::App& app, std::uint64_t request_id, bool collapse) {
    auto* t = find(app);
    return t && t->end_trial(request_id, collapse);
}

}  // namespace tamberlo_desktop_lib::onboarding
