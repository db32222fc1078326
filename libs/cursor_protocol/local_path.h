#pragma once
// The one test every skin and cursor-pack path passes on both sides of the pipe before a file is
// opened: an absolute path on a local drive. A network path would make Windows offer the user's
// credentials to another host, and a device path reaches past the file system.

#include <string_view>

#include "base/result.h"
#include "cursor_protocol/types.h"

namespace cursor_protocol {

// True for an absolute path on a local drive ("C:\..." or "C:/..." on Windows, "/..." elsewhere);
// false for an empty or relative path, a UNC path (\\server\share), a device or raw path (\\.\,
// \\?\, \??\) and any text with a NUL in it.
bool local_absolute_path(std::string_view path);

inline constexpr char kPathNotAllowed[] = "Cursor file path is not allowed: ";

// kPathNotAllowed and the first path of the skin (images, native pack files) that is not empty and
// not local_absolute_path.
base::Status check_local_skin_paths(const SkinData& skin);

}  // namespace cursor_protocol
