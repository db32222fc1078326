// The updater's time limits, from the build (cmake/UpdateKey.cmake): only this file is rebuilt
// when they change.
#include "shell/updater.h"

#ifndef TAMBERLO_UPDATE_DEADLINE_FLOOR_S
#define TAMBERLO_UPDATE_DEADLINE_FLOOR_S 60
#endif
#ifndef TAMBERLO_UPDATE_STALL_LIMIT_S
#define TAMBERLO_UPDATE_STALL_LIMIT_S 30
#endif

namespace shell::updater {

const std::chrono::seconds kDeadlineFloor{TAMBERLO_UPDATE_DEADLINE_FLOOR_S};
const std::chrono::seconds kStallLimit{TAMBERLO_UPDATE_STALL_LIMIT_S};

}  // namespace shell::updater
