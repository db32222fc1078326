#pragma once
#include "desktop/app/config.h"
