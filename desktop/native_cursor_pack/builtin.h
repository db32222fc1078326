#pragma once
// The built-in cursor packs: the catalog compiled into the program (from catalog.json), their
// skins, their list entries, and mapping a stored skin to the built-in pack of the same id.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/native_cursor_pack/records.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::native_cursor_pack::builtin {

extern const char* const kCatalogText;

// Parsed once at first use; a text that does not read stops the program ("Invalid built-in
// cursor catalog: ...").
const Catalog& catalog();
const PackEntry* find_pack(std::string_view id);

// <resources>/resources/native-cursors.
base::Result<std::filesystem::path> native_cursors_dir(const shell::App& app);

SkinData builtin_skin_data(const PackEntry& pack, const std::filesystem::path& native_cursors);
std::vector<NativePack> list_builtin_packs(const std::filesystem::path& native_cursors);
base::Result<std::vector<NativePack>> list_builtin_packs(const shell::App& app);

// The id of the built-in pack a skin names: the file stem of an encrypted overlay skin, or the
// folder of a pack skin that lies directly in a folder named "native-cursors". None when the
// skin names no built-in pack this way.
std::optional<std::string> builtin_pack_id(const SkinData& skin);

// None stays none; a skin that names no pack this way comes back unchanged; one that names an id
// of no catalog pack gives none; otherwise the pack's fresh skin below the current folder.
using DirResolver = std::function<base::Result<std::filesystem::path>()>;
base::Result<std::optional<SkinData>> resolve_builtin_skin(const std::optional<SkinData>& skin,
                                                           const DirResolver& dir);
base::Result<std::optional<SkinData>> resolve_builtin_skin(const shell::App& app,
                                                           const std::optional<SkinData>& skin);

}  // namespace tamberlo_desktop_lib::native_cursor_pack::builtin
