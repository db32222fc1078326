#pragma once
// The tick's turn in native cursor mode. The values are copied under the mode lock, so that a
// ChangeNativeCursorMode is seen whole, and the Windows cursors are built and applied only after
// every lock is released: building a 17-role pack takes hundreds of milliseconds, and neither the
// mouse hook nor the pipe client may wait for it.

#include "cells.h"

namespace system_cursor {
class SystemCursors;
}

namespace tamberlo_cursor {

// `mode` holds the mode lock with native mode on; it is released before any cursor work.
void native_mode_step(const Cells& cells, ModeCell::Guard mode, system_cursor::SystemCursors& cursors);

}  // namespace tamberlo_cursor
