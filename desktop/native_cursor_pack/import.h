#pragma once
// Importing picked cursor files, folders of them packed as ZIP archives and INF installers into a
// draft folder, within fixed limits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/native_cursor_pack/records.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

namespace zip {
struct Entry;
}

inline constexpr std::size_t kMaxPaths = 96;
inline constexpr std::size_t kMaxAssets = 96;
inline constexpr std::uint64_t kMaxAssetBytes = 8ull << 20;
inline constexpr std::size_t kMaxAssetName = 512;
inline constexpr std::uint64_t kMaxTotalBytes = 48ull << 20;
inline constexpr std::uint64_t kMaxZipBytes = 48ull << 20;
inline constexpr std::uint64_t kMaxZipEntries = 2048;
inline constexpr std::size_t kMaxDraftEntries = 96;
inline constexpr std::uint64_t kMaxDraftBytes = 48ull << 20;

// Converts one stored cursor file into its preview and hot spots (the system-cursor import on
// Windows; tests hand in a fake).
using Converter = std::function<base::Result<ConvertedCursor>(const std::filesystem::path&)>;
// The conversion of this build: GDI on Windows, PNG only elsewhere.
Converter system_converter();

base::Result<NativeCursorDraft> import_native_cursor_files(
    const std::filesystem::path& drafts_folder, std::span<const std::string> paths,
    const std::optional<std::string>& draft_id, const Converter& convert);

// A ZIP entry name that could leave the folder it is unpacked into, or name a device.
bool is_unsafe_entry_name(std::string_view name);
// The name an archive entry is shown and matched by: a valid Unicode Path field, else the stored
// bytes as UTF-8 when they are valid UTF-8, else as GBK when they are valid GBK, else the
// reader's name (code page 437); backslashes become "/". In an archive of GBK names (below), an
// entry without the UTF-8 flag is read as GBK first: short GBK names are often valid UTF-8 too.
std::string entry_display_name(std::string_view reader_name, std::span<const std::uint8_t> raw_name,
                               bool unicode_path, bool utf8_flag = false, bool gbk_archive = false);

// Decided once per archive, since one tool wrote all its names: GBK when some entry without the
// UTF-8 flag or a Unicode Path field has a name that is valid GBK and not valid UTF-8.
bool archive_names_are_gbk(std::span<const zip::Entry> entries);

// discard_native_cursor_draft's work: removes the draft folder; a missing one is no error.
base::Status discard_draft(const std::filesystem::path& drafts_folder, std::string_view draft_id);

}  // namespace tamberlo_desktop_lib::native_cursor_pack
