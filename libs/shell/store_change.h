#pragma once
// One change of a store, told to every listener after the store's lock is released; apart from
// store.h so that the files naming a store need not see json.hpp.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

struct StoreChange {
    std::string store;  // the file name, e.g. "config.json"
    std::string key;
    std::optional<nlohmann::json> value;  // absent: the key was deleted
};

}  // namespace shell
