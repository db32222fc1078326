#include "desktop/window/spot/spot.h"
#include "../../desktop/command/ports.h"
