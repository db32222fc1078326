/*
 * Keeps cursor packs on disk, one folder per pack id with a pack.json that holds the paths of its
 * files. save_pack places the cursor files first and replaces pack.json last, so a save that fails
 * earlier leaves the previous record as it was. read_saved_pack turns a pack back into a draft
 * whose candidate ids have the form "saved-" plus role, and save_pack accepts those ids as
 * references to files the pack already has. Expected failures are returned as error values, and
 * listing or reading skips a single bad item and goes on.
 */
#include "desktop/native_cursor_pack/saved.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/log.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/roles.h"
#include "desktop/native_cursor_pack/text.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}
std::unexpected<std::string> fail(const std::error_code& ec) {
    return std::unexpected(os_error(ec));
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Writes bytes to a new temporary file in `folder`, then renames it over `target`.
base::Status write_replacing(const fs::path& folder, const fs::path& target,
                             std::string_view bytes) {
    // The temporary file sits in the pack's own folder so that the rename stays within one file
    // system, and a fresh id keeps it from meeting an existing file.
    const fs::path temp = folder / (new_id() + ".tmp");
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the stream is tested afterwards; a full disk may show
        // only here. The file must also be closed before it is renamed.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return fail(std::make_error_code(std::errc::io_error));
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        // remove() overwrites ec, so the rename's error is saved first.
        const auto error = ec;
        fs::remove(temp, ec);
        return fail(error);
    }
    return {};
}

// Removes a folder this save made, whatever is in it; a failure changes nothing for the caller.
struct Cleanup {
    std::optional<fs::path> folder;
    bool armed = true;
    ~Cleanup() {
        if (armed && folder) {
            std::error_code ec;
            fs::remove_all(*folder, ec);
        }
    }
};

}  // namespace

bool lies_inside(std::string_view path, const fs::path& folder) {
    // \\server\share, \\?\ and \\.\ paths: never a file of ours.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
        (path[1] == '\\' || path[1] == '/'))
        return false;
    std::error_code ec;
    // weakly_canonical resolves links and ".." and also accepts a path whose last parts do not
    // exist.
    const fs::path file = fs::weakly_canonical(path_from_text(path), ec);
    if (ec) return false;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    // Compares whole components, so "packs/ab" is not inside "packs/a" as it would be by text
    // prefix. The folder itself does not count as inside: a component must be left over at the
    // end.
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *r) return false;
    }
    return f != file.end();
}

// Checks the name, the Arrow role, the ids and the stored pack before creating anything. A new
// pack gets its own folder, while an edit writes to a new "assets-" subfolder, so files that the
// current pack.json names are not overwritten and a failed edit removes only what it added.
base::Result<NativePack> save_pack(const fs::path& packs_folder, const fs::path& drafts_folder,
                                   const SaveRequest& request, const Converter& convert) {
    // 1. The name: 1 to 64 characters once trimmed.
    const std::string name(text::trim(request.name));
    const std::size_t chars = text::count_code_points(name);
    if (chars < 1 || chars > 64)
        return fail("A cursor pack name must contain 1\u201364 characters");
    // 2. The normal cursor, spelled exactly.
    if (!request.roles.contains("Arrow")) return fail("A normal cursor is required");
    // 3. The draft folder.
    std::optional<fs::path> draft_folder;
    if (request.draft_id) {
        if (!is_valid_id(*request.draft_id)) return fail(kInvalidId);
        draft_folder = drafts_folder / *request.draft_id;
    }
    // 4. The pack being edited.
    std::optional<NativePack> stored;
    if (request.pack_id) {
        auto read = read_pack_json(packs_folder, *request.pack_id);
        if (!read) return std::unexpected(read.error());
        stored = std::move(*read);
    }
    // 5.-7. Folders.
    std::error_code ec;
    fs::create_directories(packs_folder, ec);
    if (ec) return fail(ec);
    const std::string id = request.pack_id ? *request.pack_id : new_id();
    const fs::path pack_folder = packs_folder / id;
    Cleanup cleanup;
    fs::path target;
    if (!stored) {
        // create_directory returns false without an error when the folder is already there, hence
        // the substitute code. Cleanup is armed with the folder only after this succeeds, so an
        // existing one is not deleted.
        if (!fs::create_directory(pack_folder, ec))
            return fail(ec ? ec : std::make_error_code(std::errc::file_exists));
        target = pack_folder;
        cleanup.folder = pack_folder;
    } else {
        target = pack_folder / ("assets-" + new_id());
        cleanup.folder = target;
    }
    // Creates the folder on first use and may be called repeatedly. An edit that keeps its files
    // and thumbnail therefore leaves no empty assets folder behind.
    auto ensure_target = [&]() -> base::Status {
        std::error_code e;
        fs::create_directories(target, e);
        if (e) return fail(e);
        return {};
    };

    // 8. Role files.
    cursor_protocol::NativePackMap native_pack;
    for (const auto& [key, value] : request.roles) {
        const auto role = canonical_role(key);
        if (!role) return fail("Invalid Windows cursor role");
        const std::string canonical(*role);
        if (value.starts_with("saved-")) {
            // The text after the six characters of "saved-" is the role under which the stored
            // pack holds the file. It may differ from the role being set, so {Arrow: "saved-Help"}
            // reuses the Help file.
            const std::string saved_role = value.substr(6);
            if (!stored || !stored->skin.native_pack) return fail("Invalid saved cursor resource");
            auto it = stored->skin.native_pack->find(saved_role);
            if (it == stored->skin.native_pack->end() || !lies_inside(it->second, pack_folder) ||
                !is_file(path_from_text(it->second))) {
                return fail("Invalid saved cursor resource");
            }
            // The stored path is taken over without copying, which is also how the hot spot step
            // recognises an unchanged file.
            native_pack[canonical] = it->second;
            continue;
        }
        const auto dot = value.rfind('.');
        if (dot == std::string::npos) return fail("Invalid cursor resource");
        if (!draft_folder) return fail("Missing cursor draft");
        // A draft value is an id, a dot and a lower-case extension. Both parts are checked before
        // the value becomes part of a path.
        if (!is_valid_id(std::string_view(value).substr(0, dot))) return fail(kInvalidId);
        const std::string ext = value.substr(dot + 1);
        if (ext != "cur" && ext != "ani" && ext != "png") return fail("Invalid cursor resource");
        if (auto made = ensure_target(); !made) return std::unexpected(made.error());
        // Copies are named by role, so one draft file used for two roles becomes two independent
        // files.
        const fs::path copy = target / (canonical + "." + ext);
        fs::copy_file(*draft_folder / value, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(ec);
        native_pack[canonical] = path_text(copy);
    }

    // 9. Hot spots.
    HotspotMap hotspots;
    // Hot spots in the request replace the stored ones completely, even when the map is empty.
    // Only a request without them inherits.
    if (request.hotspots) {
        hotspots = *request.hotspots;
    } else if (stored && stored->skin.native_pack) {
        for (const auto& [role, spot] : stored->skin.native_hotspots) {
            auto before = stored->skin.native_pack->find(role);
            auto after = native_pack.find(role);
            // A hot spot belongs to its image, so it carries over only while the role keeps the
            // same path. Replacing Help with a draft file gives it a new path and drops the old
            // spot.
            if (before != stored->skin.native_pack->end() && after != native_pack.end() &&
                before->second == after->second) {
                hotspots[role] = spot;
            }
        }
    }
    // Inherited spots pass through the same check as requested ones, so each saved spot has a
    // valid position and a role in the pack.
    for (const auto& [role, spot] : hotspots) {
        if (!native_pack.contains(role) || !CursorHotspot::is_valid(spot.x, spot.y))
            return fail("Invalid cursor hotspot");
    }

    // 10.-11. Normal image and thumbnail.
    const std::string normal = native_pack.at("Arrow");
    std::string thumbnail;
    // The thumbnail shows the normal cursor, so it stays valid while that path is unchanged. If
    // its file has gone missing it is made again.
    if (stored && stored->skin.normal == normal && is_file(path_from_text(stored->thumbnail))) {
        thumbnail = stored->thumbnail;
    } else {
        auto converted = convert(path_from_text(normal));
        if (!converted) return std::unexpected(converted.error());
        if (auto made = ensure_target(); !made) return std::unexpected(made.error());
        const fs::path preview = target / ("preview." + converted->format);
        std::ofstream out(preview, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(converted->bytes.data()),
                      static_cast<std::streamsize>(converted->bytes.size()));
        out.close();
        if (!out) return fail(std::make_error_code(std::errc::io_error));
        thumbnail = path_text(preview);
    }

    // 12.-13. The record and pack.json.
    NativePack pack;
    pack.id = id;
    pack.name = name;
    pack.thumbnail = thumbnail;
    if (stored) {
        // Starting from the stored skin keeps the fields that are not set below, such as size.
        pack.skin = stored->skin;
    } else {
        pack.skin.size = 256.0;
    }
    pack.skin.normal = normal;
    pack.skin.native_pack = std::move(native_pack);
    pack.skin.native_hotspots = std::move(hotspots);
    pack.builtin = false;
    if (auto written =
            write_replacing(pack_folder, pack_folder / "pack.json", native_pack_to_json(pack));
        !written) {
        return std::unexpected(written.error());
    }
    // From here on pack.json refers to files in the new folder, so it must survive. Clearing the
    // flag any earlier would leave files behind after a failed write.
    cleanup.armed = false;
    return pack;
}

base::Result<std::vector<NativePack>> list_user_packs(const fs::path& packs_folder) {
    std::vector<NativePack> packs;
    std::error_code ec;
    fs::directory_iterator it(packs_folder, ec), end;
    // A packs folder that does not exist yet means no packs, not a failure.
    if (ec == std::errc::no_such_file_or_directory) return packs;
    if (ec) return fail(ec);
    for (; it != end; it.increment(ec)) {
        if (ec) return fail(ec);
        const std::string folder = path_text(it->path().filename());
        // A separate code, so that trouble with one entry skips that entry and is not taken for a
        // failure of the iteration.
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) continue;
        // The same checks as opening the pack by its folder name, so every listed pack opens.
        auto pack = read_pack_json(packs_folder, folder);
        if (!pack) {
            base::log::warn(kLogTarget,
                            "Skipping cursor pack folder " + folder + ": " + pack.error());
            continue;
        }
        packs.push_back(std::move(*pack));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check and the error is seen only here.
    if (ec) return fail(ec);
    // Directory order is unspecified; sorting by id makes the list repeatable.
    std::stable_sort(packs.begin(), packs.end(),
                     [](const NativePack& a, const NativePack& b) { return a.id < b.id; });
    return packs;
}

// Fails as a whole only for an invalid id or an unreadable pack.json. A file that lies elsewhere
// or cannot be converted is listed in skipped with its reason, and the other roles still load. A
// pack without native cursors gives an empty draft.
base::Result<NativeCursorDraft> read_saved_pack(const fs::path& packs_folder,
                                                std::string_view pack_id,
                                                const Converter& convert) {
    if (!is_valid_id(pack_id)) return fail(kInvalidId);
    const fs::path pack_folder = packs_folder / std::string(pack_id);
    auto pack = read_pack_json(packs_folder, pack_id);
    if (!pack) return std::unexpected(pack.error());
    NativeCursorDraft draft;
    if (!pack->skin.native_pack) return draft;
    for (const auto& [role, path] : *pack->skin.native_pack) {
        // Accepts both separators, since only the file name is wanted for display.
        const auto sep = path.find_last_of("/\\");
        const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
        const std::string candidate_id = "saved-" + role;
        if (!lies_inside(path, pack_folder)) {
            draft.skipped.push_back({name, "Not inside the pack folder"});
            continue;
        }
        auto converted = convert(path_from_text(path));
        if (!converted) {
            base::log::warn(kLogTarget, "Could not read saved cursor asset: " + converted.error());
            draft.skipped.push_back({name, converted.error()});
            continue;
        }
        draft.candidates.push_back(make_candidate(candidate_id, name, *converted));
        draft.matches[role] = RoleMatch{candidate_id, "saved"};
    }
    return draft;
}

base::Status delete_pack(const fs::path& packs_folder, std::string_view pack_id) {
    // The id is checked first because the folder built from it is removed with everything in it.
    // Deleting a pack that is already gone counts as success.
    if (!is_valid_id(pack_id)) return fail(kInvalidId);
    std::error_code ec;
    fs::remove_all(packs_folder / std::string(pack_id), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(ec);
    return {};
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack
