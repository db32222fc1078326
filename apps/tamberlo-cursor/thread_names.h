#pragma once
// The name a thread of the overlay program goes by in the panic report ("unnamed" by default).

#include <string>
#include <string_view>

namespace tamberlo_cursor {

void set_thread_name(std::string_view name);
std::string current_thread_name();

}  // namespace tamberlo_cursor
