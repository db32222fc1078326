/*
 * Answers the cursor pack commands by turning each call into work on folders and records, then
 * handing back the command layer's own types. Methods that touch user packs or drafts first ask
 * the app for the folder, stop with its error if that fails, and otherwise call the matching
 * function of this module. Results pass through to_command on the way out. No step here throws
 * away or rewords an error, so the caller gets the text produced where the work failed.
 */
#include "desktop/native_cursor_pack/port.h"

#include "desktop/native_cursor_pack/builtin.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/saved.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

command::NativePack to_command(const NativePack& pack) {
    // The values are matched by position, and id, name and thumbnail are all strings, so swapping
    // two of them would still compile.
    return command::NativePack{pack.id, pack.name, pack.thumbnail, pack.skin, pack.builtin};
}

command::NativeCursorDraft to_command(const NativeCursorDraft& draft) {
    command::NativeCursorDraft out;
    out.draft_id = draft.draft_id;
    out.has_inf = draft.has_inf;
    for (const auto& c : draft.candidates)
        out.candidates.push_back({c.id, c.name, c.preview, c.hotspots});
    // Matches stay keyed by role, so a role carries at most one match across the boundary.
    for (const auto& [role, m] : draft.matches)
        out.matches[role] = command::DraftMatch{m.id, m.source};
    for (const auto& s : draft.skipped) out.skipped.push_back({s.name, s.reason});
    out.inf_name = draft.inf_name;
    return out;
}

command::Result<std::vector<command::NativePack>> CursorPackService::list(command::App& app) {
    auto folder = packs_dir(app);
    // The result types differ, so an error has to be wrapped again and cannot be returned as the
    // folder result itself.
    if (!folder) return std::unexpected(folder.error());
    auto user = list_user_packs(*folder);
    if (!user) return std::unexpected(user.error());
    auto builtins = builtin::list_builtin_packs(app);
    // One failing source fails the whole list: user packs already read are dropped, and no partial
    // list is returned.
    if (!builtins) return std::unexpected(builtins.error());
    std::vector<command::NativePack> out;
    // User packs come before the built-in ones, each group in the order its source gave.
    for (const auto& pack : *user) out.push_back(to_command(pack));
    for (const auto& pack : *builtins) out.push_back(to_command(pack));
    return out;
}

command::Status CursorPackService::discard_draft(command::App& app, const std::string& draft_id) {
    auto folder = drafts_dir(app);
    if (!folder) return std::unexpected(folder.error());
    // The namespace is spelled out because the plain name would find this member function, which
    // hides the free one.
    return native_cursor_pack::discard_draft(*folder, draft_id);
}

command::Result<std::optional<command::SkinData>> CursorPackService::resolve_builtin_skin(
    command::App& app, const std::optional<command::SkinData>& skin) {
    return builtin::resolve_builtin_skin(app, skin);
}

command::Result<command::NativeCursorDraft> CursorPackService::read(
    command::App& app, const std::vector<std::string>& paths,
    const std::optional<std::string>& draft_id) {
    auto folder = drafts_dir(app);
    if (!folder) return std::unexpected(folder.error());
    auto draft = import_native_cursor_files(*folder, paths, draft_id, convert_);
    if (!draft) return std::unexpected(draft.error());
    return to_command(*draft);
}

command::Result<command::NativePack> CursorPackService::save(
    command::App& app, const std::optional<std::string>& draft_id, const std::string& name,
    const std::map<std::string, std::string>& roles,
    const std::optional<std::map<std::string, command::CursorHotspot>>& hotspots,
    const std::optional<std::string>& pack_id) {
    auto packs = packs_dir(app);
    if (!packs) return std::unexpected(packs.error());
    auto drafts = drafts_dir(app);
    if (!drafts) return std::unexpected(drafts.error());
    // Both folders are resolved before this call, so a missing one stops the save before save_pack
    // runs. The request is filled by position: draft_id and pack_id have the same type, and
    // exchanging them would go unnoticed by the compiler.
    auto pack =
        save_pack(*packs, *drafts, SaveRequest{draft_id, name, roles, hotspots, pack_id}, convert_);
    if (!pack) return std::unexpected(pack.error());
    return to_command(*pack);
}

command::Result<command::NativeCursorDraft> CursorPackService::read_saved(
    command::App& app, const std::string& pack_id) {
    auto packs = packs_dir(app);
    if (!packs) return std::unexpected(packs.error());
    auto draft = read_saved_pack(*packs, pack_id, convert_);
    if (!draft) return std::unexpected(draft.error());
    return to_command(*draft);
}

command::Status CursorPackService::delete_pack(command::App& app, const std::string& pack_id) {
    auto packs = packs_dir(app);
    if (!packs) return std::unexpected(packs.error());
    return native_cursor_pack::delete_pack(*packs, pack_id);
}

void use_cursor_pack_port(shell::App& app) {
    // Built without an argument, so the service takes the constructor's default converter,
    // system_converter().
    command::ports(app).set(std::make_shared<CursorPackService>());
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack
