#pragma once
// An error that reaches the page as a JSON value (a record such as the updater's UpdateError)
// rather than a text. It travels through the usual error text, marked by a leading control
// character that no message carries; the page protocol's reply writes the value itself.

#include <optional>
#include <string>
#include <string_view>

#include "shell/invoke.h"

namespace shell {

std::string error_value(const ReplyValue& value);
// The value of such an error; none for a plain error text.
std::optional<ReplyValue> error_value_of(std::string_view error);

}  // namespace shell
