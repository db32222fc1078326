#pragma once
// The one reading of skins for the whole program: set_skin's arguments, cursor.json and the cursor
// packs' files all go through these records.

#include "cursor_protocol/types.h"
#include "json/json.h"

namespace tamberlo_desktop_lib::command {

const json::Record<cursor_protocol::CursorHotspot>& cursor_hotspot_record();
const json::Record<cursor_protocol::SkinData>& skin_data_record();

}  // namespace tamberlo_desktop_lib::command
