/*
 * Copies the cells, then brings the Windows cursors in line with them.
 */
#include "native_tick.h"

#include "system_cursor/system_cursors.h"

namespace tamberlo_cursor {

void native_mode_step(const Cells& cells, ModeCell::Guard mode, system_cursor::SystemCursors& cursors) {
    const bool visible = cells.visible->get();
    const cursor_protocol::SkinData skin = cells.skin->get();
    const double size = cells.size->get();
    mode.unlock();
    // Hidden, or without a normal image, there is nothing to show, so the cursors are restored.
    if (!visible || skin.normal.empty()) {
        cursors.restore();
    } else {
        cursors.sync(skin, size);
    }
}

}  // namespace tamberlo_cursor
