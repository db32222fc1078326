#pragma once
// The readers of json.h over a parsed nlohmann document; apart from json.h, which most readers of
// text include, so that they need not see json.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace json {

class ValueSource final : public Source {
public:
    explicit ValueSource(const nlohmann::json& value);
    Result<Kind> peek() override;
    Result<bool> take_bool() override;
    Result<Number> take_number() override;
    Result<std::string> take_string() override;
    Status take_null() override;
    Status skip() override;
    Status begin_array() override;
    Result<bool> next_element() override;
    Status end_array() override;
    Status begin_object() override;
    Result<std::optional<std::string_view>> next_key_view() override;
    Status end_object() override;
    std::string error(std::string message) override { return message; }
    std::string error_at_next(std::string message) override { return message; }
    std::optional<std::size_t> peek_size() override;
    bool positioned() const override { return false; }

private:
    struct Frame {
        const nlohmann::json* container;
        nlohmann::json::const_iterator it;
        bool value_pending = false;  // object: the value of the last key is next
    };
    const nlohmann::json* current();
    void consumed();

    const nlohmann::json* root_;
    bool root_taken_ = false;
    std::vector<Frame> stack_;
};

template <class T>
Result<T> read_value(const nlohmann::json& value, const Reader<T>& reader) {
    ValueSource source(value);
    return reader(source);
}
template <class T>
Result<T> read_value(const nlohmann::json& value, const Record<T>& record) {
    return read_value<T>(value, record_reader(record));
}

}  // namespace json
