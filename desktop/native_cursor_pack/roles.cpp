/*
 * Proposes a cursor file for each role by reading INF text first and file names second. An INF
 * goes through decode_inf, scan_inf and resolve_inf, which turn its bytes into (role, reference)
 * entries and then into candidate indices; propose_cursor_roles keeps the result of a single INF
 * and asks match_role_by_name about the roles that INF leaves without a file. Names, references
 * and section headers are compared byte for byte after normalize_path, so the name-matching
 * functions expect lower-case names with '/' separators. Doubt is settled by proposing nothing: a
 * role that two files could fill gets no match. The tables are constant, so no call affects a
 * later one.
 */
#include "desktop/native_cursor_pack/roles.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/text.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

// Folds only A to Z, so the bytes of non-ASCII characters must be identical. Comparing the sizes
// first keeps b[i] in range.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Whitespace trimming of INF lines and fields.
std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

std::string_view last_component(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Returns the table's spelling and not the caller's: "ARROW" gives "Arrow". The view points into
// kCursorRoles, so it stays valid after the argument is gone.
std::optional<std::string_view> canonical_role(std::string_view name) {
    for (const auto& role : kCursorRoles)
        if (ascii_iequal(role.name, name)) return role.name;
    return std::nullopt;
}

const std::vector<RoleAliases>& ROLE_NAME_ALIASES() {
    // Aliases must be lower case, because the stems they are compared with have been lowered.
    // Their length in UTF-8 bytes is also their weight in best_role, so a Chinese character counts
    // three. The role spellings must equal those in kCursorRoles, since propose_cursor_roles
    // compares the two directly.
    static const std::vector<RoleAliases> table = {
        {"Arrow", {"arrow", "normal", "default", "正常选择", "普通选择", "指针"}},
        {"Help", {"help", "question", "帮助选择"}},
        {"AppStarting",
         {"appstarting", "app-starting", "app_starting", "working", "background", "progress",
          "work", "后台运行"}},
        {"Wait", {"wait", "busy", "loading", "忙", "忙碌"}},
        {"Crosshair", {"crosshair", "cross", "precision", "precise", "精确选择"}},
        {"IBeam", {"ibeam", "text", "beam", "文本选择"}},
        {"NWPen", {"nwpen", "pen", "handwriting", "手写"}},
        {"No", {"no", "unavailable", "forbidden", "disabled", "not-allowed", "不可用"}},
        {"SizeNS",
         {"sizens", "ns", "resize-vertical", "size-vertical", "size_ver", "vertical", "垂直调整"}},
        {"SizeWE",
         {"sizewe", "we", "resize-horizontal", "size-horizontal", "size_hor", "horizontal",
          "水平调整"}},
        {"SizeNWSE",
         {"sizenwse", "nwse", "resize-nwse", "diagonal1", "dgn1", "size_fdiag",
          "左上\u2013右下调整"}},
        {"SizeNESW",
         {"sizenesw", "nesw", "resize-nesw", "diagonal2", "dgn2", "size_bdiag",
          "右上\u2013左下调整"}},
        {"SizeAll", {"sizeall", "move", "all-scroll", "移动"}},
        {"UpArrow", {"uparrow", "up", "alternate", "候选选择", "备用选择"}},
        {"Hand", {"hand", "link", "hyperlink", "pointer", "链接选择"}},
        {"Pin", {"pin", "location", "位置选择"}},
        {"Person", {"person", "people", "人员选择"}},
    };
    return table;
}

// Brings names, INF references, registry keys and section headers to one form: "Cursors\Arrow.CUR"
// in quotes becomes cursors/arrow.cur. Trimming comes before the quotes are stripped, so blanks
// just inside the quotes stay.
std::string normalize_path(std::string_view path) {
    std::string_view s = text::trim(path);
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    std::string out(s);
    for (char& c : out)
        if (c == '\\') c = '/';
    return text::to_lower(out);
}

std::string decode_inf(std::span<const std::uint8_t> bytes) {
    std::string decoded;
    // A byte order mark decides the encoding outright and is cut off, otherwise it would stick to
    // the first line and hide a section header there. Without a mark, valid UTF-8 is tried before
    // GBK, because the lossy GBK decoder takes whatever it is given and so has to come last.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        decoded = text::decode_utf8_lossy(bytes.subspan(3));
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        decoded = text::decode_utf16_lossy(bytes.subspan(2), false);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        decoded = text::decode_utf16_lossy(bytes.subspan(2), true);
    } else if (text::is_valid_utf8(bytes)) {
        decoded.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
        decoded = text::decode_gbk_lossy(bytes);
    }
    // Line continuations: backslash CR LF first, then backslash LF.
    auto join = [](std::string in, std::string_view pattern) {
        std::string out;
        out.reserve(in.size());
        for (std::size_t i = 0; i < in.size();) {
            // Nothing is put in place of a removed continuation, so "a.cur,\" followed by "b.cur"
            // on the next line reads as "a.cur,b.cur". Near the end of the text compare() looks at
            // the shorter remainder, which then simply differs from the pattern.
            if (in.compare(i, pattern.size(), pattern) == 0) {
                i += pattern.size();
            } else {
                out.push_back(in[i++]);
            }
        }
        return out;
    };
    return join(join(std::move(decoded), "\\\r\n"), "\\\n");
}

// Reads the line in one pass with a single quoted flag. Inside quotes the separator and ';' are
// plain text; outside them ';' ends the line. With ',' the line HKCU,"a,b",,x ; note gives four
// fields: HKCU, a,b, an empty one and x. At least one field is returned, even for an empty line,
// so callers test the count before indexing.
std::vector<std::string> split_inf_fields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes stands for one quote character, so "a""b" yields
                // a"b. The extra step over the second quote keeps it from closing the field.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    current.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            // Leaves the loop but not the function, so the field before the comment is still added
            // below.
            break;
        } else if (c == separator) {
            fields.push_back(trimmed(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    fields.push_back(trimmed(current));
    return fields;
}

// Replaces %key% by its value in up to four passes, so values may refer to other keys: with a =
// %b% and b = x, the text %a% becomes %b%, then x, and the third pass sees no change and returns.
// Unknown keys stay as written, percent signs included. The pass limit ends values that refer to
// themselves.
std::string expand_inf_strings(std::string_view input, const StringsTable& strings) {
    constexpr std::size_t kMaxBytes = 8192;
    std::string current(input);
    for (int pass = 0; pass < 4; ++pass) {
        std::string next;
        std::size_t pos = 0;
        for (;;) {
            const auto open = current.find('%', pos);
            if (open == std::string::npos) {
                next.append(current, pos);
                break;
            }
            next.append(current, pos, open - pos);
            const auto close = current.find('%', open + 1);
            if (close == std::string::npos) {
                // A percent sign without a partner is ordinary text; it and all that follows are
                // copied.
                next.append(current, open);
                break;
            }
            const std::string key =
                text::to_lower(std::string_view(current).substr(open + 1, close - open - 1));
            if (auto it = strings.find(key); it != strings.end()) {
                next += it->second;
            } else {
                next.append(current, open, close - open + 1);
            }
            // Continues after the closing percent sign in the old text, so an inserted value is
            // first looked at in the next pass.
            pos = close + 1;
        }
        // When a pass grows beyond the limit its result is dropped and the text before that pass
        // is returned whole, never cut in the middle of a path.
        if (next.size() > kMaxBytes) return current;
        if (next == current) return next;
        current = std::move(next);
    }
    return current;
}

// Expands each field before splitting it at commas, because the list of files may be several
// fields, one quoted field or a string key that holds the whole list. Empty values are kept since
// position decides the role: "a.cur,,b.ani" gives three values, and b.ani stays at index 2.
std::vector<std::string> scheme_line_values(std::span<const std::string> fields,
                                            const StringsTable& strings) {
    std::vector<std::string> values;
    for (const auto& field : fields) {
        const std::string expanded = expand_inf_strings(field, strings);
        std::size_t pos = 0;
        for (;;) {
            const auto comma = expanded.find(',', pos);
            values.push_back(trimmed(std::string_view(expanded).substr(
                pos, comma == std::string::npos ? std::string::npos : comma - pos)));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    return values;
}

namespace {

// Every line comes back trimmed, which is_header relies on when it looks only at the first
// character. Text after the last line feed counts as a line too, so empty text gives one empty
// line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (;;) {
        const auto lf = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(trimmed(line));
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    return lines;
}

bool is_header(const std::string& line) {
    return !line.empty() && line.front() == '[';
}

StringsTable scan_strings(const std::vector<std::string>& lines) {
    StringsTable strings;
    std::string section;
    for (const auto& line : lines) {
        if (is_header(line)) {
            section = text::to_lower(line);
            continue;
        }
        if (section != "[strings]") continue;
        auto fields = split_inf_fields(line, '=');
        // Keys are lowered here and again at lookup in expand_inf_strings, which makes them
        // case-insensitive. A repeated key takes its last value, and a line with a second unquoted
        // '=' splits into three fields and is passed over.
        if (fields.size() == 2) strings[text::to_lower(fields[0])] = fields[1];
    }
    return strings;
}

// Collects entries from two notations: "role = file" lines in a cursors section, and registry
// lines starting with HKR or HKCU in whatever section they stand. Entries are neither merged nor
// checked against files here; resolve_inf does that.
std::vector<InfEntry> scan_entries(const std::vector<std::string>& lines,
                                   const StringsTable& strings) {
    std::vector<InfEntry> entries;
    std::string section;
    for (const auto& line : lines) {
        if (is_header(line)) {
            // normalize_path, not plain lowering, so that [Control Panel\Cursors] compares equal
            // to the form with '/' below.
            section = normalize_path(line);
            continue;
        }
        if (section == "[cursors]" || section == "[control panel/cursors]") {
            auto fields = split_inf_fields(line, '=');
            if (fields.size() == 2) {
                if (auto role = canonical_role(fields[0])) {
                    entries.push_back({std::string(*role), expand_inf_strings(fields[1], strings)});
                }
            }
        }
        auto fields = split_inf_fields(line, ',');
        // The fields of a registry line are root, key, value name, flags and data, so the data
        // starts at index 4. In HKCU,"Control Panel\Cursors\Schemes","Set",,"a.cur,b.cur" the
        // files sit in fields[4] and go to the first two roles of kCursorRoles.
        if (fields.size() >= 4 &&
            (ascii_iequal(fields[0], "HKR") || ascii_iequal(fields[0], "HKCU"))) {
            const std::string key = normalize_path(expand_inf_strings(fields[1], strings));
            if (key == "control panel/cursors/schemes") {
                if (fields.size() >= 5) {
                    const auto values = scheme_line_values(std::span(fields).subspan(4), strings);
                    // Values are matched to roles by index alone. Values past the last role are
                    // ignored, and a short list simply leaves the later roles without an entry.
                    for (std::size_t i = 0; i < values.size() && i < kCursorRoles.size(); ++i) {
                        entries.push_back({std::string(kCursorRoles[i].name), values[i]});
                    }
                }
            } else if (key == "control panel/cursors" && fields.size() >= 5) {
                // Under the plain cursors key each line sets one role, and the value name in
                // fields[2] says which.
                if (auto role = canonical_role(fields[2])) {
                    entries.push_back({std::string(*role), expand_inf_strings(fields[4], strings)});
                }
            }
        }
    }
    return entries;
}

}  // namespace

std::vector<InfEntry> scan_inf(std::string_view text) {
    // The strings are gathered in a pass of their own before the entries, since a [Strings]
    // section may stand below the lines that use it.
    const auto lines = split_lines(text);
    return scan_entries(lines, scan_strings(lines));
}

// Tries each occurrence until one has no alphanumeric character on either side. For "no" in
// "snow-no" the hit at 1 fails because of the "s" before it, and the hit at 5, between "-" and the
// end, succeeds.
bool alias_occurs_as_word(std::string_view stem, std::string_view alias) {
    if (alias.empty()) return false;
    for (std::size_t at = stem.find(alias); at != std::string_view::npos;
         at = stem.find(alias, at + 1)) {
        const bool clear_before =
            at == 0 || !text::is_alphanumeric(text::code_point_before(stem, at));
        // The end of the stem is tested before next_code_point is called, so that function always
        // has a character to read. It advances pos, hence the copy of after.
        const std::size_t after = at + alias.size();
        std::size_t pos = after;
        const bool clear_after =
            after == stem.size() || !text::is_alphanumeric(text::next_code_point(stem, pos));
        if (clear_before && clear_after) return true;
    }
    return false;
}

namespace {

// Names found in packs from other authors that the table above leaves unassigned. Consulted only
// when no alias of the table occurs in a name at all, so no name the table matches (or leaves
// tied) changes its result.
const std::vector<RoleAliases>& extra_role_name_aliases() {
    // SizeWE has two rows here. best_role compares rows and not roles, so equal scores from both
    // would count as a tie; their aliases all differ in length, and a new alias should keep it
    // that way.
    static const std::vector<RoleAliases> table = {
        {"SizeNS", {"vert", "vertical resize"}},
        {"SizeWE", {"horz", "horiz", "horizontal resize"}},
        // Windows' own Chinese names of the roles that the table spells otherwise.
        {"SizeNWSE",
         {"diagonal 1", "diagonal resize 1", "dgn 1", "diag1", "diag 1", "沿对角线调整大小 1",
          "沿对角线调整大小1"}},
        {"SizeNESW",
         {"diagonal 2", "diagonal resize 2", "dgn 2", "diag2", "diag 2", "沿对角线调整大小 2",
          "沿对角线调整大小2"}},
        {"UpArrow", {"候选", "alternative"}},
        {"Person", {"个人选择"}},
        // The words of Windows' own cursor file names (aero_helpsel.cur, aero_unavail.cur,
        // aero_ew.cur).
        {"Help", {"helpsel"}},
        {"No", {"unavail"}},
        {"SizeWE", {"ew"}},
    };
    return table;
}

// Abbreviations after a prefix, with or without separators ("rever", "resize_ver", "resize_di_1"):
// only the whole stem counts.
constexpr std::string_view kAbbreviationPrefixes[] = {"resize", "size", "re"};
constexpr std::pair<std::string_view, std::string_view> kAbbreviations[] = {
    {"ver", "SizeNS"},    {"vert", "SizeNS"},   {"ns", "SizeNS"},     {"hor", "SizeWE"},
    {"horz", "SizeWE"},   {"horiz", "SizeWE"},  {"we", "SizeWE"},     {"dgn1", "SizeNWSE"},
    {"diag1", "SizeNWSE"}, {"di1", "SizeNWSE"}, {"dgn2", "SizeNESW"}, {"diag2", "SizeNESW"},
    {"di2", "SizeNESW"},
};
constexpr std::string_view kAbbreviationSeparators = "-_ .";

// Cuts a prefix, drops the separators and needs the rest to equal an abbreviation: "resize_di_1"
// leaves "di1" and gives SizeNWSE, while "resize_diag" leaves "diag" and gives nothing. A prefix
// that fits without leading to a role does not end the search, so the shorter "re" still gets its
// turn.
std::optional<std::string_view> match_abbreviation(std::string_view stem) {
    for (auto prefix : kAbbreviationPrefixes) {
        if (!stem.starts_with(prefix)) continue;
        std::string rest;
        for (char c : stem.substr(prefix.size()))
            if (kAbbreviationSeparators.find(c) == std::string_view::npos) rest.push_back(c);
        for (const auto& [abbreviation, role] : kAbbreviations)
            if (rest == abbreviation) return role;
    }
    return std::nullopt;
}

// The Chinese resize aliases end in 调整 ("adjust") and are often followed by 大小 ("size") or
// more: there the alias needs a clear start only.
constexpr std::string_view kResizeSuffix = "调整";

// Checks only the character before the alias, so further text directly after it does not spoil the
// match.
bool alias_starts_word(std::string_view stem, std::string_view alias) {
    for (std::size_t at = stem.find(alias); at != std::string_view::npos; at = stem.find(alias, at + 1)) {
        if (at == 0 || !text::is_alphanumeric(text::code_point_before(stem, at))) return true;
    }
    return false;
}

// The dot is not among these, unlike in kAbbreviationSeparators, so loose matching does not bridge
// one.
bool is_word_separator(char c) {
    return c == ' ' || c == '-' || c == '_';
}

// As alias_occurs_as_word, with each separator between the alias' words matching a space, "-",
// "_" or nothing in the stem: "diagonal resize 1" in "diagonal_resize1".
bool alias_occurs_as_loose_word(std::string_view stem, std::string_view alias) {
    if (alias.empty()) return false;
    for (std::size_t at = 0; at < stem.size(); ++at) {
        // Skips UTF-8 continuation bytes, so that a match starts at a whole character and
        // code_point_before is asked only at character boundaries.
        if ((static_cast<unsigned char>(stem[at]) & 0xC0) == 0x80) continue;
        if (at > 0 && text::is_alphanumeric(text::code_point_before(stem, at))) continue;
        std::size_t k = at, j = 0;
        bool matched = true;
        while (j < alias.size()) {
            // A run of separators in the alias takes at most one from the stem. With "diagonal
            // resize 1" and "diagonal_resize1", the first space takes the "_" at index 8, the
            // second takes nothing, and the "1" at 15 ends the match at 16, the stem's length.
            if (is_word_separator(alias[j])) {
                while (j < alias.size() && is_word_separator(alias[j])) ++j;
                if (k < stem.size() && is_word_separator(stem[k])) ++k;
                continue;
            }
            if (k >= stem.size() || stem[k] != alias[j]) {
                matched = false;
                break;
            }
            ++k;
            ++j;
        }
        if (!matched) continue;
        std::size_t pos = k;
        if (k == stem.size() || !text::is_alphanumeric(text::next_code_point(stem, pos)))
            return true;
    }
    return false;
}

bool has_word_separator(std::string_view alias) {
    return std::any_of(alias.begin(), alias.end(), is_word_separator);
}

// The best-scoring role of one table, as the file-name rule scores it: none when none scores or
// two share the best score (`tied` tells which). `loose`: the separators of multi-word aliases
// match any separator or none.
std::optional<std::string_view> best_role(std::string_view stem,
                                          const std::vector<RoleAliases>& table,
                                          bool resize_prefixes, bool loose, bool& tied) {
    // A row scores the byte length of its longest alias found in the stem, and the highest row
    // wins. "busy-pointer" gives Hand, as "pointer" (7) beats "busy" (4); "text-hand" scores 4 for
    // both IBeam and Hand and gives no role with tied set. Callers need that flag to tell a
    // conflict from a name without known words.
    std::optional<std::string_view> best;
    std::size_t best_score = 0;
    tied = false;
    for (const auto& entry : table) {
        std::size_t score = 0;
        for (auto alias : entry.aliases) {
            // An alias no longer than the row's score cannot raise it, so the searches are
            // skipped.
            if (alias.size() <= score) continue;
            const bool found =
                alias_occurs_as_word(stem, alias) ||
                (loose && has_word_separator(alias) && alias_occurs_as_loose_word(stem, alias)) ||
                (resize_prefixes && alias.ends_with(kResizeSuffix) &&
                 alias_starts_word(stem, alias));
            if (found) score = alias.size();
        }
        if (score == 0) continue;
        if (score > best_score) {
            // A higher score also clears a tie between lower ones, since only a tie for first
            // place matters.
            best = entry.role;
            best_score = score;
            tied = false;
        } else if (score == best_score) {
            tied = true;
        }
    }
    if (tied) return std::nullopt;
    return best;
}

}  // namespace

namespace {

// The stem the file-name rule reads: the last component without its extension, trimmed of
// characters that are not alphanumeric; none without an extension.
std::optional<std::string_view> name_stem(std::string_view normalized_name) {
    const std::string_view last = last_component(normalized_name);
    // Only the last dot separates the extension, so "set.v2.arrow.cur" keeps "set.v2.arrow". A
    // name such as ".cur" gives an empty stem, which is present but matches no alias.
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view stem = last.substr(0, dot);
    while (!stem.empty()) {
        std::size_t pos = 0;
        if (text::is_alphanumeric(text::next_code_point(stem, pos))) break;
        // next_code_point has moved pos past the character just read, so a whole character is
        // removed and not a single byte.
        stem.remove_prefix(pos);
    }
    while (!stem.empty()) {
        // Walks back from the last byte to the start of its character, so that cutting at start
        // never leaves half a UTF-8 sequence.
        std::size_t start = stem.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(stem[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        if (text::is_alphanumeric(text::next_code_point(stem, pos))) break;
        stem = stem.substr(0, start);
    }
    return stem;
}

}  // namespace

// Goes from strict to loose and stops at the first step that says anything: the whole stem, table
// words, abbreviations, the extra names, then the table again with loose separators and open-ended
// resize aliases. "app starting.cur" gets as far as the last step, where the space may stand for
// the "-" in "app-starting". The argument must already be normalized.
std::optional<std::string_view> match_role_by_name(std::string_view normalized_name) {
    const auto found_stem = name_stem(normalized_name);
    if (!found_stem) return std::nullopt;
    const std::string_view stem = *found_stem;
    for (const auto& entry : ROLE_NAME_ALIASES())
        for (auto alias : entry.aliases)
            if (alias == stem) return entry.role;
    bool tied = false;
    // A tie ends the search with no role. Going on would let a looser step choose between two
    // words that the stricter one found equally good.
    if (auto role = best_role(stem, ROLE_NAME_ALIASES(), false, false, tied); role || tied)
        return role;

    // Nothing of the table occurs in the name: the names other packs use.
    if (auto role = match_abbreviation(stem)) return role;
    if (auto role = best_role(stem, extra_role_name_aliases(), false, true, tied); role || tied)
        return role;
    return best_role(stem, ROLE_NAME_ALIASES(), true, true, tied);
}

bool is_pointer_name(std::string_view normalized_name) {
    if (match_role_by_name(normalized_name) != "Hand") return false;
    const auto stem = name_stem(normalized_name);
    // A Hand found through another word, such as "link.cur", is not a pointer name, and neither is
    // "link-pointer.cur", where the loop below finds "link" as well.
    if (!stem || !alias_occurs_as_word(*stem, "pointer")) return false;
    for (const auto& entry : ROLE_NAME_ALIASES()) {
        if (entry.role != "Hand") continue;
        for (auto alias : entry.aliases)
            if (alias != "pointer" && alias_occurs_as_word(*stem, alias)) return false;
    }
    return true;
}

namespace {

std::string_view folder_of(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

std::size_t depth_of(std::string_view name) {
    return static_cast<std::size_t>(std::count(name.begin(), name.end(), '/'));
}

// One INF file's references, resolved against the candidates from its own folder.
struct ResolvedInf {
    // Indices into the names list by role. A role whose references found nothing is still a key
    // here, with an empty set, and propose_cursor_roles treats that like an absent role.
    std::map<std::string, std::set<std::size_t>> refs;
    std::size_t references = 0;  // entries naming a cursor file
    std::size_t resolved = 0;    // of those, the ones that found a candidate
};

ResolvedInf resolve_inf(const InfFile& inf, std::string_view inf_name, const std::vector<std::string>& names) {
    ResolvedInf out;
    const std::string_view folder = folder_of(inf_name);
    const bool nested = inf_name.find('/') != std::string_view::npos;
    for (const auto& entry : scan_inf(decode_inf(inf.bytes))) {
        const std::string reference = normalize_path(entry.reference);
        // References that are not cursor files are left out of both counts, so they cannot make an
        // INF look incomplete.
        if (!asset_kind(reference)) continue;
        ++out.references;
        std::optional<std::string> joined;
        // References are usually relative to the INF: "arrow.cur" in "pack/install.inf" is also
        // looked up as "pack/arrow.cur".
        if (nested) joined = std::string(folder) + "/" + reference;
        std::set<std::size_t> found;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == reference || (joined && names[i] == *joined)) found.insert(i);
        if (found.empty()) {
            // By the last component: a file in the INF's own folder first, then the shallowest
            // below it, then anywhere else, so that a same-named spare in a subfolder or another
            // edition's copy does not make the role ambiguous.
            const auto ref_last = last_component(reference);
            // Starts above SIZE_MAX - 1, the rank of files outside the INF's folder, so such a
            // file can still be taken when there is nothing nearer.
            std::size_t best = SIZE_MAX;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (last_component(names[i]) != ref_last) continue;
                const std::string_view dir = folder_of(names[i]);
                // The test for '/' after the folder's name keeps "pack2/arrow.cur" out of "pack".
                // For an INF without a folder every candidate counts as inside.
                const bool inside = !nested || dir == folder ||
                                    (dir.size() > folder.size() && dir.starts_with(folder) && dir[folder.size()] == '/');
                // Counts levels below the INF's folder. For "pack/install.inf", "pack/arrow.cur"
                // ranks 0 and "pack/spare/arrow.cur" ranks 1. The subtraction cannot wrap, because
                // a name inside the folder is at least as deep as the INF.
                const std::size_t rank =
                    inside ? depth_of(names[i]) - (nested ? depth_of(inf_name) : 0) : SIZE_MAX - 1;
                if (rank < best) {
                    best = rank;
                    found.clear();
                }
                // Files of equal rank are all kept, which makes the role ambiguous instead of
                // choosing by list order.
                if (rank == best) found.insert(i);
            }
        }
        if (!found.empty()) ++out.resolved;
        // Several entries for one role add up, so an INF that names two different files for it
        // also leaves it ambiguous.
        out.refs[entry.role].insert(found.begin(), found.end());
    }
    return out;
}

}  // namespace

std::map<std::string, RoleMatch> assign_cursor_roles(std::span<const DraftCandidate> candidates,
                                                     std::span<const InfFile> inf_files) {
    return propose_cursor_roles(candidates, inf_files).matches;
}

RoleProposals propose_cursor_roles(std::span<const DraftCandidate> candidates, std::span<const InfFile> inf_files) {
    std::vector<std::string> names;
    names.reserve(candidates.size());
    // names[i] belongs to candidates[i]; the index sets, by_name and pointer all depend on this
    // shared order.
    for (const auto& c : candidates) names.push_back(normalize_path(c.name));

    // Packs ship several editions, each with its own INF: their references together would name
    // two files for every role. One INF is used: of those that found a file, the one whose
    // references all found one, then the shallowest, then the one that found most, then the first
    // by path, so that the order of the entries in an archive (which differs between the tools
    // that wrote it) or of the picked files does not decide.
    RoleProposals proposals;
    std::map<std::string, std::set<std::size_t>> inf_refs;
    std::optional<std::tuple<bool, std::size_t, std::size_t, std::string, std::string>>
        best_key;  // smaller is better
    for (const auto& inf : inf_files) {
        const std::string inf_name = normalize_path(inf.name);
        ResolvedInf resolved = resolve_inf(inf, inf_name, names);
        if (resolved.resolved == 0) continue;
        // Tuples compare from left to right and false sorts before true, so a complete INF beats
        // an incomplete one at whatever depth. Subtracting from SIZE_MAX makes more files found
        // the smaller value. The raw name comes last to separate names that are equal once
        // normalized.
        std::tuple key{resolved.resolved < resolved.references, depth_of(inf_name),
                       SIZE_MAX - resolved.resolved, inf_name, inf.name};
        if (best_key && !(key < *best_key)) continue;
        best_key = std::move(key);
        inf_refs = std::move(resolved.refs);
        proposals.inf = inf.name;
    }

    std::vector<std::optional<std::string_view>> by_name(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) by_name[i] = match_role_by_name(names[i]);
    // Many packs call their normal cursor "pointer" and name the Hand "link" or "hand": there a
    // pointer file is the Arrow, when no file names the Arrow itself.
    {
        std::vector<bool> pointer(names.size());
        bool other_hand = false, arrow = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            pointer[i] = is_pointer_name(names[i]);
            other_hand = other_hand || (by_name[i] == "Hand" && !pointer[i]);
            arrow = arrow || by_name[i] == "Arrow";
        }
        // Both conditions are needed. "pointer.cur" with "link.cur" becomes Arrow and Hand; on its
        // own, or next to "arrow.cur", it stays the Hand.
        if (other_hand && !arrow)
            for (std::size_t i = 0; i < names.size(); ++i)
                if (pointer[i]) by_name[i] = "Arrow";
    }

    std::map<std::string, RoleMatch> result;
    for (const auto& role : kCursorRoles) {
        const std::string key(role.name);
        if (auto it = inf_refs.find(key); it != inf_refs.end() && !it->second.empty()) {
            if (it->second.size() == 1)
                result[key] = RoleMatch{candidates[*it->second.begin()].id, "inf"};
            // Reached with two or more files as well: the INF did speak about this role, so an
            // ambiguous answer is not replaced by a guess from the names.
            continue;
        }
        std::optional<std::size_t> only;
        std::size_t count = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (by_name[i] == role.name) {
                only = i;
                ++count;
            }
        }
        // A name counts only when exactly one file carries the role; two files that both read as
        // Arrow give no proposal.
        if (count == 1) result[key] = RoleMatch{candidates[*only].id, "name"};
    }
    proposals.matches = std::move(result);
    return proposals;
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack
