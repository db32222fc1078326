/*
 * Turns the files a user picked, loose or inside ZIP archives, into a draft folder of stored
 * images with proposed cursor roles. import_native_cursor_files first gathers everything in memory
 * through one Collector, which walk_zip fills as well, so the limits cover the whole selection.
 * Only then is the draft folder made or reopened, and each image is written under a new identifier
 * and handed to the converter. A refusal while gathering ends the import before anything is
 * written, whereas a bad image later on is skipped and reported.
 */
#include "desktop/native_cursor_pack/import.h"

#include <fstream>
#include <system_error>

#include "base/log.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/roles.h"
#include "desktop/native_cursor_pack/text.h"
#include "desktop/native_cursor_pack/zip_reader.h"
#include "system_cursor/native_pack.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace fs = std::filesystem;

namespace {

// The refusal names the limits, so that a user can tell which one the pack broke.
const std::string kLimit = "Cursor pack exceeds the per-file or file-count limit (" +
                           std::to_string(kMaxAssetBytes >> 20) + " MiB per file, " +
                           std::to_string(kMaxAssets) + " files, " + std::to_string(kMaxAssetName) +
                           "-byte names)";
// Used both when a declared size is over the budget and when the bytes actually read are, so the
// user sees the same refusal.
constexpr const char* kTooLarge = "Cursor pack is too large";
constexpr const char* kNotACursor = "Not a cursor or icon file";
constexpr const char* kNotStored = "Could not be stored in the draft folder";

// The unexpected value converts to each result type used here, so one helper serves functions that
// return different things.
std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

// The name serves for display, for the file kind and for matching roles; the stored file gets
// another name.
struct Asset {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Call admit before add, and add no more bytes than the budget it gave. That keeps total at or
// below kMaxTotalBytes, without which the unsigned subtraction in admit would wrap round to a huge
// budget.
struct Collector {
    std::vector<Asset> assets;
    std::uint64_t total = 0;

    // The budget for one more asset of `size` bytes named `name`, or the refusal.
    base::Result<std::uint64_t> admit(std::string_view name, std::uint64_t size) const {
        if (assets.size() >= kMaxAssets || size > kMaxAssetBytes || name.size() > kMaxAssetName)
            return fail(kLimit);
        // The smaller of the per-file limit and what is left of the total. With 3 MiB left and a
        // larger per-file limit, a 4 MiB asset is refused as too large for the pack, not for
        // breaking the per-file limit.
        const std::uint64_t budget = std::min(kMaxAssetBytes, kMaxTotalBytes - total);
        if (size > budget) return fail(kTooLarge);
        return budget;
    }
    void add(std::string name, std::vector<std::uint8_t> bytes) {
        total += bytes.size();
        assets.push_back({std::move(name), std::move(bytes)});
    }
};

// The extension is cut at the first dot, then trailing spaces go and letters are raised: "nul
// .cur" becomes "NUL" and matches, while "com10.cur" becomes "COM10" and does not.
bool is_device_name(std::string_view component) {
    // Windows opens these as devices whatever the extension or trailing dots and spaces.
    std::string base(component.substr(0, component.find('.')));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
        base[3] >= '0' && base[3] <= '9')
        return true;
    return false;
}

base::Result<std::vector<std::uint8_t>> read_limited(zip::BufferedFile& file,
                                                     std::uint64_t budget) {
    // Sized once from the file's size; a file that grew meanwhile is read on, up to budget + 1.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), budget)));
    if (auto s = file.seek(0); !s) return std::unexpected(s.error());
    std::uint8_t chunk[zip::BufferedFile::kBufferSize];
    for (;;) {
        // Asking for one byte beyond the budget tells a file that just fits from one that is too
        // long. With a budget of 10, a 10-byte file ends with a read of 0, while a 12-byte file
        // reaches 11 and is refused. The room is at least 1 on each pass, so a read of 0 means the
        // end of the file.
        const std::uint64_t room = budget + 1 - bytes.size();
        auto got = file.read_some(
            chunk, static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof chunk)));
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + *got);
        if (bytes.size() > budget) return fail(kTooLarge);
    }
    return bytes;
}

// Takes over the open file and adds the archive's usable assets to the collector. Unsafe, hidden
// and unrelated entries are passed over, but a broken limit or an unreadable entry fails the whole
// import. The file size and entry count are checked before the directory is read, so an oversized
// archive costs little.
base::Status walk_zip(std::unique_ptr<zip::BufferedFile> file, Collector& collector) {
    if (file->size() > kMaxZipBytes) return fail("ZIP is too large");
    auto archive = zip::Archive::open(std::move(file));
    if (!archive) return std::unexpected(archive.error());
    if (archive->entry_count() > kMaxZipEntries) return fail("ZIP has too many entries");
    auto entries = archive->read_directory();
    if (!entries) return std::unexpected(entries.error());
    // Decided over the whole directory before any name is decoded, since one entry can settle how
    // the others are read.
    const bool gbk_archive = archive_names_are_gbk(*entries);
    for (const auto& entry : *entries) {
        // This and the method check come before the name filters, so even an encrypted text file
        // that would be passed over refuses the archive.
        if (entry.is_encrypted()) return fail("Encrypted ZIP entries are not supported");
        if (entry.method != 0 && entry.method != 8)
            return fail("Unsupported ZIP compression method " + std::to_string(entry.method));
        const std::string& reader_name = entry.name;
        if (reader_name.empty() || reader_name.back() == '/' || reader_name.back() == '\\')
            continue;
        if (entry.is_symlink() || is_unsafe_entry_name(reader_name)) continue;
        std::string name =
            entry_display_name(reader_name, entry.raw_name, entry.unicode_path, entry.utf8_flag, gbk_archive);
        // Checked again because decoding can give a name that differs from the one the reader
        // supplied.
        if (is_unsafe_entry_name(name)) continue;
        // One matching folder or file name anywhere in the path is enough: "__MACOSX/a.cur" and
        // "set/._a.cur" are both left out.
        bool hidden = false;
        for (std::size_t pos = 0; pos <= name.size();) {
            const auto slash = name.find('/', pos);
            const std::string_view part = std::string_view(name).substr(
                pos, slash == std::string::npos ? std::string::npos : slash - pos);
            if (!part.empty() && (part == "__MACOSX" || part.front() == '.')) hidden = true;
            if (slash == std::string::npos) break;
            pos = slash + 1;
        }
        // A ZIP inside the ZIP has no asset kind, so nested archives are not opened.
        if (hidden || !asset_kind(name)) continue;
        auto budget = collector.admit(name, entry.uncompressed_size);
        if (!budget) return std::unexpected(budget.error());
        // admit judged the size stated in the directory; the budget also bounds what is really
        // unpacked, which may be more than stated.
        auto data = archive->read(
            entry, *budget, static_cast<std::size_t>(std::min(entry.uncompressed_size, *budget)));
        if (!data) return std::unexpected(data.error());
        if (data->exceeded) return fail(kTooLarge);
        collector.add(std::move(name), std::move(data->bytes));
    }
    return {};
}

}  // namespace

bool is_unsafe_entry_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return true;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
    if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z'))
        return true;
    // A colon elsewhere would name an alternate data stream on Windows.
    if (name.find(':') != std::string_view::npos) return true;
    // Depth counts the folders entered so far and may not fall below zero. "a/../b" goes 1, 0, 1
    // and passes; "a/../../b" goes 1, 0, -1 and is refused.
    int depth = 0;
    for (std::size_t pos = 0; pos <= name.size();) {
        auto sep = name.find_first_of("/\\", pos);
        const std::string_view part =
            name.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            if (is_device_name(part)) return true;
            ++depth;
        }
        if (sep == std::string_view::npos) break;
        pos = sep + 1;
    }
    return false;
}

// Looks for one name that is not UTF-8 but does read as GBK. Short GBK names can be valid UTF-8 by
// chance, such as the bytes C4 A3, so a single clear case decides for all entries without a UTF-8
// mark.
bool archive_names_are_gbk(std::span<const zip::Entry> entries) {
    for (const auto& entry : entries) {
        if (entry.utf8_flag || entry.unicode_path) continue;
        if (!text::is_valid_utf8(entry.raw_name) && text::decode_gbk_strict(entry.raw_name)) return true;
    }
    return false;
}

// Picks the first reading that applies: the Unicode Path name, GBK in a GBK archive, UTF-8, GBK
// for this name alone, and last the reader's own name. Backslashes become slashes at the end, so
// callers can split at "/" alone.
std::string entry_display_name(std::string_view reader_name, std::span<const std::uint8_t> raw_name,
                               bool unicode_path, bool utf8_flag, bool gbk_archive) {
    std::string name;
    std::optional<std::string> gbk_first;
    if (!unicode_path && !utf8_flag && gbk_archive) gbk_first = text::decode_gbk_strict(raw_name);
    if (unicode_path) {
        // A Unicode Path field whose CRC matches the stored name is the name, as the format says.
        name = reader_name;
    } else if (gbk_first) {
        name = std::move(*gbk_first);
    } else if (text::is_valid_utf8(raw_name)) {
        // UTF-8 with or without the flag: tools on Linux and macOS store UTF-8 without setting it,
        // and reading those bytes as GBK would turn every such name into other characters.
        name.assign(reinterpret_cast<const char*>(raw_name.data()), raw_name.size());
    } else if (auto gbk = text::decode_gbk_strict(raw_name)) {
        name = std::move(*gbk);
    } else {
        name = reader_name;
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// The returned function captures nothing, so it can be kept and called at any time. It copies the
// importer's result into this module's own record, and tests can pass another Converter in its
// place.
Converter system_converter() {
    return [](const fs::path& path) -> base::Result<ConvertedCursor> {
#ifdef _WIN32
        auto imported = system_cursor::native_pack::import_cursor_file(path);
#else
        // Without GDI only PNG files convert; CUR and ANI need Windows to render them.
        struct NoGdi final : system_cursor::native_pack::CursorLoader {
            base::Result<std::unique_ptr<system_cursor::native_pack::LoadedCursor>> load_cur(
                const fs::path&) override {
                return std::unexpected(std::string("Could not render cursor"));
            }
            base::Result<std::unique_ptr<system_cursor::native_pack::LoadedCursor>> load_ani(
                std::span<const uint8_t>) override {
                return std::unexpected(std::string("Could not render cursor"));
            }
        } loader;
        auto imported = system_cursor::native_pack::import_cursor_file(path, loader);
#endif
        if (!imported) return std::unexpected(imported.error());
        ConvertedCursor out;
        out.bytes = std::move(imported->bytes);
        out.format = std::string(imported->format);
        for (const auto& [role, h] : imported->hotspots)
            out.hotspots[role] = CursorHotspot{h.x, h.y};
        return out;
    };
}

base::Result<NativeCursorDraft> import_native_cursor_files(
    const fs::path& drafts_folder, std::span<const std::string> paths,
    const std::optional<std::string>& draft_id, const Converter& convert) {
    // Phase A: collect the assets; nothing is written.
    if (paths.size() > kMaxPaths) return fail("Too many files selected");
    Collector collector;
    for (const auto& text_path : paths) {
        const fs::path path = path_from_text(text_path);
        const fs::path file_name = path.filename();
        if (file_name.empty() || file_name == "." || file_name == "..")
            return fail("Invalid cursor file name");
        const std::string name = path_text(file_name);
        const bool zip = is_zip_name(name);
        // Files of other kinds are passed over without a word, so choosing a whole folder's
        // contents does not fail on a readme.
        if (!asset_kind(name) && !zip) continue;
        std::error_code ec;
        // A folder may be named like a cursor, such as "set.cur". A failed query counts as "not a
        // folder" and leaves the open below to report the trouble.
        if (fs::is_directory(path, ec))
            return fail(os_error(std::make_error_code(std::errc::is_a_directory)));
        auto file = zip::BufferedFile::open(path);
        if (!file) return std::unexpected(file.error());
        if (zip) {
            if (auto walked = walk_zip(std::move(*file), collector); !walked)
                return std::unexpected(walked.error());
            continue;
        }
        auto budget = collector.admit(name, (*file)->size());
        if (!budget) return std::unexpected(budget.error());
        auto bytes = read_limited(**file, *budget);
        if (!bytes) return std::unexpected(bytes.error());
        collector.add(name, std::move(*bytes));
    }

    // Phase B: INF files apart.
    std::vector<InfFile> infs;
    std::vector<Asset> images;
    std::uint64_t image_bytes = 0;
    for (auto& asset : collector.assets) {
        if (asset_kind(asset.name) == AssetKind::Inf) {
            infs.push_back({std::move(asset.name), std::move(asset.bytes)});
        } else {
            image_bytes += asset.bytes.size();
            images.push_back(std::move(asset));
        }
    }

    // Phase C: the draft folder.
    const bool is_new = !draft_id.has_value();
    const std::string id = draft_id ? *draft_id : new_id();
    // Checked before the id is joined to the drafts folder, since an id passed in comes from the
    // caller.
    if (!is_valid_id(id)) return fail(kInvalidId);
    const fs::path folder = drafts_folder / id;
    std::error_code ec;
    if (is_new) {
        fs::create_directories(drafts_folder, ec);
        if (ec) return fail(os_error(ec));
        // create_directory returns false without an error when the folder is already there. That
        // counts as a failure, because a new draft must not mix with an older one.
        if (!fs::create_directory(folder, ec)) {
            return fail(os_error(ec ? ec : std::make_error_code(std::errc::file_exists)));
        }
    }
    // An existing draft may already hold files from earlier imports, so the limits apply to what
    // is there plus what is about to be written. Each entry counts, but only regular files add
    // bytes. A given draft whose folder is gone fails at the iterator.
    std::size_t entries = 0;
    std::uint64_t listed = 0;
    {
        fs::directory_iterator it(folder, ec), end;
        if (ec) return fail(os_error(ec));
        for (; it != end; it.increment(ec)) {
            if (ec) return fail(os_error(ec));
            ++entries;
            std::error_code size_ec;
            if (it->is_regular_file(size_ec)) {
                const auto size = it->file_size(size_ec);
                if (!size_ec) listed += size;
            }
        }
        // A failed increment turns the iterator into the end, which leaves the loop before its own
        // check runs, so the error has to be looked at here.
        if (ec) return fail(os_error(ec));
    }
    if (entries + images.size() > kMaxDraftEntries || listed + image_bytes > kMaxDraftBytes)
        return fail("Cursor draft is too large");

    // Phase D: store and convert each image; a bad one is skipped.
    NativeCursorDraft draft;
    draft.draft_id = id;
    draft.has_inf = !infs.empty();
    const auto skip = [&](const std::string& name, const std::string& reason) {
        base::log::warn(kLogTarget, "Skipping invalid cursor asset: " + name + ": " + reason);
        draft.skipped.push_back({name, reason});
    };
    for (auto& image : images) {
        const AssetKind kind = *asset_kind(image.name);
        if (kind == AssetKind::Cur) {
            // Cursor (type 2) or icon (type 1) resources: Windows loads both from a .cur file.
            const auto& b = image.bytes;
            // The length test comes first because the others index the bytes. The type is
            // little-endian: a cursor begins 00 00 02 00, an icon 00 00 01 00.
            if (b.size() < 4 || b[0] != 0 || b[1] != 0 || (b[2] != 1 && b[2] != 2) || b[3] != 0) {
                skip(image.name, kNotACursor);
                continue;
            }
        }
        // A new name for each image lets two files called "arrow.cur" from different folders live
        // in one draft, and keeps names from the pack out of the file system.
        const std::string stored = new_id() + "." + std::string(kind_text(kind));
        const fs::path target = folder / stored;
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.bytes.data()),
                      static_cast<std::streamsize>(image.bytes.size()));
            // Closing writes out the buffer, so a full disk shows in the stream's state here, and
            // the converter then opens a complete file.
            out.close();
            if (!out) {
                std::error_code rm;
                fs::remove(target, rm);
                skip(image.name, kNotStored);
                continue;
            }
        }
        // The converter works from the stored file. If it refuses, the file is removed, so the
        // draft keeps no image without a candidate.
        auto converted = convert(target);
        if (!converted) {
            std::error_code rm;
            fs::remove(target, rm);
            skip(image.name, converted.error());
            continue;
        }
        draft.candidates.push_back(make_candidate(stored, image.name, *converted));
    }

    // Phase E: the answer.
    if (is_new && draft.candidates.empty()) {
        fs::remove_all(folder, ec);
        if (ec) return fail(os_error(ec));
        return fail("No valid PNG, CUR or ANI file found");
    }
    // Sees only the candidates and INF files of this call, not images stored in the draft earlier.
    auto proposals = propose_cursor_roles(draft.candidates, infs);
    draft.matches = std::move(proposals.matches);
    draft.inf_name = std::move(proposals.inf);
    return draft;
}

// The removal is recursive, so the id is checked first. A draft that is already gone counts as
// success, which lets the call be repeated.
base::Status discard_draft(const fs::path& drafts_folder, std::string_view draft_id) {
    if (!is_valid_id(draft_id)) return fail(kInvalidId);
    std::error_code ec;
    fs::remove_all(drafts_folder / std::string(draft_id), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(os_error(ec));
    return {};
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack
