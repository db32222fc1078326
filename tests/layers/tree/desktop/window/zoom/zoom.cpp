// The shown header in every form the compiler reads, and the feature's own headers.
#include "desktop/window/spot/spot.h"
#include <desktop/window/spot/spot.h>
#include "../spot/spot.h"
#include "zoom.h"
#include "desktop/window/zoom/zoom.h"
#include "desktop/command/ports.h"
#include "desktop/window/common/frame.h"
#include "desktop/app/config.h"
#include "base/log.h"
#include <string>
