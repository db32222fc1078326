/*
 * Ties C++ types to their JSON form at compile time through two templates: ArgType<T> reads a
 * command argument, and ReplyType<T> encodes a command result. Both also supply a short type name
 * and a TypeScript type. The primary templates are declared but not defined, so using an
 * unsupported type fails to compile instead of failing at run time. Macros stamp out the simple
 * specializations, and the container ones build on those of their element type. Readers return
 * json::Result, while encoders return base::Result, because a path may have no valid text.
 */
#pragma once
// How each argument type is read from a page call and how each result is written back, with the
// names the table's fixture and the generated TypeScript use for them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "desktop/command/hotkey_json.h"
#include "desktop/command/records.h"
#include "desktop/command/skin_records.h"
#include "desktop/command/trial_records.h"
#include "json/json.h"

namespace tamberlo_desktop_lib::command {

// ---- record readers (object or array form, the texts of libs/json)

const json::Record<ToolbarHitRegion>& toolbar_hit_region_record();
const json::Record<InkLoadTiming>& ink_load_timing_record();
const json::Record<CanvasReadyTiming>& canvas_ready_timing_record();
// Has no ArgType of its own below; it is read as the "content" part of ControlsLayout.
const json::Record<ControlsContent>& controls_content_record();
const json::Record<ControlsLayout>& controls_layout_record();
// This table and the next serve ContextMenuPayload, which is the type that has an ArgType.
const json::Record<ContextMenuItem>& context_menu_item_record();
const json::Record<ContextMenuPosition>& context_menu_position_record();
const json::Record<ContextMenuPayload>& context_menu_payload_record();

json::Result<LensShape> read_lens_shape(json::Source& source);
json::Result<CanvasVisibilitySource> read_canvas_visibility_source(json::Source& source);
// Reads one field of InkLoadTiming, so InkLoadSource needs no ArgType.
json::Result<InkLoadSource> read_ink_load_source(json::Source& source);

// ---- reply documents

nlohmann::json to_reply(const Hotkey& value);
nlohmann::json to_reply(const TrialRequest& value);
nlohmann::json to_reply(const GuideState& value);
nlohmann::json to_reply(const ScreenZoomCanvasState& value);
// Keys in the record's declared order: pages and tests read the state in that order.
nlohmann::ordered_json to_reply(const PowerPointState& value);
nlohmann::json to_reply(const AnnotationReadReply& value);
// Has no ReplyType below: hotspots go out nested inside skins and cursor drafts.
nlohmann::json to_reply(const CursorHotspot& value);
nlohmann::json to_reply(const SkinData& value);
nlohmann::json to_reply(const NativePack& value);
nlohmann::json to_reply(const NativeCursorDraft& value);
nlohmann::ordered_json to_reply(const ContextMenuPayload& value);
// A number as JSON: non-finite values become null.
nlohmann::json number_reply(double value);

// A path as UTF-8 text; "path contains invalid UTF-8 characters" when it is not valid Unicode.
base::Result<std::string> path_text(const std::filesystem::path& path);

// ---- argument types

template <class T>
struct ArgType;

// READER is called with the source and must return json::Result<T>. NAME and TS are separate
// because several C++ types share one TypeScript type. The macro leaves off the final semicolon,
// which each use supplies. A type with a comma in it, such as a map, would be split into two macro
// arguments, so maps get a template of their own further down.
#define TAMBERLO_PLAIN_ARG(T, READER, NAME, TS)                                      \
    template <>                                                                      \
    struct ArgType<T> {                                                              \
        static json::Result<T> read(json::Source& source) { return READER(source); } \
        static std::string name() { return NAME; }                                   \
        static std::string ts() { return TS; }                                       \
    }

TAMBERLO_PLAIN_ARG(std::string, json::read_string, "string", "string");
TAMBERLO_PLAIN_ARG(bool, json::read_bool, "bool", "boolean");
// The six numeric types from here to float are all "number" in TypeScript; the first name, such as
// u8 or f32, is what keeps them apart.
TAMBERLO_PLAIN_ARG(std::uint8_t, json::read_u8, "u8", "number");
TAMBERLO_PLAIN_ARG(std::uint32_t, json::read_u32, "u32", "number");
TAMBERLO_PLAIN_ARG(std::uint64_t, json::read_u64, "u64", "number");
TAMBERLO_PLAIN_ARG(std::int32_t, json::read_i32, "i32", "number");
TAMBERLO_PLAIN_ARG(double, json::read_f64, "f64", "number");
TAMBERLO_PLAIN_ARG(float, json::read_f32, "f32", "number");
TAMBERLO_PLAIN_ARG(nlohmann::json, json::read_any, "any", "unknown");
TAMBERLO_PLAIN_ARG(LensShape, read_lens_shape, "LensShape", "LensShape");
TAMBERLO_PLAIN_ARG(CanvasVisibilitySource, read_canvas_visibility_source, "CanvasVisibilitySource",
                   "CanvasVisibilitySource");
#undef TAMBERLO_PLAIN_ARG

// RECORD is the name of a table function, called at read time so that its static table is built on
// first use. #T turns the type into text exactly as written, so ArgType<SkinData>::name() is
// "SkinData". Renaming the C++ type, or writing it with a namespace, changes the published name.
#define TAMBERLO_RECORD_ARG(T, RECORD)                                                              \
    template <>                                                                                     \
    struct ArgType<T> {                                                                             \
        static json::Result<T> read(json::Source& source) { return json::read_record(source, RECORD()); } \
        static std::string name() { return #T; }                                                    \
        static std::string ts() { return #T; }                                                      \
    }

TAMBERLO_RECORD_ARG(ToolbarHitRegion, toolbar_hit_region_record);
TAMBERLO_RECORD_ARG(InkLoadTiming, ink_load_timing_record);
TAMBERLO_RECORD_ARG(CanvasReadyTiming, canvas_ready_timing_record);
TAMBERLO_RECORD_ARG(ControlsLayout, controls_layout_record);
TAMBERLO_RECORD_ARG(ContextMenuPayload, context_menu_payload_record);
// The table functions for this type and the next two come from the headers included above.
TAMBERLO_RECORD_ARG(CursorHotspot, cursor_hotspot_record);
TAMBERLO_RECORD_ARG(SkinData, skin_data_record);
TAMBERLO_RECORD_ARG(Hotkey, hotkey_record);
#undef TAMBERLO_RECORD_ARG

// Passes the element's own read function to json::sequence, so nesting works to any depth the
// element types support. A vector of vectors of double is named "array<array<f64>>" and typed
// "number[][]".
template <class T>
struct ArgType<std::vector<T>> {
    static json::Result<std::vector<T>> read(json::Source& source) {
        return json::sequence<T>(json::Reader<T>(&ArgType<T>::read))(source);
    }
    static std::string name() { return "array<" + ArgType<T>::name() + ">"; }
    static std::string ts() { return ArgType<T>::ts() + "[]"; }
};

// Matches maps with std::string keys only, as JSON object keys are strings. A map of std::uint32_t
// vectors is named "map<array<u32>>" and typed "Record<string, number[]>".
template <class T>
struct ArgType<std::map<std::string, T>> {
    static json::Result<std::map<std::string, T>> read(json::Source& source) {
        return json::string_map<T>(json::Reader<T>(&ArgType<T>::read))(source);
    }
    static std::string name() { return "map<" + ArgType<T>::name() + ">"; }
    static std::string ts() { return "Record<string, " + ArgType<T>::ts() + ">"; }
};

// ---- result types

template <class T>
struct ReplyType;

// Has names but no encode, since there is no value to pass. Code that encodes results must handle
// void before it calls encode.
template <>
struct ReplyType<void> {
    static std::string name() { return "null"; }
    static std::string ts() { return "null"; }
};

// Encoding these types does not produce an error, yet the result is wrapped in base::Result so
// that callers treat every encoder alike.
#define TAMBERLO_PLAIN_REPLY(T, NAME, TS)                                                        \
    template <>                                                                                  \
    struct ReplyType<T> {                                                                        \
        static base::Result<nlohmann::json> encode(const T& value) { return nlohmann::json(value); } \
        static std::string name() { return NAME; }                                               \
        static std::string ts() { return TS; }                                                   \
    }

TAMBERLO_PLAIN_REPLY(bool, "bool", "boolean");
TAMBERLO_PLAIN_REPLY(std::uint64_t, "u64", "number");
TAMBERLO_PLAIN_REPLY(std::int32_t, "i32", "number");
TAMBERLO_PLAIN_REPLY(std::string, "string", "string");
#undef TAMBERLO_PLAIN_REPLY

// Published as "string", so a page sees no difference from ordinary text, but encoding can fail
// when path_text refuses the path.
template <>
struct ReplyType<std::filesystem::path> {
    static base::Result<nlohmann::json> encode(const std::filesystem::path& value) {
        auto text = path_text(value);
        // The error has to be rewrapped because path_text returns a Result of a string and this
        // function a Result of a JSON value.
        if (!text) return std::unexpected(text.error());
        return nlohmann::json(*text);
    }
    static std::string name() { return "string"; }
    static std::string ts() { return "string"; }
};

// Overload resolution on T picks the matching to_reply. Use this only for types whose overload
// returns plain nlohmann::json: an ordered document converted to that type would have its keys
// sorted.
#define TAMBERLO_RECORD_REPLY(T)                                                                    \
    template <>                                                                                     \
    struct ReplyType<T> {                                                                           \
        static base::Result<nlohmann::json> encode(const T& value) { return to_reply(value); }     \
        static std::string name() { return #T; }                                                    \
        static std::string ts() { return #T; }                                                      \
    }

TAMBERLO_RECORD_REPLY(Hotkey);
TAMBERLO_RECORD_REPLY(TrialRequest);
TAMBERLO_RECORD_REPLY(GuideState);
TAMBERLO_RECORD_REPLY(ScreenZoomCanvasState);
TAMBERLO_RECORD_REPLY(AnnotationReadReply);
TAMBERLO_RECORD_REPLY(SkinData);
TAMBERLO_RECORD_REPLY(NativePack);
TAMBERLO_RECORD_REPLY(NativeCursorDraft);
#undef TAMBERLO_RECORD_REPLY

// Written out by hand to keep ordered_json as the result type. Through the macro, an item's keys
// would start with "checked" and "enabled" instead of "id" and "label".
template <>
struct ReplyType<ContextMenuPayload> {
    static base::Result<nlohmann::ordered_json> encode(const ContextMenuPayload& value) { return to_reply(value); }
    static std::string name() { return "ContextMenuPayload"; }
    static std::string ts() { return "ContextMenuPayload"; }
};

// Ordered for the same reason: sorted, the document would open with "annotateOnEntry" instead of
// "application".
template <>
struct ReplyType<PowerPointState> {
    static base::Result<nlohmann::ordered_json> encode(const PowerPointState& value) { return to_reply(value); }
    static std::string name() { return "PowerPointState"; }
    static std::string ts() { return "PowerPointState"; }
};

// Encoded copies the result type of the inner encoder, so an optional PowerPointState stays an
// ordered document. The decltype expression is never run; it only asks the compiler for the type.
template <class T>
struct ReplyType<std::optional<T>> {
    using Encoded = decltype(ReplyType<T>::encode(std::declval<const T&>()));
    static Encoded encode(const std::optional<T>& value) {
        // An empty optional is a success that holds JSON null, not an error. value_type selects
        // the plain or ordered JSON class to match the inner encoder.
        if (!value) return typename Encoded::value_type(nullptr);
        return ReplyType<T>::encode(*value);
    }
    static std::string name() { return ReplyType<T>::name() + "?"; }
    static std::string ts() { return ReplyType<T>::ts() + " | null"; }
};

// Encodes the elements in order into a plain JSON array; an empty vector gives [].
template <class T>
struct ReplyType<std::vector<T>> {
    static base::Result<nlohmann::json> encode(const std::vector<T>& values) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& v : values) {
            auto one = ReplyType<T>::encode(v);
            // The first failure ends the loop and drops what was collected. With three paths of
            // which the second is invalid, the caller gets that path's error and the third is
            // never encoded.
            if (!one) return one;
            // Moves the encoded value out of the result, which is not used again.
            out.push_back(std::move(*one));
        }
        return out;
    }
    static std::string name() { return "array<" + ReplyType<T>::name() + ">"; }
    static std::string ts() { return ReplyType<T>::ts() + "[]"; }
};

}  // namespace tamberlo_desktop_lib::command
