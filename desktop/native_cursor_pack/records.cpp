/*
 * Maps the cursor pack records to and from JSON, encodes previews as data URLs and reads pack.json
 * from disk. Reading goes from a size-limited file read to text, then through a record description
 * that names the keys and the members they fill. Writing is done by hand with a json::Writer, so
 * the keys exist twice: a key renamed in a record must also be renamed in its writer, or written
 * packs no longer read back. The record descriptions are shared function statics or come from the
 * command layer.
 */
#include "desktop/native_cursor_pack/records.h"

#include <fstream>
#include <system_error>

#include "desktop/command/skin_records.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/window/cursor/cursor_store.h"

namespace tamberlo_desktop_lib::native_cursor_pack {

const json::Record<CursorHotspot>& hotspot_record() { return command::cursor_hotspot_record(); }

namespace {
// Builds the reader when called, from inside another record's first use, so it does not depend on
// the initialization order of globals.
json::Reader<HotspotMap> hotspot_map() {
    return json::string_map(json::record_reader(hotspot_record()));
}
json::Reader<std::map<std::string, std::string>> text_map() {
    return json::string_map(json::Reader<std::string>(json::read_string));
}
}  // namespace

const json::Record<SkinData>& skin_data_record() { return command::skin_data_record(); }

base::Result<SkinData> skin_data_from_pack_json(json::Source& source) {
    return json::read_record(source, skin_data_record());
}

const json::Record<NativePack>& native_pack_record() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid; the language makes this first initialization safe across threads.
    static const json::Record<NativePack> record{
        "NativePack",
        {
            json::field("id", &NativePack::id, json::read_string),
            json::field("name", &NativePack::name, json::read_string),
            json::field("thumbnail", &NativePack::thumbnail, json::read_string),
            json::field("skin", &NativePack::skin,
                        json::Reader<SkinData>(skin_data_from_pack_json)),
            json::default_field("builtin", &NativePack::builtin, json::read_bool),
        }};
    return record;
}

const json::Record<PackEntry>& pack_entry_record() {
    static const json::Record<PackEntry> record{
        "PackEntry",
        {
            json::field("id", &PackEntry::id, json::read_string),
            json::field("name", &PackEntry::name, json::read_string),
            json::optional_field("roles", &PackEntry::roles, text_map()),
            json::default_field("hotspots", &PackEntry::hotspots, hotspot_map()),
        }};
    return record;
}

base::Result<PackEntry> pack_entry_from_json(json::Source& source) {
    return json::read_record(source, pack_entry_record());
}

const json::Record<Catalog>& catalog_record() {
    static const json::Record<Catalog> record{
        "Catalog",
        {
            json::field("roles", &Catalog::roles, text_map()),
            json::field("packs", &Catalog::packs,
                        json::sequence(json::Reader<PackEntry>(pack_entry_from_json))),
        }};
    return record;
}

base::Result<NativePack> native_pack_from_json(std::string_view text) {
    return json::parse_text(text, native_pack_record());
}
base::Result<Catalog> catalog_from_json(std::string_view text) {
    return json::parse_text(text, catalog_record());
}

namespace {
void write_hotspots(json::Writer& w, const HotspotMap& map) {
    w.begin_object();
    // The map is sorted by role, so equal maps give the same text whatever order they were filled
    // in; an empty map gives an empty object.
    for (const auto& [role, h] : map) {
        w.key(role).begin_object().key("x").f64(h.x).key("y").f64(h.y).end_object();
    }
    w.end_object();
}
}  // namespace

// The qualified name matters: without it this function would call itself without end.
void write_skin_data(json::Writer& w, const SkinData& skin) { window::cursor::write_skin_data(w, skin); }

std::string skin_data_to_json(const SkinData& skin) {
    json::Writer w;
    write_skin_data(w, skin);
    return w.take();
}

void write_native_pack(json::Writer& w, const NativePack& pack) {
    w.begin_object();
    w.key("id").string(pack.id);
    w.key("name").string(pack.name);
    w.key("thumbnail").string(pack.thumbnail);
    w.key("skin");
    write_skin_data(w, pack.skin);
    w.key("builtin").boolean(pack.builtin);
    w.end_object();
}

std::string native_pack_to_json(const NativePack& pack) {
    json::Writer w;
    write_native_pack(w, pack);
    return w.take();
}

std::string native_packs_to_json(std::span<const NativePack> packs) {
    json::Writer w;
    w.begin_array();
    for (const auto& pack : packs) write_native_pack(w, pack);
    w.end_array();
    return w.take();
}

std::string draft_to_json(const NativeCursorDraft& draft) {
    json::Writer w;
    w.begin_object();
    w.key("draftId");
    // A missing draft id is written as null, not left out, so the key is present in every draft;
    // infName below works the same way.
    if (draft.draft_id) {
        w.string(*draft.draft_id);
    } else {
        w.null();
    }
    w.key("hasInf").boolean(draft.has_inf);
    w.key("candidates").begin_array();
    for (const auto& c : draft.candidates) {
        w.begin_object();
        w.key("id").string(c.id);
        w.key("name").string(c.name);
        w.key("preview").string(c.preview);
        w.key("hotspots");
        write_hotspots(w, c.hotspots);
        w.end_object();
    }
    w.end_array();
    w.key("matches").begin_object();
    for (const auto& [role, m] : draft.matches) {
        w.key(role)
            .begin_object()
            .key("id")
            .string(m.id)
            .key("source")
            .string(m.source)
            .end_object();
    }
    w.end_object();
    w.key("skipped").begin_array();
    for (const auto& s : draft.skipped) w.begin_object().key("name").string(s.name).key("reason").string(s.reason).end_object();
    w.end_array();
    w.key("infName");
    if (draft.inf_name) {
        w.string(*draft.inf_name);
    } else {
        w.null();
    }
    w.end_object();
    return w.take();
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exact output size, rounding up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs of 0 or 1 byte. Three
    // bytes form a 24-bit number cut into four 6-bit indexes: 77, 97, 110 give 19, 22, 5, 46,
    // which is "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes may remain, and the missing low bits count as zero. A lone 77 gives "TQ==";
    // 77, 97 give "TWE=". With nothing left over, or empty input, neither branch runs.
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = bytes[i] << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string data_url(std::string_view format, std::span<const std::uint8_t> bytes) {
    // The format goes into the media type unchanged, so "png" gives a URL starting with
    // "data:image/png;base64,".
    return "data:image/" + std::string(format) + ";base64," + base64(bytes);
}

DraftCandidate make_candidate(std::string file_name, std::string display_name,
                              const ConvertedCursor& image) {
    // The file name becomes the candidate's id. The preview embeds the whole image, about a third
    // larger than its bytes.
    return DraftCandidate{std::move(file_name), std::move(display_name),
                          data_url(image.format, image.bytes), image.hotspots};
}

base::Result<std::string> read_file_text(const std::filesystem::path& file, std::uint64_t limit,
                                         std::string_view too_large) {
    std::error_code ec;
    // A folder opens as a stream on some systems: refuse it the way the system refuses to read it.
    if (std::filesystem::is_directory(file, ec))
        return std::unexpected(os_error(std::make_error_code(std::errc::is_a_directory)));
    // Binary mode prevents newline translation, so the limit counts the bytes as stored.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // The stream gives no portable reason for failing to open, so one is inferred: an existing
        // path is reported as permission denied, anything else as not found.
        const auto error = std::filesystem::exists(file, ec)
                               ? std::make_error_code(std::errc::permission_denied)
                               : std::make_error_code(std::errc::no_such_file_or_directory);
        return std::unexpected(os_error(error));
    }
    std::string text;
    char chunk[8192];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the fail state, yet gcount still tells how
        // much arrived; appending before the loop tests the stream again keeps that tail.
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Exactly limit bytes are accepted. With 1 MiB, 128 full chunks pass, and one more byte in
        // the next chunk is refused. Checking per chunk keeps memory use near the limit however
        // large the file is.
        if (text.size() > limit) return std::unexpected(std::string(too_large));
    }
    // Reaching the end also sets the fail bit, so only the bad bit is taken as a read error; the
    // text gathered so far is then dropped.
    if (in.bad()) return std::unexpected(os_error(std::make_error_code(std::errc::io_error)));
    return text;
}

base::Result<NativePack> read_pack_file(const std::filesystem::path& file) {
    auto text = read_file_text(file, kMaxPackJsonBytes, kPackJsonTooLarge);
    if (!text) return std::unexpected(text.error());
    return native_pack_from_json(*text);
}

base::Result<NativePack> read_pack_json(const std::filesystem::path& packs_folder,
                                        std::string_view id) {
    // The id becomes part of a path, so it is checked before the path is built.
    if (!is_valid_id(id)) return std::unexpected(std::string(kInvalidId));
    auto pack = read_pack_file(packs_folder / std::string(id) / "pack.json");
    if (!pack) return pack;
    // A folder copied or renamed by hand fails here: folder "b" holding a pack.json with id "a" is
    // refused, so a pack is never returned under an id other than the one asked for.
    if (pack->id != id)
        return std::unexpected(std::string("Cursor pack identifier does not match its metadata"));
    return pack;
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack
