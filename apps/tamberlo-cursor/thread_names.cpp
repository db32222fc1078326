#include "thread_names.h"

namespace tamberlo_cursor {
namespace {
thread_local std::string name_of_this_thread;
}

void set_thread_name(std::string_view name) { name_of_this_thread = name; }

std::string current_thread_name() { return name_of_this_thread.empty() ? "unnamed" : name_of_this_thread; }

}  // namespace tamberlo_cursor
