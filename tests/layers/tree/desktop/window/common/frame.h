#pragma once
#include "../../command/ports.h"
