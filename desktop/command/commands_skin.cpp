// Page commands of the cursor skin and the Windows cursor packs: their bodies and their rows of the
// command table.

#include <algorithm>

#include "cursor_protocol/local_path.h"
#include "desktop/command/body_support.h"

namespace tamberlo_desktop_lib::command {

namespace cp = cursor_protocol;

namespace {

using namespace body;

const State_<CursorPort> cursor_state{"CursorState", &Ports::cursor, kCursorMissing};

// The cursor side's rule for the paths a page sends; with no rule registered nothing passes.
base::Status check_skin_paths(App& app, const optional<SkinData>& skin) {
    NEED(paths, app, cursor_paths, kCursorPathsMissing);
    return paths->check_skin_paths(app, skin);
}

// ---- cursor skin

base::Status set_skin(App& app, CursorPort& p, optional<SkinData> data, optional<bool> wait_for_native) {
    if (auto allowed = check_skin_paths(app, data); !allowed) return allowed;
    if (wait_for_native.value_or(false)) return p.request_native_skin(cp::NativeSkinRequest::Skin{std::move(data)});
    return p.send_cursor_action(cp::Action::ChangeSkin{std::move(data)});
}
base::Status set_skin_size(CursorPort& p, double size, optional<bool> wait_for_native) {
    auto safe = in_range("set_skin_size", "size", size, kSkinSizeLowest, kSkinSizeHighest,
                         "a size in pixels from 24 to 500");
    if (!safe) return std::unexpected(safe.error());
    if (wait_for_native.value_or(false)) return p.request_native_skin(cp::NativeSkinRequest::Size{*safe});
    return p.send_cursor_action(cp::Action::ChangeSize{*safe});
}
base::Status set_skin_opacity(CursorPort& p, double opacity) {
    auto safe = in_range("set_skin_opacity", "opacity", opacity, kSkinOpacityMin, kSkinOpacityMax,
                         "an opacity from 0 to 1");
    if (!safe) return std::unexpected(safe.error());
    return p.send_cursor_action(cp::Action::SetOpacity{*safe});
}
base::Status set_skin_position(CursorPort& p, string position) {
    static const std::vector<std::string_view> names{"top-left", "top-right", "bottom-left", "bottom-right"};
    if (std::find(names.begin(), names.end(), position) == names.end()) {
        return base::fail(invalid_args("position", "set_skin_position", json::unknown_variant(position, names)));
    }
    return p.send_cursor_action(cp::Action::SetPosition{std::move(position)});
}
base::Status set_skin_always_visible(CursorPort& p, bool visible) { return p.set_permanent_always_visible(visible); }
base::Status set_skin_temporary_always_visible(CursorPort& p, const Caller& w, string source, bool visible) {
    return p.set_temporary_always_visible(w.label, source, visible);
}
base::Status set_skin_three_tap(CursorPort& p, bool enabled) {
    return p.send_cursor_action(cp::Action::SetThreeTap{enabled});
}
base::Status set_system_cursor_visible(CursorPort& p, bool visible) {
    return p.send_cursor_action(cp::Action::SetSystemCursorVisible{visible});
}
base::Status set_cursor_click_effect(CursorPort& p, bool enabled) {
    return p.send_cursor_action(cp::Action::SetClickEffect{enabled});
}
base::Result<optional<SkinData>> set_native_cursor_mode(App& app, CursorPort& p, bool enabled, optional<SkinData> data,
                                                        double size) {
    auto safe = finite_clamped("set_native_cursor_mode", "size", size, kSkinSizeMin, kSkinSizeMax);
    if (!safe) return std::unexpected(safe.error());
    optional<SkinData> skin = std::move(data);
    if (enabled) {
        NEED(packs, app, cursor_packs, kCursorPacksMissing);
        auto resolved = packs->resolve_builtin_skin(app, skin);
        if (!resolved) return std::unexpected(resolved.error());
        skin = std::move(*resolved);
    }
    if (auto allowed = check_skin_paths(app, skin); !allowed) return std::unexpected(allowed.error());
    if (auto sent = p.send_cursor_action(cp::Action::ChangeNativeCursorMode{enabled, skin, *safe}); !sent) {
        return std::unexpected(sent.error());
    }
    return skin;
}

// ---- cursor packs

base::Result<std::vector<NativePack>> list_native_cursor_packs(App& app) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->list(app);
}
// Importing and saving read files from page-supplied paths: only the settings window, where the pack
// editor lives, may ask for it.
constexpr std::string_view kPackEditorOnly = "Cursor pack imports and saves require the settings window";

base::Result<NativeCursorDraft> read_native_cursor_pack(App& app, const Caller& w, std::vector<string> paths,
                                                        optional<string> draft) {
    if (w.label != "settings") return base::fail(string(kPackEditorOnly));
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    NEED(rule, app, cursor_paths, kCursorPathsMissing);
    for (const auto& path : paths) {
        // An empty path is no file of the user's either.
        if (path.empty()) return base::fail(cursor_protocol::kPathNotAllowed);
        if (auto allowed = rule->check_cursor_path(app, path); !allowed) return std::unexpected(allowed.error());
    }
    return p->read(app, paths, draft);
}
base::Result<NativePack> save_native_cursor_pack(App& app, const Caller& w, optional<string> draft, string name,
                                                 std::map<string, string> roles,
                                                 optional<std::map<string, CursorHotspot>> hotspots,
                                                 optional<string> pack) {
    if (w.label != "settings") return base::fail(string(kPackEditorOnly));
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->save(app, draft, name, roles, hotspots, pack);
}
base::Result<NativeCursorDraft> read_saved_native_cursor_pack(App& app, string pack) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->read_saved(app, pack);
}
base::Status delete_native_cursor_pack(App& app, string pack) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->delete_pack(app, pack);
}
base::Status discard_native_cursor_draft(App& app, string draft) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->discard_draft(app, draft);
}

}  // namespace

void add_skin_rows(std::vector<Row>& t) {
    using namespace body;
    using Strings = std::vector<string>;
    using StringMap = std::map<string, string>;
    using HotspotMap = std::map<string, CursorHotspot>;
    // Cursor skin and cursor packs.
    t.push_back(make_row<&delete_native_cursor_pack>("delete_native_cursor_pack", A, B, app_, req<string>("packId")));
    t.push_back(make_row<&discard_native_cursor_draft>("discard_native_cursor_draft", A, W, app_,
                                                       req<string>("draftId")));
    t.push_back(make_row<&list_native_cursor_packs>("list_native_cursor_packs", A, W, app_));
    t.push_back(make_row<&read_native_cursor_pack>("read_native_cursor_pack", A, B, app_, win, req<Strings>("paths"),
                                                   opt<string>("draftId")));
    t.push_back(make_row<&read_saved_native_cursor_pack>("read_saved_native_cursor_pack", A, B, app_,
                                                         req<string>("packId")));
    t.push_back(make_row<&save_native_cursor_pack>("save_native_cursor_pack", A, B, app_, win, opt<string>("draftId"),
                                                   req<string>("name"), req<StringMap>("roles"),
                                                   opt<HotspotMap>("hotspots"), opt<string>("packId")));
    t.push_back(make_row<&set_cursor_click_effect>("set_cursor_click_effect", A, W, cursor_state, req<bool>("enabled")));
    t.push_back(make_row<&set_native_cursor_mode>("set_native_cursor_mode", A, W, app_, cursor_state,
                                                  req<bool>("enabled"), opt<SkinData>("data"), req<double>("size")));
    t.push_back(make_row<&set_skin>("set_skin", A, B, app_, cursor_state, opt<SkinData>("data"), opt<bool>("waitForNative")));
    t.push_back(make_row<&set_skin_always_visible>("set_skin_always_visible", A, W, cursor_state, req<bool>("visible")));
    t.push_back(make_row<&set_skin_opacity>("set_skin_opacity", A, O, cursor_state, req<double>("opacity")));
    t.push_back(make_row<&set_skin_position>("set_skin_position", A, O, cursor_state, req<string>("position")));
    t.push_back(make_row<&set_skin_size>("set_skin_size", A, OB, cursor_state, req<double>("size"),
                                         opt<bool>("waitForNative")));
    t.push_back(make_row<&set_skin_temporary_always_visible>("set_skin_temporary_always_visible", A, O, cursor_state, win,
                                                             req<string>("source"), req<bool>("visible")));
    t.push_back(make_row<&set_skin_three_tap>("set_skin_three_tap", A, W, cursor_state, req<bool>("enabled")));
    t.push_back(make_row<&set_system_cursor_visible>("set_system_cursor_visible", A, W, cursor_state,
                                                     req<bool>("visible")));
}

}  // namespace tamberlo_desktop_lib::command
