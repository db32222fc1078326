// The table that declares every page command once. The bodies and their rows live in
// commands_*.cpp, one file for each group of commands, so that the table's many template
// instantiations compile side by side.

#include <unordered_map>

#include "desktop/command/body_support.h"

namespace tamberlo_desktop_lib::command {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return out;
}

namespace {

std::vector<Row> build_rows() {
    std::vector<Row> t;
    t.reserve(123);
    add_shell_rows(t);
    add_tools_rows(t);
    add_toolbar_rows(t);
    add_presentation_rows(t);
    add_skin_rows(t);
    return t;
}

}  // namespace

std::span<const Row> rows() {
    static const std::vector<Row> table = build_rows();
    return table;
}

const Row* find_row(std::string_view name) {
    // Every name is 8 to 34 bytes long and none has 9: others are refused before hashing.
    if (name.size() < 8 || name.size() > 34 || name.size() == 9) return nullptr;
    static const std::unordered_map<std::string_view, const Row*> index = [] {
        std::unordered_map<std::string_view, const Row*> out;
        for (const Row& row : rows()) out.emplace(row.name, &row);
        return out;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace tamberlo_desktop_lib::command
