/*
 * Serves the built-in cursor packs from one parsed catalog and builds skins whose paths point
 * below the current resource folder. A stored skin holds paths from the time it was saved, so
 * resolve_builtin_skin takes the pack id out of them with builtin_pack_id, looks it up with
 * find_pack and builds the skin anew. The overloads that take an App supply the folder; the others
 * take it from the caller.
 */
#include "desktop/native_cursor_pack/builtin.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/text.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::native_cursor_pack::builtin {
namespace fs = std::filesystem;

// The static local is initialised once even when several threads call first, and the references
// handed out stay valid until the program ends.
const Catalog& catalog() {
    static const Catalog parsed = [] {
        auto read = catalog_from_json(kCatalogText);
        if (!read) {
            const std::string message = "Invalid built-in cursor catalog: " + read.error();
            base::log::error(kLogTarget, message);
            std::fprintf(stderr, "%s\n", message.c_str());
            std::abort();
        }
        return std::move(*read);
    }();
    return parsed;
}

// The pointer leads into the static catalog, so callers need not free it. With equal ids the first
// entry wins.
const PackEntry* find_pack(std::string_view id) {
    for (const auto& pack : catalog().packs)
        if (pack.id == id) return &pack;
    return nullptr;
}

base::Result<fs::path> native_cursors_dir(const shell::App& app) {
    const auto& resources = app.paths().resources;
    if (resources.empty()) return std::unexpected(std::string("The resource folder is unknown"));
    return resources / "resources" / "native-cursors";
}

SkinData builtin_skin_data(const PackEntry& pack, const fs::path& native_cursors) {
    const fs::path folder = native_cursors / path_from_text(pack.id);
    // A pack's own role table replaces the shared one entirely; the two are not merged, so it must
    // list every role the pack has.
    const auto& roles = pack.roles ? *pack.roles : catalog().roles;
    SkinData skin;
    skin.native_pack.emplace();
    for (const auto& [role, file] : roles)
        (*skin.native_pack)[role] = path_text(folder / path_from_text(file));
    // The table in use must hold "Arrow", because at() throws for a missing key.
    skin.normal = skin.native_pack->at("Arrow");
    skin.native_hotspots = pack.hotspots;
    skin.size = 256.0;
    return skin;
}

std::vector<NativePack> list_builtin_packs(const fs::path& native_cursors) {
    std::vector<NativePack> out;
    for (const auto& pack : catalog().packs) {
        out.push_back(NativePack{
            pack.id, pack.name, path_text(native_cursors / path_from_text(pack.id) / "preview.png"),
            builtin_skin_data(pack, native_cursors), true});
    }
    return out;
}

base::Result<std::vector<NativePack>> list_builtin_packs(const shell::App& app) {
    auto dir = native_cursors_dir(app);
    if (!dir) return std::unexpected(dir.error());
    return list_builtin_packs(*dir);
}

namespace {
// Path components split at both separators, so a skin stored by Windows reads the same in tests.
std::vector<std::string_view> components(std::string_view path) {
    // Empty and "." parts are dropped, so "a//b/./c" and "a\b\c" both give a, b, c. ".." is kept
    // for the caller to judge.
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    for (;;) {
        const auto sep = path.find_first_of("/\\", pos);
        auto part =
            path.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (sep == std::string_view::npos) break;
        pos = sep + 1;
    }
    return parts;
}
}  // namespace

std::optional<std::string> builtin_pack_id(const SkinData& skin) {
    const auto parts = components(skin.normal);
    if (!skin.native_pack && skin.encrypted) {
        if (parts.empty()) return std::nullopt;
        std::string_view name = parts.back();
        if (name == "..") return std::nullopt;
        const auto dot = name.rfind('.');
        // Only the last extension goes: "x/foo.bar.png" gives "foo.bar". A dot in first place is
        // part of the name, so ".png" stays whole.
        if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
        if (name.empty() || !text::is_valid_utf8(name)) return std::nullopt;
        return std::string(name);
    }
    // The last three parts must be native-cursors, the pack folder and the file:
    // ".../native-cursors/abc/arrow.cur" gives "abc". A file one level deeper gives none.
    if (skin.native_pack && parts.size() >= 3 && parts[parts.size() - 3] == "native-cursors") {
        const auto folder = parts[parts.size() - 2];
        if (folder == ".." || !text::is_valid_utf8(folder)) return std::nullopt;
        return std::string(folder);
    }
    return std::nullopt;
}

base::Result<std::optional<SkinData>> resolve_builtin_skin(const std::optional<SkinData>& skin,
                                                           const DirResolver& dir) {
    if (!skin) return std::optional<SkinData>{};
    const auto id = builtin_pack_id(*skin);
    if (!id) return skin;
    const PackEntry* pack = find_pack(*id);
    if (!pack) return std::optional<SkinData>{};
    // The folder is asked for only once a pack is found, so an unknown resource folder does not
    // fail skins that need no rebuilding.
    auto folder = dir();
    if (!folder) return std::unexpected(folder.error());
    return std::optional<SkinData>(builtin_skin_data(*pack, *folder));
}

base::Result<std::optional<SkinData>> resolve_builtin_skin(const shell::App& app,
                                                           const std::optional<SkinData>& skin) {
    return resolve_builtin_skin(skin, [&app] { return native_cursors_dir(app); });
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack::builtin
