#include "desktop/window/cursor/cursor_paths.h"

#include "base/log.h"
#include "cursor_protocol/local_path.h"
#include "desktop/command/ports.h"
#include "desktop/window/cursor/cursor_queue.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/scope.h"

namespace tamberlo_desktop_lib::window::cursor {

base::Status check_cursor_path(shell::App& app, std::string_view path) {
    if (path.empty()) return {};
    if (cursor_protocol::local_absolute_path(path) &&
        shell::plugin::fs_scope(app).permits(shell::plugin::path_from_text(path)))
        return {};
    return base::fail(std::string(cursor_protocol::kPathNotAllowed) + std::string(path));
}

base::Status check_skin_paths(shell::App& app, const std::optional<cursor_protocol::SkinData>& skin) {
    if (!skin) return {};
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
        return cursor::check_cursor_path(app, path);
    }
    base::Status check_skin_paths(shell::App& app, const std::optional<cursor_protocol::SkinData>& skin) override {
        return cursor::check_skin_paths(app, skin);
    }
};

}  // namespace

void use_cursor_path_port(shell::App& app) { command::ports(app).set(std::make_shared<PathRule>()); }

}  // namespace tamberlo_desktop_lib::window::cursor
