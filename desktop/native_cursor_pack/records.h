#pragma once
// The records of the cursor pack code: NativePack (pack.json and the pack list), the draft sent
// to the skin settings page, the built-in catalog, and their JSON forms.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cursor_protocol/types.h"
#include "json/json.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

using cursor_protocol::CursorHotspot;
using cursor_protocol::SkinData;
using HotspotMap = std::map<std::string, CursorHotspot>;

struct NativePack {
    std::string id;
    std::string name;
    std::string thumbnail;
    SkinData skin;
    bool builtin = false;
    friend bool operator==(const NativePack&, const NativePack&) = default;
};

struct DraftCandidate {
    std::string id;       // file name in its folder
    std::string name;     // shown to the user
    std::string preview;  // data URL
    HotspotMap hotspots;
};

struct RoleMatch {
    std::string id;
    std::string source;  // "inf", "name" or "saved"
    friend bool operator==(const RoleMatch&, const RoleMatch&) = default;
};

// A file the import or a reopened pack left out, and why, in the words shown to the user.
struct SkippedFile {
    std::string name;
    std::string reason;
    friend bool operator==(const SkippedFile&, const SkippedFile&) = default;
};

struct NativeCursorDraft {
    std::optional<std::string> draft_id;
    bool has_inf = false;
    std::vector<DraftCandidate> candidates;
    std::map<std::string, RoleMatch> matches;
    std::vector<SkippedFile> skipped;
    std::optional<std::string> inf_name;  // the INF file the "inf" matches came from
};

struct PackEntry {
    std::string id;
    std::string name;
    std::optional<std::map<std::string, std::string>> roles;
    HotspotMap hotspots;
};

struct Catalog {
    std::map<std::string, std::string> roles;
    std::vector<PackEntry> packs;
};

// Readers (strict, with the JSON layer's texts). The skin reader is the one pack.json uses.
const json::Record<CursorHotspot>& hotspot_record();
const json::Record<SkinData>& skin_data_record();
const json::Record<NativePack>& native_pack_record();
const json::Record<PackEntry>& pack_entry_record();
const json::Record<Catalog>& catalog_record();

base::Result<SkinData> skin_data_from_pack_json(json::Source& source);
base::Result<NativePack> native_pack_from_json(std::string_view text);
base::Result<Catalog> catalog_from_json(std::string_view text);
base::Result<PackEntry> pack_entry_from_json(json::Source& source);

// Compact JSON, keys in declared order.
void write_skin_data(json::Writer& w, const SkinData& skin);
std::string skin_data_to_json(const SkinData& skin);
void write_native_pack(json::Writer& w, const NativePack& pack);
std::string native_pack_to_json(const NativePack& pack);
std::string native_packs_to_json(std::span<const NativePack> packs);
std::string draft_to_json(const NativeCursorDraft& draft);

std::string base64(std::span<const std::uint8_t> bytes);
std::string data_url(std::string_view format, std::span<const std::uint8_t> bytes);

// What the cursor file conversion gives: the image, its format and a hot spot per role.
struct ConvertedCursor {
    std::vector<std::uint8_t> bytes;
    std::string format;  // "png" or "gif"
    HotspotMap hotspots;
};
DraftCandidate make_candidate(std::string file_name, std::string display_name,
                              const ConvertedCursor& image);

// pack.json of the pack `id` inside the packs folder, checked against its folder name.
base::Result<NativePack> read_pack_json(const std::filesystem::path& packs_folder,
                                        std::string_view id);
// Without the identifier checks: for the list, which applies its own.
base::Result<NativePack> read_pack_file(const std::filesystem::path& file);

// A pack.json holds a name, a preview and up to 17 paths and hot spots: far below this. A larger
// file is refused before it is read, so a planted file cannot make the list read gigabytes.
inline constexpr std::uint64_t kMaxPackJsonBytes = 1ull << 20;
inline constexpr char kPackJsonTooLarge[] = "Cursor pack metadata is larger than 1 MiB";

// The whole file, or the operating system's error text; `too_large` when it holds more than
// `limit` bytes (nothing past the limit is read).
base::Result<std::string> read_file_text(const std::filesystem::path& file, std::uint64_t limit,
                                         std::string_view too_large);

}  // namespace tamberlo_desktop_lib::native_cursor_pack
