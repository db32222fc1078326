#pragma once
// The Windows side of the cursor pipe: the named pipe itself, the overlay program's start and
// the Windows cursor scheme.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/win/unique_handle.h"
#include "desktop/window/cursor/pipe_server.h"

namespace tamberlo_desktop_lib::window::cursor {

// "<system message> (0x8007XXXX)": a Windows error as the pipe's callers see it.
std::string pipe_error_text(DWORD code);

// One instance of the pipe, created only if no other process holds the name, refusing remote
// clients, and open to the current user alone.
class WinPipeEndpoint final : public PipeEndpoint {
public:
    explicit WinPipeEndpoint(std::wstring name);
    std::string name() const override;
    base::Status create(bool& squatted) override;
    base::Status connect() override;
    std::optional<std::uint32_t> client_process_id() override;
    void disconnect() override;
    base::Status write(std::span<const std::uint8_t> message) override;
    base::Result<std::size_t> available() override;
    base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    bool peer_gone() const override { return peer_gone_; }
    void close() override;

private:
    std::string fail(DWORD code);

    std::wstring name_;
    base::win::UniqueFileHandle pipe_;
    bool peer_gone_ = false;
};

// The full path of the running executable with its file name replaced; none when unknown.
std::optional<std::string> sibling_exe_path(const std::string& file_name);

// Starts a program by its absolute path, without arguments, shown normally.
std::expected<std::uint32_t, std::uint32_t> start_program(const std::string& path);
// The same through ShellExecuteExW, which starts programs whose manifest asks for UI access;
// never shows an error dialog.
std::expected<std::uint32_t, std::uint32_t> shell_start_program(const std::string& path);

// Reloads the user's Windows cursor scheme; logs when the system refuses.
void restore_system_cursors();

}  // namespace tamberlo_desktop_lib::window::cursor
