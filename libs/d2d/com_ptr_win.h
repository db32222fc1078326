#pragma once
// The owning COM pointer lives in libs/base; drawing code keeps its short name.

#include "base/win/com_ptr.h"

namespace d2d {

using base::win::ComPtr;

}  // namespace d2d
