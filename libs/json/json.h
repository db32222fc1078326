#pragma once
// Strict JSON reading and writing with fixed error texts, one engine for every caller.
//
// Two sources feed the same readers:
//   ValueSource: a parsed nlohmann document (json/value_source.h; object members in byte order of
//                their names; errors carry no position);
//   TextSource:  JSON text read as a stream (document order, repeated members seen, every error
//                ends " at line L column C").
//
// Declaring a record once serves both sources, the object form and the array form:
//
//   struct Hotspot { double x = 0; double y = 0; };
//   const json::Record<Hotspot>& hotspot_record() {
//       static const json::Record<Hotspot> record{"CursorHotspot", {
//           json::field("x", &Hotspot::x, json::read_f64),
//           json::field("y", &Hotspot::y, json::read_f64),
//       }};
//       return record;
//   }
//   json::Result<Hotspot> h = json::parse_text(text, hotspot_record());   // or
//   json::read_value(doc, ...)
//
// Field kinds: field() is required; optional_field() reads a std::optional member that is none when
// missing from an object (but still needed in the array form) and takes null as none;
// default_field() keeps the default member value when missing in either form.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace json {

template <class T>
using Result = base::Result<T>;
using Status = base::Status;

// Nesting deeper than this is refused ("recursion limit exceeded"), so no hostile input can run
// a reader out of stack.
inline constexpr int kMaxDepth = 128;

enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

// A number as its token was written: an integer token (no fraction, no exponent) keeps its exact
// value; a too large integer becomes a float, as does every token with a fraction or an exponent.
struct Number {
    Kind kind = Kind::Unsigned;  // Unsigned, Negative or Float
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    double as_double() const;
};

// What a refusal names as the value it met: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const nlohmann::json& value);
std::string describe_number(const Number& number);
std::string describe_bool(bool value);
std::string describe_string(std::string_view text);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view name, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);

// Where readers take values from. Readers call peek() to learn the next value's kind, then take it.
class Source {
public:
    virtual ~Source() = default;

    virtual Result<Kind> peek() = 0;
    virtual Result<bool> take_bool() = 0;
    virtual Result<Number> take_number() = 0;
    virtual Result<std::string> take_string() = 0;
    virtual Status take_null() = 0;
    virtual Status skip() = 0;  // one value of any kind

    virtual Status begin_array() = 0;
    virtual Result<bool> next_element() = 0;  // true: an element follows
    // Closes the array. A ValueSource refuses elements left over ("fewer elements in array"), a
    // TextSource refuses what follows ("trailing characters", "trailing comma").
    virtual Status end_array() = 0;
    virtual Status begin_object() = 0;
    // The next member's name, none when the object ends; the view lasts until the source is read
    // again, so readers that only compare names copy nothing.
    virtual Result<std::optional<std::string_view>> next_key_view() = 0;
    Result<std::optional<std::string>> next_key();  // the same, copied
    virtual Status end_object() = 0;

    // Finishes a message made by a reader: a TextSource appends the position where reading
    // stopped, a ValueSource leaves it as it is.
    virtual std::string error(std::string message) = 0;
    // The same, positioned at the next byte (a text parser's own complaint about what follows).
    virtual std::string error_at_next(std::string message) = 0;
    // Members or elements of the container that comes next, when the source knows them.
    virtual std::optional<std::size_t> peek_size() = 0;
    // The value met at the reader's position, consumed, as an "invalid type" refusal.
    Status refuse_type(std::string_view expected);
    virtual bool positioned() const = 0;
};

class TextSource final : public Source {
public:
    explicit TextSource(std::string_view text);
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
    std::string error(std::string message) override;
    std::string error_at_next(std::string message) override;
    std::optional<std::size_t> peek_size() override { return std::nullopt; }
    bool positioned() const override { return true; }

    // After the top-level value: only white space may follow, else "trailing characters".
    Status finish();
    std::size_t offset() const { return pos_; }

private:
    std::string at(std::string message, std::size_t index) const;
    std::string fail_here(std::string_view message) const;  // position of what was consumed
    std::string fail_peek(std::string_view message) const;  // position of the next byte
    int peek_byte();  // skips white space; -1 at the end
    Status value_start();  // the ':' of a pending member value
    Status ident(std::string_view rest);
    Status skip_value(int depth);

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool colon_pending_ = false;
    std::string key_;  // the member name next_key_view gave last
    struct Level {
        bool array;
        bool first;
    };
    std::vector<Level> levels_;
};

// Readers of the plain types, with the texts of the type they read.
Result<bool> read_bool(Source& source);
Result<std::string> read_string(Source& source);
Result<std::uint8_t> read_u8(Source& source);
Result<std::uint16_t> read_u16(Source& source);
Result<std::uint32_t> read_u32(Source& source);
Result<std::uint64_t> read_u64(Source& source);
Result<std::int32_t> read_i32(Source& source);
Result<std::int64_t> read_i64(Source& source);
Result<double> read_f64(Source& source);
Result<float> read_f32(Source& source);  // the nearest float
// Any value, as a document (a TextSource keeps the last of repeated members).
Result<nlohmann::json> read_any(Source& source);

template <class T>
using Reader = std::function<Result<T>(Source&)>;

// null or a value.
template <class T>
Reader<std::optional<T>> nullable(Reader<T> inner) {
    return [inner = std::move(inner)](Source& source) -> Result<std::optional<T>> {
        auto kind = source.peek();
        if (!kind) return std::unexpected(kind.error());
        if (*kind == Kind::Null) {
            if (auto taken = source.take_null(); !taken) return std::unexpected(taken.error());
            return std::optional<T>{};
        }
        auto value = inner(source);
        if (!value) return std::unexpected(value.error());
        return std::optional<T>(std::move(*value));
    };
}

template <class T>
Reader<std::vector<T>> sequence(Reader<T> inner) {
    return [inner = std::move(inner)](Source& source) -> Result<std::vector<T>> {
        auto kind = source.peek();
        if (!kind) return std::unexpected(kind.error());
        if (*kind != Kind::Array) return std::unexpected(source.refuse_type("a sequence").error());
        if (auto begun = source.begin_array(); !begun) return std::unexpected(begun.error());
        std::vector<T> out;
        for (;;) {
            auto more = source.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            auto value = inner(source);
            if (!value) return std::unexpected(value.error());
            out.push_back(std::move(*value));
        }
        if (auto ended = source.end_array(); !ended) return std::unexpected(ended.error());
        return out;
    };
}

// An object read as a map ordered by key; a repeated key keeps the value given last.
template <class T>
Reader<std::map<std::string, T>> string_map(Reader<T> inner) {
    return [inner = std::move(inner)](Source& source) -> Result<std::map<std::string, T>> {
        auto kind = source.peek();
        if (!kind) return std::unexpected(kind.error());
        if (*kind != Kind::Object) return std::unexpected(source.refuse_type("a map").error());
        if (auto begun = source.begin_object(); !begun) return std::unexpected(begun.error());
        std::map<std::string, T> out;
        for (;;) {
            auto key = source.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) break;
            auto value = inner(source);
            if (!value) return std::unexpected(value.error());
            out.insert_or_assign(std::move(**key), std::move(*value));
        }
        if (auto ended = source.end_object(); !ended) return std::unexpected(ended.error());
        return out;
    };
}

// An enumeration by its names: a string naming it, or an object whose one member is named after
// it and holds null. Gives the index of the name.
Result<std::size_t> read_enum(Source& source, std::span<const std::string_view> names);

template <class E>
Reader<E> enumeration(std::vector<std::string_view> names, std::vector<E> values) {
    return [names = std::move(names), values = std::move(values)](Source& source) -> Result<E> {
        auto index = read_enum(source, names);
        if (!index) return std::unexpected(index.error());
        return values[*index];
    };
}

// ---- records

enum class Presence { Required, Optional, Default };

template <class T>
struct Field {
    std::string_view name;
    Presence presence;
    std::function<Status(Source&, T&)> read;
};

template <class T, class M>
Field<T> field(std::string_view name, M T::*member, Reader<M> reader) {
    return {name, Presence::Required, [member, reader = std::move(reader)](Source& source, T& out) -> Status {
                auto value = reader(source);
                if (!value) return std::unexpected(value.error());
                out.*member = std::move(*value);
                return {};
            }};
}
template <class T, class M>
Field<T> field(std::string_view name, M T::*member, Result<M> (*reader)(Source&)) {
    return field(name, member, Reader<M>(reader));
}

template <class T, class M>
Field<T> optional_field(std::string_view name, std::optional<M> T::*member, Reader<M> reader) {
    auto f = field(name, member, nullable(std::move(reader)));
    f.presence = Presence::Optional;
    return f;
}
template <class T, class M>
Field<T> optional_field(std::string_view name, std::optional<M> T::*member, Result<M> (*reader)(Source&)) {
    return optional_field(name, member, Reader<M>(reader));
}

template <class T, class M>
Field<T> default_field(std::string_view name, M T::*member, Reader<M> reader) {
    auto f = field(name, member, std::move(reader));
    f.presence = Presence::Default;
    return f;
}
template <class T, class M>
Field<T> default_field(std::string_view name, M T::*member, Result<M> (*reader)(Source&)) {
    return default_field(name, member, Reader<M>(reader));
}

template <class T>
struct Record {
    std::string name;             // as the texts name it: "SkinData"
    std::vector<Field<T>> fields;  // declaration order
    bool deny_unknown = false;     // unknown members are refused instead of skipped
    T defaults{};                  // the values of Default fields
};

namespace detail {
std::string struct_expected(std::string_view name, std::size_t fields);
}

template <class T>
Result<T> read_record(Source& source, const Record<T>& record) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    T out = record.defaults;
    const std::size_t n = record.fields.size();
    if (*kind == Kind::Object) {
        if (auto begun = source.begin_object(); !begun) return std::unexpected(begun.error());
        std::vector<bool> seen(n, false);
        for (;;) {
            auto key = source.next_key_view();
            if (!key) return std::unexpected(key.error());
            if (!*key) break;
            std::size_t index = n;
            for (std::size_t i = 0; i < n; ++i) {
                if (record.fields[i].name == **key) {
                    index = i;
                    break;
                }
            }
            if (index == n) {
                if (record.deny_unknown) {
                    std::vector<std::string_view> names;
                    for (const auto& f : record.fields) names.push_back(f.name);
                    return std::unexpected(source.error(unknown_field(**key, names)));
                }
                if (auto skipped = source.skip(); !skipped) return std::unexpected(skipped.error());
                continue;
            }
            if (seen[index]) return std::unexpected(source.error(duplicate_field(record.fields[index].name)));
            seen[index] = true;
            if (auto read = record.fields[index].read(source, out); !read) return std::unexpected(read.error());
        }
        if (auto ended = source.end_object(); !ended) return std::unexpected(ended.error());
        for (std::size_t i = 0; i < n; ++i) {
            if (!seen[i] && record.fields[i].presence == Presence::Required) {
                return std::unexpected(source.error(missing_field(record.fields[i].name)));
            }
        }
        return out;
    }
    if (*kind == Kind::Array) {
        if (auto begun = source.begin_array(); !begun) return std::unexpected(begun.error());
        for (std::size_t i = 0; i < n; ++i) {
            auto more = source.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) {
                bool rest_default = true;
                for (std::size_t j = i; j < n; ++j) rest_default = rest_default && record.fields[j].presence == Presence::Default;
                if (rest_default) break;
                (void)source.end_array();
                return std::unexpected(source.error(invalid_length(i, detail::struct_expected(record.name, n))));
            }
            if (auto read = record.fields[i].read(source, out); !read) return std::unexpected(read.error());
        }
        if (auto ended = source.end_array(); !ended) return std::unexpected(ended.error());
        return out;
    }
    return std::unexpected(source.refuse_type("struct " + record.name).error());
}

template <class T>
Reader<T> record_reader(const Record<T>& record) {
    return [&record](Source& source) { return read_record(source, record); };
}

// A whole JSON text read by reader: white space around the value only.
template <class T>
Result<T> parse_text(std::string_view text, const Reader<T>& reader) {
    TextSource source(text);
    auto value = reader(source);
    if (!value) return value;
    if (auto done = source.finish(); !done) return std::unexpected(done.error());
    return value;
}
template <class T>
Result<T> parse_text(std::string_view text, const Record<T>& record) {
    return parse_text<T>(text, record_reader(record));
}

// Parses text into a document with the text reader's rules and messages (repeated members: the
// last wins).
Result<nlohmann::json> parse_document(std::string_view text);

// ---- writing

// Shortest text that reads back as the same value; whole numbers keep ".0" (200.0); large and
// small magnitudes use an exponent (1e21, 1e-7); NaN and infinities are "null".
std::string format_f64(double value);
std::string format_f32(float value);  // shortest as a float: 0.1f is "0.1"
std::string quote(std::string_view text);  // a JSON string literal

// Compact JSON text, members in the order they are written.
class Writer {
public:
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view name);
    Writer& null();
    Writer& boolean(bool value);
    Writer& string(std::string_view value);
    Writer& u64(std::uint64_t value);
    Writer& i64(std::int64_t value);
    Writer& f64(double value);
    Writer& f32(float value);
    Writer& value(const nlohmann::json& value);  // a document, objects in their own order
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void separate();
    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

// A document as compact text with our number forms.
std::string dump(const nlohmann::json& value);

}  // namespace json
