// Page commands of the toolbar and floating ball (its window, menu, hover guide, bookmarks): their
// bodies and their rows of the command table.

#include <atomic>

#include "desktop/command/body_support.h"

namespace tamberlo_desktop_lib::command {

namespace {

using namespace body;

std::atomic<bool> g_toolbar_settings_visible{false};

// ---- toolbar (synchronous)

base::Status dismiss_floating_ball_hover_guide(App& app, const Caller& w) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->dismiss_floating_ball_hover_guide(w);
}
base::Status refresh_floating_ball_hover_guide(App& app, const Caller& w, i32 width) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->refresh_floating_ball_hover_guide(w, width);
}
base::Status refresh_context_menu(App& app, const Caller& w, i32 width) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->refresh_context_menu(w, width);
}
base::Status set_toolbar_ball_size(App& app, u64 size) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->set_toolbar_ball_size(app, size);
}
base::Status set_toolbar_hit_regions(App& app, std::vector<ToolbarHitRegion> regions) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_hit_regions(std::move(regions));
    return ok();
}
base::Status set_toolbar_tool_metrics(App& app, i32 width, bool frame, bool opacity_panel) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_tool_metrics(app, width, frame, opacity_panel);
    return ok();
}

// ---- toolbar window

base::Status start_toolbar_touch_drag(App& app, u32 pointer, u64 drag) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->start_toolbar_touch_drag(app, pointer, drag);
}
base::Result<bool> set_toolbar_drag_position(App& app, i32 x, i32 y, u64 drag, u64 sequence, double sent_at) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->set_toolbar_drag_position(app, x, y, drag, sequence, sent_at);
}
base::Status stop_toolbar_touch_drag(App& app, u64 drag) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->stop_toolbar_touch_drag(app, drag);
    return ok();
}
base::Status notify_toolbar_touch_interaction(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->notify_toolbar_touch_interaction(app);
    return ok();
}
base::Status set_toolbar_dragging(App& app, bool dragging) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_dragging(app, dragging);
    return ok();
}
base::Status set_toolbar_settings_visible(bool visible) {
    g_toolbar_settings_visible.store(visible);
    return ok();
}
base::Status set_toolbar_expanded(App& app, bool expanded) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_expanded(app, expanded);
    return ok();
}
base::Result<bool> get_toolbar_expanded(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->is_toolbar_expanded();
}
base::Status set_toolbar_layout(App& app, string layout, string previous) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_layout(app, previous, layout);
    return ok();
}
base::Status set_toolbar_direction(App& app, string direction) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_direction(app, direction);
    return ok();
}
base::Status set_toolbar_visible(App& app, bool visible) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_visible(app, visible);
    return ok();
}
base::Status set_toolbar_protected(App& app, bool enabled) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->set_toolbar_protected(app, enabled);
}

// ---- floating-ball menu, hover guide, bookmarks

// Only the toolbar opens bookmarks, and only what the user stored: a page can write a program into
// its folders and would otherwise have it run.
base::Status open_toolbar_bookmark(App& app, const Caller& w, string target) {
    if (w.label != "toolbar") return base::fail("failed to open target: " + target);
    NEED(p, app, toolbar, kToolbarMissing);
    if (auto stored = p->check_toolbar_bookmark(app, target); !stored) return stored;
    return p->open_toolbar_bookmark(target);
}
base::Result<optional<string>> get_website_favicon_cached(App& app, string url) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->get_website_favicon_cached(app, url);
}
base::Result<optional<string>> get_local_file_icon(App& app, string path) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->get_local_file_icon(path);
}
base::Result<bool> show_floating_ball_hover_guide(App& app, const Caller& w) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->show_floating_ball_hover_guide(w);
}
base::Status set_toolbar_bookmark_hover(App& app, bool hovered, optional<string> mode) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_bookmark_hover(app, hovered, mode);
    return ok();
}
base::Status refresh_toolbar_logo(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->refresh_toolbar_logo(app);
}
base::Result<optional<ContextMenuPayload>> get_context_menu_payload(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->get_context_menu_payload();
}
base::Status hide_context_menu(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->hide_context_menu(app);
    return ok();
}
base::Status select_context_menu_item(App& app, string id) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->hide_context_menu(app);
    dispatch_menu_item(app, id);
    return ok();
}
base::Status open_context_menu(App& app, const Caller& w, ContextMenuPayload payload) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->open_context_menu(app, w, payload);
}

}  // namespace

void add_toolbar_rows(std::vector<Row>& t) {
    using namespace body;
    using HitRegions = std::vector<ToolbarHitRegion>;
    // Synchronous: toolbar and floating ball.
    t.push_back(make_row<&dismiss_floating_ball_hover_guide>("dismiss_floating_ball_hover_guide", S, W, hidden, win));
    t.push_back(make_row<&refresh_floating_ball_hover_guide>("refresh_floating_ball_hover_guide", S, W, hidden, win,
                                                             req<i32>("width")));
    t.push_back(make_row<&refresh_context_menu>("refresh_context_menu", S, W, hidden, win, req<i32>("width")));
    t.push_back(make_row<&set_toolbar_ball_size>("set_toolbar_ball_size", S, W, app_, req<u64>("size")));
    t.push_back(make_row<&set_toolbar_hit_regions>("set_toolbar_hit_regions", S, W, hidden, req<HitRegions>("regions")));
    t.push_back(make_row<&set_toolbar_tool_metrics>("set_toolbar_tool_metrics", S, W, app_,
                                                    req<i32>("horizontalDoubleLineWidth"), req<bool>("frameVisible"),
                                                    req<bool>("opacityPanelVisible")));
    // Toolbar window.
    t.push_back(make_row<&get_toolbar_expanded>("get_toolbar_expanded", A, W, hidden));
    t.push_back(make_row<&notify_toolbar_touch_interaction>("notify_toolbar_touch_interaction", A, W, app_));
    t.push_back(make_row<&set_toolbar_direction>("set_toolbar_direction", A, W, app_, req<string>("direction")));
    t.push_back(make_row<&set_toolbar_drag_position>("set_toolbar_drag_position", A, O, app_, req<i32>("x"),
                                                     req<i32>("y"), req<u64>("dragId"), req<u64>("sequence"),
                                                     req<double>("sentAtMs")));
    t.push_back(make_row<&set_toolbar_dragging>("set_toolbar_dragging", A, W, app_, req<bool>("dragging")));
    t.push_back(make_row<&set_toolbar_expanded>("set_toolbar_expanded", A, W, app_, req<bool>("expanded")));
    t.push_back(make_row<&set_toolbar_layout>("set_toolbar_layout", A, W, app_, req<string>("layout"),
                                              req<string>("previousLayout")));
    t.push_back(make_row<&set_toolbar_protected>("set_toolbar_protected", A, W, app_, req<bool>("enabled")));
    t.push_back(make_row<&set_toolbar_settings_visible>("set_toolbar_settings_visible", A, W, req<bool>("visible")));
    t.push_back(make_row<&set_toolbar_visible>("set_toolbar_visible", A, W, app_, req<bool>("visible")));
    t.push_back(make_row<&start_toolbar_touch_drag>("start_toolbar_touch_drag", A, W, app_, req<u32>("pointerId"),
                                                    req<u64>("dragId")));
    t.push_back(make_row<&stop_toolbar_touch_drag>("stop_toolbar_touch_drag", A, W, app_, req<u64>("dragId")));
    // Floating-ball menu, hover guide, bookmarks.
    t.push_back(make_row<&get_context_menu_payload>("get_context_menu_payload", A, W, hidden));
    t.push_back(make_row<&get_local_file_icon>("get_local_file_icon", A, B, hidden, req<string>("path")));
    t.push_back(make_row<&get_website_favicon_cached>("get_website_favicon_cached", A, B, app_, req<string>("url")));
    t.push_back(make_row<&hide_context_menu>("hide_context_menu", A, W, app_));
    t.push_back(make_row<&open_context_menu>("open_context_menu", A, W, app_, plain_win,
                                             req<ContextMenuPayload>("payload")));
    t.push_back(make_row<&open_toolbar_bookmark>("open_toolbar_bookmark", A, B, hidden, win, req<string>("target")));
    t.push_back(make_row<&refresh_toolbar_logo>("refresh_toolbar_logo", A, W, app_));
    t.push_back(make_row<&select_context_menu_item>("select_context_menu_item", A, W, app_, req<string>("id")));
    t.push_back(make_row<&set_toolbar_bookmark_hover>("set_toolbar_bookmark_hover", A, W, app_, req<bool>("hovered"),
                                                      opt<string>("mode")));
    t.push_back(make_row<&show_floating_ball_hover_guide>("show_floating_ball_hover_guide", A, W, hidden, win));
}

void dispatch_menu_item(shell::App& app, const std::string& id) {
    auto toolbar = ports(app).toolbar();
    if (id == "toolbar_expanded" || id == "toolbar_unexpanded") {
        if (toolbar) toolbar->set_toolbar_expanded(app, id == "toolbar_expanded");
    } else if (id == "toolbar_invisible") {
        if (toolbar) toolbar->set_toolbar_visible(app, false);
    } else if (id == "context_menu_settings") {
        if (auto windows = ports(app).shell_windows()) (void)windows->open_settings_window(app, std::nullopt);
    }
}

bool toolbar_settings_visible() { return g_toolbar_settings_visible.load(); }

}  // namespace tamberlo_desktop_lib::command
