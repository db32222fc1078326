// The standard headers that most of our sources include, compiled once per build folder (see
// Tamberlo.cmake), for the targets that do not reach nlohmann/json; the others get common.h, which
// lists these too (its own list, so that its precompiled header stays what it was).
// GCC keeps only the parse in a precompiled header: the templates a header's inline functions
// use are instantiated again in every source that includes it, so a header here costs each
// source of the target something, even one that never names it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>
