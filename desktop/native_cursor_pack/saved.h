#pragma once
// Saved cursor packs: a folder per pack in the packs folder, described by its pack.json.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/native_cursor_pack/import.h"
#include "desktop/native_cursor_pack/records.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

struct SaveRequest {
    std::optional<std::string> draft_id;
    std::string name;
    std::map<std::string, std::string> roles;  // role name -> draft file or "saved-<role>"
    std::optional<HotspotMap> hotspots;
    std::optional<std::string> pack_id;  // rewrite this pack
};

base::Result<NativePack> save_pack(const std::filesystem::path& packs_folder,
                                   const std::filesystem::path& drafts_folder,
                                   const SaveRequest& request, const Converter& convert);

// The user packs sorted by id. Folders that would not open by their name (no valid id, no
// readable pack.json, another id inside) are left out and logged.
base::Result<std::vector<NativePack>> list_user_packs(const std::filesystem::path& packs_folder);

base::Result<NativeCursorDraft> read_saved_pack(const std::filesystem::path& packs_folder,
                                                std::string_view pack_id, const Converter& convert);

base::Status delete_pack(const std::filesystem::path& packs_folder, std::string_view pack_id);

// Whether `path` (a stored path text) names a file inside `folder`, after normalising both.
// UNC, device and \\?\ paths never do.
bool lies_inside(std::string_view path, const std::filesystem::path& folder);

}  // namespace tamberlo_desktop_lib::native_cursor_pack
