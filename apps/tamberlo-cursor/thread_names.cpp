#include "thread_names.h"

#include <cstring>
#include <type_traits>

#include "base/utf_prefix.h"

namespace tamberlo_cursor {
namespace {
// A fixed buffer, not a std::string: mingw-w64's emulated TLS frees a thread's block before it runs
// the destructors of its thread_local values, which would then free memory another thread owns.
struct ThreadName {
    char text[64] = {};
};
static_assert(std::is_trivially_destructible_v<ThreadName>);
thread_local ThreadName name_of_this_thread;
}  // namespace

void set_thread_name(std::string_view name) {
    auto& out = name_of_this_thread.text;
    const std::size_t length = base::utf8_prefix_length(name, sizeof out - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

std::string current_thread_name() {
    return name_of_this_thread.text[0] ? std::string(name_of_this_thread.text) : "unnamed";
}

}  // namespace tamberlo_cursor
