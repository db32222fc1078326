/*
 * Turns page-supplied JSON into C++ command arguments and C++ results back into JSON replies. The
 * reading half builds tables that pair a JSON key with a member pointer and a reader; larger
 * tables embed smaller ones, so a context menu payload is read through its item and position
 * tables. The writing half is a set of to_reply overloads that call one another for nested values
 * and pass floating-point fields through number_reply. The tables and enumeration readers are
 * function-local statics built on first use, and they are the only state kept between calls.
 * path_text stands apart: it can fail, because a file path need not be valid Unicode.
 */
#include "desktop/command/codec.h"

#include <cmath>

#include "base/utf.h"

namespace tamberlo_desktop_lib::command {

using json::default_field;
using json::field;
using json::optional_field;

// The table is a function-local static, so it is built once, on the first call, and C++ guarantees
// that concurrent first calls still build it once. Callers get a reference that stays valid until
// the program's statics are destroyed. The other table functions here follow the same pattern.
const json::Record<ToolbarHitRegion>& toolbar_hit_region_record() {
    static const json::Record<ToolbarHitRegion> record{"ToolbarHitRegion",
                                                       {field("left", &ToolbarHitRegion::left, json::read_f64),
                                                        field("top", &ToolbarHitRegion::top, json::read_f64),
                                                        field("right", &ToolbarHitRegion::right, json::read_f64),
                                                        field("bottom", &ToolbarHitRegion::bottom, json::read_f64),
                                                        default_field("ellipse", &ToolbarHitRegion::ellipse, json::read_bool)}};
    return record;
}

// Names and values line up by position: "legacy" is at index 2, and so is InkLoadSource::Legacy. A
// new source needs an entry in both lists at the same index, or texts would map to the wrong
// value.
json::Result<InkLoadSource> read_ink_load_source(json::Source& source) {
    static const std::vector<std::string_view> names{"cache", "file", "legacy", "empty"};
    static const auto reader = json::enumeration<InkLoadSource>(
        names, {InkLoadSource::Cache, InkLoadSource::File, InkLoadSource::Legacy, InkLoadSource::Empty});
    return reader(source);
}

// Same positional pairing as read_ink_load_source, so "square" and LensShape::Square must both
// stay second.
json::Result<LensShape> read_lens_shape(json::Source& source) {
    static const auto reader = json::enumeration<LensShape>(
        {"circle", "square", "rectangle"}, {LensShape::Circle, LensShape::Square, LensShape::Rectangle});
    return reader(source);
}

// These texts are what a page has to send, so changing one changes the interface with the pages,
// while renaming the enumerator behind it does not.
json::Result<CanvasVisibilitySource> read_canvas_visibility_source(json::Source& source) {
    static const auto reader = json::enumeration<CanvasVisibilitySource>(
        {"desktop-brush-hotkey", "desktop-escape"},
        {CanvasVisibilitySource::DesktopBrushHotkey, CanvasVisibilitySource::DesktopEscape});
    return reader(source);
}

// The source field is read by read_ink_load_source, so the key takes one of that function's texts;
// the eight fields after it are unsigned 64-bit integers. JSON keys are camelCase while members
// are snake_case, so both spellings have to be kept in step by hand.
const json::Record<InkLoadTiming>& ink_load_timing_record() {
    static const json::Record<InkLoadTiming> record{
        "InkLoadTiming",
        {field("source", &InkLoadTiming::source, json::Reader<InkLoadSource>(read_ink_load_source)),
         field("settleMs", &InkLoadTiming::settle_ms, json::read_u64),
         field("pendingSaveMs", &InkLoadTiming::pending_save_ms, json::read_u64),
         field("readMs", &InkLoadTiming::read_ms, json::read_u64),
         field("penIdleMs", &InkLoadTiming::pen_idle_ms, json::read_u64),
         field("mergeMs", &InkLoadTiming::merge_ms, json::read_u64),
         field("restoreMs", &InkLoadTiming::restore_ms, json::read_u64),
         field("readyMs", &InkLoadTiming::ready_ms, json::read_u64),
         field("updatedRecords", &InkLoadTiming::updated_records, json::read_u64)}};
    return record;
}

const json::Record<CanvasReadyTiming>& canvas_ready_timing_record() {
    static const json::Record<CanvasReadyTiming> record{
        "CanvasReadyTiming",
        {field("bindMs", &CanvasReadyTiming::bind_ms, json::read_u64),
         field("listenerMs", &CanvasReadyTiming::listener_ms, json::read_u64)}};
    return record;
}

// Used as the nested table for the "content" key of controls_layout_record.
const json::Record<ControlsContent>& controls_content_record() {
    static const json::Record<ControlsContent> record{"ControlsContent",
                                                      {field("width", &ControlsContent::width, json::read_f64),
                                                       field("height", &ControlsContent::height, json::read_f64),
                                                       field("top", &ControlsContent::top, json::read_f64),
                                                       field("inset", &ControlsContent::inset, json::read_f64)},
                                                      true};
    return record;
}

// Calling controls_content_record() inside this initializer builds the nested table first,
// whichever of the two functions a caller reaches first. A namespace-scope table would instead
// depend on initialization order. The content field goes through the optional helper because a
// layout may come without it.
const json::Record<ControlsLayout>& controls_layout_record() {
    static const json::Record<ControlsLayout> record{
        "ControlsLayout",
        {field("anchor", &ControlsLayout::anchor, json::read_string),
         field("width", &ControlsLayout::width, json::read_f64),
         field("height", &ControlsLayout::height, json::read_f64),
         field("enabled", &ControlsLayout::enabled, json::read_bool),
         default_field("excludeFromCapture", &ControlsLayout::exclude_from_capture, json::read_bool),
         default_field("offset", &ControlsLayout::offset, json::read_f64),
         optional_field("content", &ControlsLayout::content, json::record_reader(controls_content_record()))},
        true};
    return record;
}

// The keys match those written by to_reply(const ContextMenuPayload&), where a missing icon goes
// out as null. Rename a key in both places together.
const json::Record<ContextMenuItem>& context_menu_item_record() {
    static const json::Record<ContextMenuItem> record{
        "ContextMenuItem",
        {field("id", &ContextMenuItem::id, json::read_string),
         field("label", &ContextMenuItem::label, json::read_string),
         optional_field("icon", &ContextMenuItem::icon, json::read_string),
         default_field("kind", &ContextMenuItem::kind, json::read_string),
         default_field("enabled", &ContextMenuItem::enabled, json::read_bool),
         default_field("checked", &ContextMenuItem::checked, json::read_bool)}};
    return record;
}

const json::Record<ContextMenuPosition>& context_menu_position_record() {
    static const json::Record<ContextMenuPosition> record{
        "ContextMenuPosition",
        {field("x", &ContextMenuPosition::x, json::read_f64), field("y", &ContextMenuPosition::y, json::read_f64),
         default_field("align", &ContextMenuPosition::align, json::read_string)}};
    return record;
}

// The readers nest: the record reader for one item is wrapped by json::sequence to read the whole
// "items" array, and "position" uses its own record reader. Both inner tables are built while this
// one is being initialized, so they must never call back into this function.
const json::Record<ContextMenuPayload>& context_menu_payload_record() {
    static const json::Record<ContextMenuPayload> record{
        "ContextMenuPayload",
        {field("items", &ContextMenuPayload::items,
               json::sequence<ContextMenuItem>(json::record_reader(context_menu_item_record()))),
         optional_field("position", &ContextMenuPayload::position,
                        json::record_reader(context_menu_position_record()))}};
    return record;
}

// JSON has no NaN or infinity, so the value is already null in the document rather than a float
// that merely prints that way: 1.5 stays 1.5, while 1.0/0.0 becomes null. Pages must therefore
// expect null wherever a reply uses this helper.
nlohmann::json number_reply(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

namespace {

// Absent text becomes null, while present but empty text stays "", so a page can tell the two
// apart. Both branches are spelled as nlohmann::json because the conditional operator needs a
// common type.
nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

// Forwards to to_json_value so that Hotkey joins the to_reply overload set, which the reply macro
// in the header calls by that name.
nlohmann::json to_reply(const Hotkey& value) { return to_json_value(value); }

// nlohmann turns a braced list into an object when every element is a pair whose first part is a
// string. Keep each entry in that form: one that breaks it makes the whole list an array.
nlohmann::json to_reply(const TrialRequest& value) {
    return {{"sessionId", value.session_id}, {"requestId", value.request_id},
            {"tool", value.tool},           {"geo", optional_text(value.geo)},
            {"background", optional_text(value.background)}, {"style", value.style}};
}

// The "trial" key is present even when there is no trial; it is then null. Otherwise the
// TrialRequest overload above writes the nested object.
nlohmann::json to_reply(const GuideState& value) {
    return {{"sessionId", value.session_id},
            {"trial", value.trial ? to_reply(*value.trial) : nlohmann::json(nullptr)}};
}

// The view is either null as a whole or an object with eight numbers. Within the object each
// number is checked separately, so a non-finite scale gives "scale": null and leaves the other
// seven as they are.
nlohmann::json to_reply(const ScreenZoomCanvasState& value) {
    nlohmann::json view = nullptr;
    if (value.view) {
        const auto& v = *value.view;
        view = {{"scale", number_reply(v.scale)},         {"sourceX", number_reply(v.source_x)},
                {"sourceY", number_reply(v.source_y)},     {"canvasX", number_reply(v.canvas_x)},
                {"canvasY", number_reply(v.canvas_y)},     {"monitorX", number_reply(v.monitor_x)},
                {"monitorY", number_reply(v.monitor_y)},   {"pixelRatio", number_reply(v.pixel_ratio)}};
    }
    return {{"sessionId", value.session_id}, {"revision", value.revision}, {"view", view}, {"clearInk", value.clear_ink}};
}

// Built as ordered_json, which keeps insertion order, whereas plain nlohmann::json sorts keys by
// name. The order of the entries below is thus part of the output, and a new field belongs where
// readers expect it. The helpers return plain json, which loses nothing here because they yield
// single values without keys.
nlohmann::ordered_json to_reply(const PowerPointState& value) {
    // Stays null when there is no canvas viewport, so the key is still written below.
    nlohmann::ordered_json viewport = nullptr;
    if (value.canvas_viewport) {
        const auto& v = *value.canvas_viewport;
        viewport = {{"x", number_reply(v.x)}, {"y", number_reply(v.y)},
                    {"width", number_reply(v.width)}, {"height", number_reply(v.height)}};
    }
    return {{"application", value.application},
            {"revision", value.revision},
            {"connected", value.connected},
            {"annotateOnEntry", value.annotate_on_entry},
            {"sessionId", value.session_id},
            {"documentKey", value.document_key},
            {"persistent", value.persistent},
            {"presentationName", value.presentation_name},
            {"slideId", value.slide_id},
            {"pageEpoch", value.page_epoch},
            {"slideIndex", value.slide_index},
            {"slideCount", value.slide_count},
            {"slideWidth", number_reply(value.slide_width)},
            {"slideHeight", number_reply(value.slide_height)},
            {"canvasViewport", viewport},
            {"endScreen", value.end_screen},
            {"visible", value.visible},
            {"error", optional_text(value.error)}};
}

nlohmann::json to_reply(const AnnotationReadReply& value) {
    return {{"data", optional_text(value.data)}, {"legacyAllowed", value.legacy_allowed}};
}

// Shared by the SkinData and NativeCursorDraft replies, which gives a hotspot the same shape in
// both.
nlohmann::json to_reply(const CursorHotspot& value) {
    return {{"x", number_reply(value.x)}, {"y", number_reply(value.y)}};
}

// The keys offset_x, offset_y, native_pack and native_hotspots are snake_case, unlike the
// camelCase of the other replies here, and pages read them by exactly that spelling.
nlohmann::json to_reply(const SkinData& value) {
    nlohmann::json pack = nullptr;
    if (value.native_pack) {
        // Made an object before the loop so that a pack that is present but empty is written as {}
        // and not as null, which means no pack at all.
        pack = nlohmann::json::object();
        for (const auto& [role, file] : *value.native_pack) pack[role] = file;
    }
    // Hotspots have no absent state: with none to report the reply holds {}, because a
    // default-constructed json would be null.
    nlohmann::json hotspots = nlohmann::json::object();
    for (const auto& [role, spot] : value.native_hotspots) hotspots[role] = to_reply(spot);
    return {{"encrypted", value.encrypted},
            {"normal", value.normal},
            {"left", value.left},
            {"right", value.right},
            {"offset_x", number_reply(value.offset_x)},
            {"offset_y", number_reply(value.offset_y)},
            {"size", number_reply(value.size)},
            {"native_pack", pack},
            {"native_hotspots", hotspots}};
}

// The skin is nested through the SkinData overload, so a change to that overload's keys shows up
// here too.
nlohmann::json to_reply(const NativePack& value) {
    return {{"id", value.id},
            {"name", value.name},
            {"thumbnail", value.thumbnail},
            {"skin", to_reply(value.skin)},
            {"builtin", value.builtin}};
}

// Builds three collections first, then assembles the reply. Candidates and skipped entries are
// arrays that keep the source order, while matches is an object keyed by role whose entries carry
// an id and a source.
nlohmann::json to_reply(const NativeCursorDraft& value) {
    // Starting from array() makes an empty draft produce [] instead of null, so a page can loop
    // over the result without a check; the same holds for skipped below.
    nlohmann::json candidates = nlohmann::json::array();
    for (const auto& c : value.candidates) {
        nlohmann::json spots = nlohmann::json::object();
        for (const auto& [role, spot] : c.hotspots) spots[role] = to_reply(spot);
        candidates.push_back({{"id", c.id}, {"name", c.name}, {"preview", c.preview}, {"hotspots", spots}});
    }
    nlohmann::json matches = nlohmann::json::object();
    for (const auto& [role, m] : value.matches) matches[role] = {{"id", m.id}, {"source", m.source}};
    nlohmann::json skipped = nlohmann::json::array();
    for (const auto& s : value.skipped) skipped.push_back({{"name", s.name}, {"reason", s.reason}});
    return {{"draftId", value.draft_id ? nlohmann::json(*value.draft_id) : nlohmann::json(nullptr)},
            {"hasInf", value.has_inf},
            {"candidates", candidates},
            {"matches", matches},
            {"skipped", skipped},
            {"infName", value.inf_name ? nlohmann::json(*value.inf_name) : nlohmann::json(nullptr)}};
}

// Assigning to a new key of an ordered_json appends it, so the order of the statements is the
// order of the keys in the text. Swapping two assignments changes the output.
nlohmann::ordered_json to_reply(const ContextMenuPayload& value) {
    // Keys in declared order: the pages and the open event read them as written.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& item : value.items) {
        nlohmann::ordered_json one = nlohmann::ordered_json::object();
        one["id"] = item.id;
        one["label"] = item.label;
        one["icon"] = item.icon ? nlohmann::ordered_json(*item.icon) : nlohmann::ordered_json(nullptr);
        one["kind"] = item.kind;
        one["enabled"] = item.enabled;
        one["checked"] = item.checked;
        // The finished item is moved into the array and not used again; the next pass starts with
        // a fresh object.
        items.push_back(std::move(one));
    }
    // Without a position the key is still written, with null as its value.
    nlohmann::ordered_json position = nullptr;
    if (value.position) {
        position = nlohmann::ordered_json::object();
        position["x"] = number_reply(value.position->x);
        position["y"] = number_reply(value.position->y);
        position["align"] = value.position->align;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["items"] = std::move(items);
    out["position"] = std::move(position);
    return out;
}

// Returns the path as UTF-8 or an error, never a text with substituted characters, since a changed
// path would name a different file. Each platform checks its own native form: 16-bit units on
// Windows, raw bytes elsewhere.
base::Result<std::string> path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    // UTF-16 with a lone surrogate has no UTF-8 form.
    const std::wstring& wide = path.native();
    // Walks the units and accepts a high surrogate only together with the low one after it. D83D
    // DE00 passes, with i going from 0 to 2; DE00 D83D fails at once, because a low surrogate
    // comes first.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The length test comes first so that a high surrogate in last place is rejected
            // without reading past the end.
            if (i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
                // Skips the low half here, and the loop's own increment then moves past the pair.
                // Without this step the low half would be taken for a lone surrogate below.
                ++i;
                continue;
            }
            return base::fail("path contains invalid UTF-8 characters");
        }
        // Low halves of valid pairs were skipped above, so one met here has no partner.
        if (c >= 0xDC00 && c <= 0xDFFF) return base::fail("path contains invalid UTF-8 characters");
    }
    return base::narrow(wide);
#else
    // Native paths here are plain bytes with no promised encoding, so the text has to be checked
    // before it goes into JSON.
    const std::string& bytes = path.native();
    // A round trip through UTF-16 replaces every ill-formed sequence.
    if (base::utf16_to_utf8(base::utf8_to_utf16(bytes)) != bytes) {
        return base::fail("path contains invalid UTF-8 characters");
    }
    return bytes;
#endif
}

}  // namespace tamberlo_desktop_lib::command
