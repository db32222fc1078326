/*
 * Builds the field tables that map JSON keys to the members of a cursor hotspot and of a skin, the
 * skin's table using the hotspot's for the values of one of its maps.
 */
#include "desktop/command/skin_records.h"

namespace tamberlo_desktop_lib::command {

using cursor_protocol::CursorHotspot;
using cursor_protocol::SkinData;

// Both coordinates are declared with the plain field form, not as default fields, and are read as
// doubles, so fractional positions keep their fraction.
const json::Record<CursorHotspot>& cursor_hotspot_record() {
    // A function-local static is built on the first call, under the language's own guard against
    // concurrent first calls, so other static initializers can call this without depending on
    // initialization order.
    static const json::Record<CursorHotspot> record{"CursorHotspot",
                                                    {
                                                        json::field("x", &CursorHotspot::x, json::read_f64),
                                                        json::field("y", &CursorHotspot::y, json::read_f64),
                                                    }};
    return record;
}

// Calls cursor_hotspot_record() while building its own static, so the hotspot table is complete
// first; that function must never call back here, since re-entering a static's initialization is
// undefined. Only native_pack is wrapped in nullable; native_hotspots is not.
const json::Record<SkinData>& skin_data_record() {
    // native_pack and native_hotspots may be left out of the array form too, so both are
    // default fields (native_pack takes null as none).
    static const json::Record<SkinData> record{
        "SkinData",
        {
            json::field("encrypted", &SkinData::encrypted, json::read_bool),
            json::field("normal", &SkinData::normal, json::read_string),
            json::field("left", &SkinData::left, json::read_string),
            json::field("right", &SkinData::right, json::read_string),
            json::field("offset_x", &SkinData::offset_x, json::read_f64),
            json::field("offset_y", &SkinData::offset_y, json::read_f64),
            json::field("size", &SkinData::size, json::read_f64),
            json::default_field("native_pack", &SkinData::native_pack,
                                json::nullable(json::string_map(json::Reader<std::string>(json::read_string)))),
            json::default_field("native_hotspots", &SkinData::native_hotspots,
                                json::string_map(json::record_reader(cursor_hotspot_record()))),
        }};
    return record;
}

}  // namespace tamberlo_desktop_lib::command
