#include "desktop/app/config.h"
#include "desktop/window/spot/spot.h"
