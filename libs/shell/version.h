#pragma once
// The version of the shell itself, apart from the application's.

namespace shell {

inline constexpr char kShellVersion[] = "1.0.0";

}  // namespace shell
