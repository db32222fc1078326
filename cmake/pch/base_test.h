// The base set plus GoogleTest and GoogleMock, for the test executables that do not reach
// nlohmann/json.
#pragma once

#include "base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
