/*
 * Decides whether a skin or cursor pack path may go on to the overlay, and words the refusal.
 * Every check narrows to check_cursor_path: the skin check applies it file by file and stops at
 * the first failure, and the stored-skin filter turns that failure into a warning and an empty
 * result. PathRule offers the same two checks to the command layer.
 */
#include "desktop/window/cursor/cursor_paths.h"

#include "base/log.h"
#include "cursor_protocol/local_path.h"
#include "desktop/command/ports.h"
#include "desktop/window/cursor/cursor_queue.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/scope.h"

namespace tamberlo_desktop_lib::window::cursor {

namespace {

// Windows paths end at 32,767 UTF-16 units; a longer text names no file, and is neither looked up
// nor quoted whole in the refusal (it would fill the log).
constexpr std::size_t kMaxPathUnits = 32767;

// Counts without decoding, assuming valid UTF-8: C3 A9 gives one unit, F0 9F 96 B1 gives two, as
// its lead byte meets both conditions.
std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    // unsigned char matters: where char is signed, the comparison with 0xF0 could never be true.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte or ASCII
        if (c >= 0xF0) ++units;           // four bytes: a surrogate pair
    }
    return units;
}

}  // namespace

base::Status check_cursor_path(shell::App& app, std::string_view path) {
    if (path.empty()) return {};
    if (const std::size_t units = utf16_units(path); units > kMaxPathUnits) {
        std::string why = cursor_protocol::kPathNotAllowed;
        why += "a path of " + std::to_string(units);
        why += " UTF-16 units, longer than the system's " + std::to_string(kMaxPathUnits);
        return base::fail(std::move(why));
    }
    // The form is tested first, so the folder scope is asked only about local absolute paths.
    if (cursor_protocol::local_absolute_path(path) &&
        shell::plugin::fs_scope(app).permits(shell::plugin::path_from_text(path)))
        return {};
    return base::fail(std::string(cursor_protocol::kPathNotAllowed) + std::string(path));
}

base::Status check_skin_paths(shell::App& app, const std::optional<cursor_protocol::SkinData>& skin) {
    if (!skin) return {};
    // Images come before pack files, so the refusal names the first bad path in that order.
    for (const std::string* path : {&skin->normal, &skin->left, &skin->right}) {
        if (auto checked = check_cursor_path(app, *path); !checked) return checked;
    }
    if (skin->native_pack) {
        for (const auto& [role, path] : *skin->native_pack) {
            if (auto checked = check_cursor_path(app, path); !checked) return checked;
        }
    }
    return {};
}

std::optional<cursor_protocol::SkinData> allowed_stored_skin(shell::App& app,
                                                             std::optional<cursor_protocol::SkinData> skin) {
    if (auto allowed = check_skin_paths(app, skin); !allowed) {
        base::log::warn(kTarget, "The stored skin is not used: " + allowed.error());
        return std::nullopt;
    }
    return skin;
}

namespace {

class PathRule final : public command::CursorPathPort {
public:
    base::Status check_cursor_path(shell::App& app, std::string_view path) override {
        // The qualifier is needed: the plain name would find this member and call itself without
        // end.
        return cursor::check_cursor_path(app, path);
    }
    base::Status check_skin_paths(shell::App& app, const std::optional<cursor_protocol::SkinData>& skin) override {
        return cursor::check_skin_paths(app, skin);
    }
};

}  // namespace

void use_cursor_path_port(shell::App& app) { command::ports(app).set(std::make_shared<PathRule>()); }

}  // namespace tamberlo_desktop_lib::window::cursor
