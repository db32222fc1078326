/*
 * Declares the service behind the cursor pack commands and the conversions from this module's
 * records to the command layer's. The service keeps one thing, the cursor converter; folders are
 * derived from the app passed to a call, so the object itself caches no pack or draft. A shell app
 * gets it through use_cursor_pack_port, while a test can construct it directly with a converter of
 * its own.
 */
#pragma once
// The cursor pack commands' port: the command layer calls it, this module does the work.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/native_cursor_pack/import.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

class CursorPackService final : public command::CursorPackPort {
public:
    // The default argument is evaluated at each construction that passes no converter, so
    // system_converter() is not called when a fake is supplied.
    explicit CursorPackService(Converter convert = system_converter())
        : convert_(std::move(convert)) {}

    command::Result<std::vector<command::NativePack>> list(command::App& app) override;
    command::Status discard_draft(command::App& app, const std::string& draft_id) override;
    command::Result<std::optional<command::SkinData>> resolve_builtin_skin(
        command::App& app, const std::optional<command::SkinData>& skin) override;
    command::Result<command::NativeCursorDraft> read(
        command::App& app, const std::vector<std::string>& paths,
        const std::optional<std::string>& draft_id) override;
    command::Result<command::NativePack> save(
        command::App& app, const std::optional<std::string>& draft_id, const std::string& name,
        const std::map<std::string, std::string>& roles,
        const std::optional<std::map<std::string, command::CursorHotspot>>& hotspots,
        const std::optional<std::string>& pack_id) override;
    command::Result<command::NativeCursorDraft> read_saved(command::App& app,
                                                           const std::string& pack_id) override;
    command::Status delete_pack(command::App& app, const std::string& pack_id) override;

private:
    // Handed to the import, to saving and to reopening a saved pack; the other methods do not use
    // it.
    Converter convert_;
};

// Registers the service as the app's cursor pack port.
void use_cursor_pack_port(shell::App& app);

// The command layer's records from ours.
command::NativePack to_command(const NativePack& pack);
command::NativeCursorDraft to_command(const NativeCursorDraft& draft);

}  // namespace tamberlo_desktop_lib::native_cursor_pack
