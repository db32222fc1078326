// The standard headers that most of our sources include, compiled once per build folder (see
// Tamberlo.cmake), for the targets and sources that do not reach nlohmann/json: common.h's list
// without json (its own list, so that common.h's precompiled header stays what it was). <future>,
// <thread> and <deque> come in through shell/app.h, which most desktop sources include.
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
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>
