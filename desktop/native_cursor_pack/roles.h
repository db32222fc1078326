#pragma once
// Proposing a cursor file for each Windows cursor role: from INF cursor-scheme installers, then
// from role words in the file names. A pure function of its inputs; it never fails.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/native_cursor_pack/records.h"
#include "system_cursor/cursor_set.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

// The 17 roles in the order of the Windows cursor scheme, with their system cursor ids: the
// cursor library's table, so the pack code and the cursor set agree on names and order.
using system_cursor::CursorRole;
inline constexpr const auto& kCursorRoles = system_cursor::kCursorRoleIds;
// The role of that name ignoring ASCII case, in its canonical spelling.
std::optional<std::string_view> canonical_role(std::string_view name);

struct RoleAliases {
    std::string_view role;
    std::vector<std::string_view> aliases;
};
// The words that name each role in a file name, in role order.
const std::vector<RoleAliases>& ROLE_NAME_ALIASES();

struct InfFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct RoleProposals {
    std::map<std::string, RoleMatch> matches;
    std::optional<std::string> inf;  // the name of the INF file the "inf" proposals came from
};
RoleProposals propose_cursor_roles(std::span<const DraftCandidate> candidates, std::span<const InfFile> inf_files);
std::map<std::string, RoleMatch> assign_cursor_roles(std::span<const DraftCandidate> candidates,
                                                     std::span<const InfFile> inf_files);

// The pieces, public for their tests.
std::string normalize_path(std::string_view path);
std::string decode_inf(std::span<const std::uint8_t> bytes);
std::optional<std::string_view> match_role_by_name(std::string_view normalized_name);
// Whether the name gives the Hand through the word "pointer" alone.
bool is_pointer_name(std::string_view normalized_name);
bool alias_occurs_as_word(std::string_view stem, std::string_view alias);
std::vector<std::string> split_inf_fields(std::string_view line, char separator);
using StringsTable = std::map<std::string, std::string>;
std::string expand_inf_strings(std::string_view text, const StringsTable& strings);
std::vector<std::string> scheme_line_values(std::span<const std::string> fields_from_fifth,
                                            const StringsTable& strings);

struct InfEntry {
    std::string role;
    std::string reference;
};
// The (role, reference) entries of one decoded INF text, in the order found.
std::vector<InfEntry> scan_inf(std::string_view text);

}  // namespace tamberlo_desktop_lib::native_cursor_pack
