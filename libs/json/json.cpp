/*
 * Reads JSON through one pull interface, from a text or from an nlohmann::json tree, and writes it
 * as compact text. A reader peeks at the kind of the next value, then takes it or walks into it
 * with begin, next and end calls; the plain readers and read_any use just that interface and so
 * work on both sources. TextSource moves a byte position and checks the grammar on the way, while
 * ValueSource steps iterators through the tree. Failures are returned as values, with line and
 * column when they come from text parsing. Writer goes the other way, with a stack of flags that
 * places the commas.
 */
#include "json/json.h"

#include "base/shortest.h"
#include "base/utf.h"
#include "json/value_source.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace json {

// ---- texts

double Number::as_double() const {
    // Integers beyond 2^53 are rounded to a double: 9007199254740993 becomes 9007199254740992.
    switch (kind) {
        case Kind::Unsigned: return static_cast<double>(u);
        case Kind::Negative: return static_cast<double>(i);
        default: return f;
    }
}

namespace {

// Fixed notation, shortest digits, always with a decimal point: how refusals show a float.
template <class F>
std::string shortest(F value, int max_fixed, int min_exp) {
    // JSON has no spelling for NaN and the infinities, so the writers end up with null.
    if (!std::isfinite(value)) return "null";
    // Zero has no useful exponent and is handled apart. Since -0.0 == 0 holds, the sign has to
    // come from signbit.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    const std::string sci_text = base::shortest_scientific(value);
    std::string_view sci(sci_text);
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    // The digits are collected without their point, to be placed anew: 1.2345e2 gives "12345" with
    // exp 2.
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    const int kk = exp + 1;  // position of the decimal point from the first digit
    // k counts the zeros between the last digit and the point; it is negative if the point falls
    // within or before the digits. For 1.5e3 the digits are "15", kk is 4 and k is 2, which gives
    // "1500.0".
    const int k = kk - length;
    if (k >= 0 && kk <= max_fixed) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_fixed) {
        // The point falls among the digits: 123.45 has "12345" and kk = 3, so three digits go
        // before it.
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > min_exp && kk <= 0) {
        // A small value gets -kk zeros after the point: 0.00123 has "123" and kk = -2, so two
        // zeros. With min_exp = -5, 0.00001 (kk = -4) still comes here and 0.000001 (kk = -5) does
        // not.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // Outside the limits the value keeps an exponent, and a single digit gets no point: with
        // max_fixed = 16, 1e15 is written as 1000000000000000.0 and 1e16 as 1e16.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// Fixed notation, shortest digits, always with a decimal point: how refusals show a float.
std::string fixed_with_point(double value) {
    // Caught before the call to shortest, which would show these values as null.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Decimal exponents of a double run from about -324 to 308, so limits of 400 keep the exponent
    // form from being chosen, even for 1e300.
    return shortest(value, 400, -400);
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, pass the
    // test for c < 0x20 and break up UTF-8 text.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_string(std::string_view text) { return "string " + debug_quote(text); }

std::string describe_number(const Number& number) {
    switch (number.kind) {
        case Kind::Unsigned: return "integer `" + std::to_string(number.u) + "`";
        case Kind::Negative: return "integer `" + std::to_string(number.i) + "`";
        default: return "floating point `" + fixed_with_point(number.f) + "`";
    }
}

std::string describe(const nlohmann::json& value) {
    using t = nlohmann::json::value_t;
    switch (value.type()) {
        case t::null: return "null";
        case t::boolean: return describe_bool(value.get<bool>());
        case t::number_unsigned: return describe_number({Kind::Unsigned, value.get<std::uint64_t>(), 0, 0});
        case t::number_integer: {
            auto i = value.get<std::int64_t>();
            // A non-negative number may be stored under the signed type. It is described as
            // Unsigned, so 5 reads the same however it is stored.
            if (i >= 0) return describe_number({Kind::Unsigned, static_cast<std::uint64_t>(i), 0, 0});
            return describe_number({Kind::Negative, 0, i, 0});
        }
        case t::number_float: return describe_number({Kind::Float, 0, 0, value.get<double>()});
        case t::string: return describe_string(value.get_ref<const std::string&>());
        case t::array: return "sequence";
        case t::object: return "map";
        case t::binary: return "byte array";
        default: return "unit";
    }
}

// Two names are joined by "or", three or more follow "one of": `a`, `b` and `c` give "one of `a`,
// `b`, `c`".
std::string name_list(std::span<const std::string_view> names) {
    auto tick = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (names.empty()) return "there are no fields";
    if (names.size() == 1) return tick(names[0]);
    if (names.size() == 2) return tick(names[0]) + " or " + tick(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += tick(names[i]);
    }
    return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }
std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }
std::string unknown_field(std::string_view name, std::span<const std::string_view> expected) {
    return "unknown field `" + std::string(name) + "`, expected " + name_list(expected);
}
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
    return "unknown variant `" + std::string(name) + "`, expected " + name_list(expected);
}

namespace detail {
std::string struct_expected(std::string_view name, std::size_t fields) {
    return "struct " + std::string(name) + " with " + std::to_string(fields) + " element" + (fields == 1 ? "" : "s");
}
}  // namespace detail

// Builds the error for a value of the wrong type and returns an error on every path, so callers
// read .error() without a test. A scalar is consumed first, both to show its value in the message
// and to let a text source report the position after it. If the scalar itself is malformed, that
// error is returned instead.
Status Source::refuse_type(std::string_view expected) {
    auto kind = peek();
    if (!kind) return std::unexpected(kind.error());
    std::string found;
    switch (*kind) {
        case Kind::Null: {
            if (auto t = take_null(); !t) return t;
            found = "null";
            break;
        }
        case Kind::Bool: {
            auto b = take_bool();
            if (!b) return std::unexpected(b.error());
            found = describe_bool(*b);
            break;
        }
        case Kind::String: {
            auto s = take_string();
            if (!s) return std::unexpected(s.error());
            found = describe_string(*s);
            break;
        }
        // Arrays and objects are named from the peeked kind alone and stay unread.
        case Kind::Array: found = "sequence"; break;
        case Kind::Object: found = "map"; break;
        // The three number kinds end up here.
        default: {
            auto n = take_number();
            if (!n) return std::unexpected(n.error());
            found = describe_number(*n);
        }
    }
    return std::unexpected(error(invalid_type(found, expected)));
}

// ---- value source

ValueSource::ValueSource(const nlohmann::json& value) : root_(&value) {}

const nlohmann::json* ValueSource::current() {
    // With no container open, the root is the one value, and it can be taken once. The source
    // holds pointers into the caller's tree, so the tree must outlive it and stay unchanged
    // meanwhile.
    if (stack_.empty()) return root_taken_ ? nullptr : root_;
    auto& top = stack_.back();
    if (top.it == top.container->cend()) return nullptr;
    return &*top.it;  // an object iterator dereferences to the member's value
}

// Marks the current value as read: the innermost open container moves to its next member, or the
// root is spent. The take calls, skip and the end calls all pass through here, and nothing else
// moves an iterator.
void ValueSource::consumed() {
    if (stack_.empty()) {
        root_taken_ = true;
        return;
    }
    auto& top = stack_.back();
    top.value_pending = false;
    ++top.it;
}

Result<Kind> ValueSource::peek() {
    const auto* v = current();
    if (!v) return base::fail("EOF while parsing a value");
    using t = nlohmann::json::value_t;
    switch (v->type()) {
        case t::null: return Kind::Null;
        case t::boolean: return Kind::Bool;
        case t::number_unsigned: return Kind::Unsigned;
        // Must agree with take_number, which also turns a non-negative signed value into Unsigned.
        case t::number_integer: return v->get<std::int64_t>() < 0 ? Kind::Negative : Kind::Unsigned;
        case t::number_float: return Kind::Float;
        case t::string: return Kind::String;
        case t::array: return Kind::Array;
        case t::object: return Kind::Object;
        default: return base::fail("invalid type: byte array");
    }
}

std::optional<std::size_t> ValueSource::peek_size() {
    const auto* v = current();
    // Scalars have no size to report, and neither has a source that is at its end.
    if (!v || !v->is_structured()) return std::nullopt;
    return v->size();
}

Result<bool> ValueSource::take_bool() {
    // Needs a peek that has just answered Bool: current() is dereferenced untested, and get throws
    // on another type. take_number and take_string have the same precondition.
    bool b = current()->get<bool>();
    consumed();
    return b;
}

Result<Number> ValueSource::take_number() {
    const auto* v = current();
    Number n;
    if (v->is_number_float()) {
        n.kind = Kind::Float;
        n.f = v->get<double>();
    } else if (v->is_number_unsigned()) {
        n.kind = Kind::Unsigned;
        n.u = v->get<std::uint64_t>();
    } else {
        auto i = v->get<std::int64_t>();
        // The same folding as in peek: a signed 7 comes out as Unsigned 7, and only values below
        // zero use the field i.
        if (i >= 0) {
            n.kind = Kind::Unsigned;
            n.u = static_cast<std::uint64_t>(i);
        } else {
            n.kind = Kind::Negative;
            n.i = i;
        }
    }
    consumed();
    return n;
}

Result<std::string> ValueSource::take_string() {
    std::string s = current()->get<std::string>();
    consumed();
    return s;
}

Status ValueSource::take_null() {
    // Looks at nothing, so the caller must already have seen Null.
    consumed();
    return {};
}

Status ValueSource::skip() {
    if (!current()) return base::fail("EOF while parsing a value");
    consumed();
    return {};
}

Status ValueSource::begin_array() {
    // The limit counts open containers: kMaxDepth of them may be open at once, and the next one is
    // refused.
    if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) return base::fail("recursion limit exceeded");
    const auto* v = current();
    // The parent's iterator stays on this container until the matching end call moves it on.
    stack_.push_back({v, v->cbegin()});
    return {};
}

// Only looks and does not advance. The caller must read or skip the element before asking again,
// or it gets the same one.
Result<bool> ValueSource::next_element() { return stack_.back().it != stack_.back().container->cend(); }

Status ValueSource::end_array() {
    auto& top = stack_.back();
    // Catches a reader that stopped early, with the full size in the message: an array of 3 of
    // which 2 were read gives "invalid length 3".
    if (top.it != top.container->cend()) return base::fail(invalid_length(top.container->size(), "fewer elements in array"));
    // The level is popped before consumed() runs, so that the step is made in the parent and not
    // in the finished container.
    stack_.pop_back();
    consumed();
    return {};
}

// The library's iterators walk arrays and objects alike, so both can open a level in the same way.
Status ValueSource::begin_object() { return begin_array(); }

Result<std::optional<std::string>> Source::next_key() {
    // Has three outcomes: an error, an empty optional at the end of the object, or a key. The key
    // is copied because a view from the text source is overwritten by the next key read, including
    // one inside a nested value.
    auto key = next_key_view();
    if (!key) return std::unexpected(key.error());
    if (!*key) return std::optional<std::string>{};
    return std::optional<std::string>(std::string(**key));
}

Result<std::optional<std::string_view>> ValueSource::next_key_view() {
    auto& top = stack_.back();
    // The iterator stays on this member, since its value is read next and consumed() then moves
    // on. The view points into the tree's own key.
    if (top.it == top.container->cend()) return std::optional<std::string_view>{};
    top.value_pending = true;
    return std::optional<std::string_view>(top.it.key());
}

Status ValueSource::end_object() {
    // As with arrays, the pop comes first so that the parent is the one to step past this object.
    stack_.pop_back();
    consumed();
    return {};
}

// ---- text source

TextSource::TextSource(std::string_view text) : text_(text) {}

std::string TextSource::at(std::string message, std::size_t index) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Suits errors about a byte already consumed: pos_ is past it, so the column names that byte.
std::string TextSource::fail_here(std::string_view message) const { return at(std::string(message), pos_); }
std::string TextSource::fail_peek(std::string_view message) const {
    // Suits errors about a byte only looked at: adding 1 gives the column it would have once
    // consumed. At the end of the text there is no such byte, hence the limit.
    return at(std::string(message), std::min(text_.size(), pos_ + 1));
}
std::string TextSource::error(std::string message) { return fail_here(message); }
std::string TextSource::error_at_next(std::string message) { return fail_peek(message); }

int TextSource::peek_byte() {
    // Whitespace is consumed for good but the returned byte is not, so pos_ points at it
    // afterwards. The unsigned cast keeps a byte 0xFF at 255, apart from the -1 that means the
    // end.
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
        ++pos_;
    }
    return -1;
}

Status TextSource::value_start() {
    // next_key_view leaves the colon unread, and the first peek at the member's value takes it
    // here. Clearing the flag makes further peeks at the same value harmless.
    if (!colon_pending_) return {};
    int b = peek_byte();
    if (b == ':') {
        ++pos_;
        colon_pending_ = false;
        return {};
    }
    if (b < 0) return base::fail(fail_peek("EOF while parsing an object"));
    return base::fail(fail_peek("expected `:`"));
}

namespace {

// A number with the index just after its token. It lets peek scan and throw the result away, while
// take_number moves pos_ to end.
struct Scanned {
    Number number;
    std::size_t end;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Scans a number token at pos without consuming it.
static Result<Scanned> scan_number(std::string_view text, std::size_t pos,
                                   const std::function<std::string(std::string_view, std::size_t)>& fail) {
    // p moves while pos keeps the start of the token for the conversion further down. Failures
    // pass p + 1 for an offending byte and p for the end of the text, the same columns that
    // fail_peek gives.
    std::size_t p = pos;
    bool negative = false;
    if (p < text.size() && text[p] == '-') {
        negative = true;
        ++p;
    }
    if (p >= text.size()) return base::fail(fail("EOF while parsing a value", p));
    if (!digit(text[p])) return base::fail(fail("invalid number", p + 1));
    std::size_t int_start = p;
    // A zero may only stand alone before the point or exponent: 0 and 0.5 pass, 01 is refused at
    // its second digit.
    if (text[p] == '0') {
        ++p;
        if (p < text.size() && digit(text[p])) return base::fail(fail("invalid number", p + 1));
    } else {
        while (p < text.size() && digit(text[p])) ++p;
    }
    std::size_t int_end = p;
    bool is_float = false;
    if (p < text.size() && text[p] == '.') {
        // The spelling decides the kind, not the value: 1.0 and 1e2 are floats, so the integer
        // readers refuse them.
        is_float = true;
        ++p;
        if (p >= text.size()) return base::fail(fail("EOF while parsing a value", p));
        // At least one digit must follow the point, so "1." and "1.e5" fail.
        if (!digit(text[p])) return base::fail(fail("invalid number", p + 1));
        while (p < text.size() && digit(text[p])) ++p;
    }
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        is_float = true;
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        if (p >= text.size()) return base::fail(fail("EOF while parsing a value", p));
        if (!digit(text[p])) return base::fail(fail("invalid number", p + 1));
        while (p < text.size() && digit(text[p])) ++p;
    }
    Scanned s{{}, p};
    if (!is_float) {
        std::uint64_t magnitude = 0;
        bool overflow = false;
        for (std::size_t i = int_start; i < int_end; ++i) {
            unsigned d = static_cast<unsigned>(text[i] - '0');
            // Tests for overflow before multiplying. The maximum ends in ...1615: with magnitude
            // 1844674407370955161 the digit 5 still fits, while for 6 the bound drops to
            // 1844674407370955160 and overflow is set.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + d;
        }
        // 2^63 is the magnitude of the lowest 64-bit signed integer, one more than the highest
        // positive one.
        const std::uint64_t limit = std::uint64_t{1} << 63;
        if (!overflow && !negative) {
            s.number.kind = Kind::Unsigned;
            s.number.u = magnitude;
            return s;
        }
        // Only negative numbers are left here. One below -2^63 falls through and becomes a float,
        // as does a positive number beyond 64 bits.
        if (!overflow && magnitude <= limit) {
            if (magnitude == 0) {
                s.number.kind = Kind::Unsigned;  // -0 is the integer 0
                return s;
            }
            s.number.kind = Kind::Negative;
            // 2^63 does not fit the signed type, so this one value is named directly rather than
            // cast and negated.
            s.number.i = magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
            return s;
        }
    }
    // A float token, or an integer too large for 64 bits.
    std::string token(text.substr(pos, p - pos));
    double value = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Out of range covers both too large and too small, and from_chars leaves value untouched.
    // strtod tells them apart: 1e400 becomes infinity and is refused, while 1e-400 becomes 0 and
    // is kept.
    if (ec == std::errc::result_out_of_range) {
        value = std::strtod(token.c_str(), nullptr);
        if (std::isinf(value)) return base::fail(fail("number out of range", p));
    }
    s.number.kind = Kind::Float;
    s.number.f = value;
    return s;
}

Result<Kind> TextSource::peek() {
    // Peeking leaves the value unread but may consume whitespace and the pending colon. The
    // literals are recognised by their first letter alone, so "nope" peeks as Null and fails only
    // in take_null.
    if (auto s = value_start(); !s) return std::unexpected(s.error());
    int b = peek_byte();
    switch (b) {
        case -1: return base::fail(fail_peek("EOF while parsing a value"));
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '[': return Kind::Array;
        case '{': return Kind::Object;
        default: break;
    }
    if (b == '-' || digit(static_cast<char>(b))) {
        // The kind of a number depends on its whole token, so it is scanned to the end here. A
        // malformed number thus fails at the peek, and take_number scans a good one again.
        auto scanned = scan_number(text_, pos_, [this](std::string_view m, std::size_t i) { return at(std::string(m), i); });
        if (!scanned) return std::unexpected(scanned.error());
        return scanned->number.kind;
    }
    return base::fail(fail_peek("expected value"));
}

Status TextSource::ident(std::string_view rest) {
    // Matches the rest of a literal whose first letter the caller has consumed. A wrong byte is
    // consumed before the failure so that the column names it: "trve" fails at column 3. What
    // follows the literal is left to the next read.
    for (char c : rest) {
        if (pos_ >= text_.size()) return base::fail(fail_here("EOF while parsing a value"));
        if (text_[pos_] != c) {
            ++pos_;
            return base::fail(fail_here("expected ident"));
        }
        ++pos_;
    }
    return {};
}

Result<bool> TextSource::take_bool() {
    // peek is called for its side effects: it takes the colon and the whitespace, so that pos_ is
    // at the value's first byte. Its answer is not compared, so the caller must know that a
    // boolean comes next.
    if (auto k = peek(); !k) return std::unexpected(k.error());
    bool value = text_[pos_] == 't';
    ++pos_;
    if (auto s = ident(value ? "rue" : "alse"); !s) return std::unexpected(s.error());
    return value;
}

Status TextSource::take_null() {
    if (auto k = peek(); !k) return std::unexpected(k.error());
    ++pos_;
    return ident("ull");
}

Result<Number> TextSource::take_number() {
    if (auto k = peek(); !k) return std::unexpected(k.error());
    auto scanned = scan_number(text_, pos_, [this](std::string_view m, std::size_t i) { return at(std::string(m), i); });
    if (!scanned) return std::unexpected(scanned.error());
    // The position moves only after a successful scan, to the byte after the token.
    pos_ = scanned->end;
    return scanned->number;
}

namespace {

// Length of the valid UTF-8 sequence at s, or 0.
std::size_t utf8_length(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    std::size_t n;
    std::uint32_t min;
    if (c < 0x80) return 1;
    // min is the lowest code point that needs this many bytes. The test at the end uses it to
    // refuse overlong forms: C0 80 decodes to 0, which is below 0x80.
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
    else return 0;
    if (s.size() < n) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    std::uint32_t cp = c & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Surrogates are not characters in UTF-8, so ED A0 80, which decodes to D800, is refused like
    // anything above 10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

Result<std::string> TextSource::take_string() {
    if (auto k = peek(); !k) return std::unexpected(k.error());
    ++pos_;  // the opening quote
    std::string out;
    auto hex4 = [&]() -> Result<std::uint32_t> {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= text_.size()) return base::fail(fail_here("EOF while parsing a string"));
            char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return base::fail(fail_here("invalid escape"));
        }
        return v;
    };
    for (;;) {
        if (pos_ >= text_.size()) return base::fail(fail_here("EOF while parsing a string"));
        unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return out;
        }
        // JSON allows control characters in a string only as escapes, so even a raw tab or newline
        // ends the read.
        if (c < 0x20) {
            ++pos_;
            return base::fail(fail_here("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c == '\\') {
            ++pos_;
            if (pos_ >= text_.size()) return base::fail(fail_here("EOF while parsing a string"));
            char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto cp = hex4();
                    if (!cp) return std::unexpected(cp.error());
                    std::uint32_t code = *cp;
                    // A low surrogate counts only as the second half of a pair, so one that comes
                    // first is refused.
                    if (code >= 0xDC00 && code <= 0xDFFF) return base::fail(fail_here("lone leading surrogate in hex escape"));
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                            if (pos_ >= text_.size()) return base::fail(fail_here("EOF while parsing a string"));
                            return base::fail(fail_here("unexpected end of hex escape"));
                        }
                        pos_ += 2;
                        auto low = hex4();
                        if (!low) return std::unexpected(low.error());
                        if (*low < 0xDC00 || *low > 0xDFFF) return base::fail(fail_here("lone leading surrogate in hex escape"));
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    base::append_utf8(out, code);
                    break;
                }
                default: return base::fail(fail_here("invalid escape"));
            }
            continue;
        }
        // Other text is checked and copied one whole UTF-8 sequence at a time, so the string
        // returned holds valid UTF-8 only. pos_ is inside the text here, as utf8_length reads the
        // first byte untested.
        std::size_t n = utf8_length(text_.substr(pos_));
        if (n == 0) {
            ++pos_;
            return base::fail(fail_here("invalid unicode code point"));
        }
        out.append(text_.substr(pos_, n));
        pos_ += n;
    }
}

Status TextSource::begin_array() {
    if (auto k = peek(); !k) return std::unexpected(k.error());
    ++pos_;
    // Bounds the nesting and with it the recursion of skip_value and read_any, which open each
    // level through this call or begin_object.
    if (++depth_ > kMaxDepth) return base::fail(fail_here("recursion limit exceeded"));
    levels_.push_back({true, true});
    return {};
}

Result<bool> TextSource::next_element() {
    auto& level = levels_.back();
    // In [1,2] the first call sees 1 and returns true, the second consumes the comma and returns
    // true at 2, and the third sees the bracket and returns false. The bracket stays unread for
    // end_array.
    int b = peek_byte();
    if (b == ']') return false;
    if (b < 0) return base::fail(fail_peek("EOF while parsing a list"));
    if (level.first) {
        level.first = false;
    } else if (b == ',') {
        ++pos_;
        b = peek_byte();
    } else {
        return base::fail(fail_peek("expected `,` or `]`"));
    }
    // A bracket seen at this point can only follow a comma, since the test above has dealt with
    // one that directly follows an element or the opening.
    if (b == ']') return base::fail(fail_peek("trailing comma"));
    if (b < 0) return base::fail(fail_peek("EOF while parsing a value"));
    return true;
}

Status TextSource::end_array() {
    // After next_element has returned false the bracket is next. A reader that takes a fixed
    // number of elements may call this sooner, and any element left over is then an error.
    int b = peek_byte();
    if (b == ']') {
        ++pos_;
        levels_.pop_back();
        --depth_;
        return {};
    }
    if (b == ',') {
        ++pos_;
        // The comma is consumed to see what follows it, which tells [1,] from an array with more
        // elements than were read.
        if (peek_byte() == ']') return base::fail(fail_peek("trailing comma"));
        return base::fail(fail_peek("trailing characters"));
    }
    if (b < 0) return base::fail(fail_peek("EOF while parsing a list"));
    return base::fail(fail_peek("trailing characters"));
}

Status TextSource::begin_object() {
    if (auto k = peek(); !k) return std::unexpected(k.error());
    ++pos_;
    if (++depth_ > kMaxDepth) return base::fail(fail_here("recursion limit exceeded"));
    // The new level counts as being before its first member, so no comma is asked for until one
    // key has been read.
    levels_.push_back({false, true});
    return {};
}

Result<std::optional<std::string_view>> TextSource::next_key_view() {
    auto& level = levels_.back();
    int b = peek_byte();
    // The closing brace is only seen, not consumed: the empty optional tells the caller to call
    // end_object.
    if (b == '}') return std::optional<std::string_view>{};
    if (b < 0) return base::fail(fail_peek("EOF while parsing an object"));
    if (level.first) {
        level.first = false;
    } else if (b == ',') {
        ++pos_;
        b = peek_byte();
    } else {
        return base::fail(fail_peek("expected `,` or `}`"));
    }
    if (b == '}') return base::fail(fail_peek("trailing comma"));
    if (b < 0) return base::fail(fail_peek("EOF while parsing a value"));
    if (b != '"') return base::fail(fail_peek("key must be a string"));
    // take_string starts with a peek, so the colon of the previous member must already have been
    // taken, which happens when its value is read or skipped.
    auto key = take_string();
    if (!key) return std::unexpected(key.error());
    peek_byte();
    // Set only after the key has been read, because the peek inside take_string would otherwise
    // demand the colon before the key.
    colon_pending_ = true;
    // The view returned points at this member, so it lasts until the next key is read, even one in
    // a nested object. Callers must use or copy it before they read the value.
    key_ = std::move(*key);
    return std::optional<std::string_view>(key_);
}

Status TextSource::end_object() {
    // Expects the brace directly after the last value, so a caller must have read every member
    // before this call.
    int b = peek_byte();
    if (b == '}') {
        ++pos_;
        levels_.pop_back();
        --depth_;
        return {};
    }
    if (b == ',') return base::fail(fail_peek("trailing comma"));
    if (b < 0) return base::fail(fail_peek("EOF while parsing an object"));
    return base::fail(fail_peek("trailing characters"));
}

Status TextSource::skip() { return skip_value(0); }

Status TextSource::skip_value(int depth) {
    // Skipping runs the same calls as reading and drops the results, so a skipped value must be as
    // well formed as one that is used, down to its escapes and numbers.
    auto kind = peek();
    if (!kind) return std::unexpected(kind.error());
    switch (*kind) {
        case Kind::Null: return take_null();
        case Kind::Bool: {
            auto b = take_bool();
            return b ? Status{} : std::unexpected(b.error());
        }
        case Kind::String: {
            auto s = take_string();
            return s ? Status{} : std::unexpected(s.error());
        }
        case Kind::Array: {
            if (auto s = begin_array(); !s) return s;
            for (;;) {
                auto more = next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) break;
                if (auto s = skip_value(depth + 1); !s) return s;
            }
            return end_array();
        }
        case Kind::Object: {
            if (auto s = begin_object(); !s) return s;
            for (;;) {
                auto key = next_key_view();
                if (!key) return std::unexpected(key.error());
                // The key is dropped, but the call has set the pending colon, which the peek in
                // skip_value takes.
                if (!*key) break;
                if (auto s = skip_value(depth + 1); !s) return s;
            }
            return end_object();
        }
        default: {
            auto n = take_number();
            return n ? Status{} : std::unexpected(n.error());
        }
    }
}

Status TextSource::finish() {
    // After the top value only whitespace may follow: "1 2" is refused at the 2.
    if (peek_byte() >= 0) return base::fail(fail_peek("trailing characters"));
    return {};
}

// ---- plain readers

Result<bool> read_bool(Source& source) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != Kind::Bool) return std::unexpected(source.refuse_type("a boolean").error());
    return source.take_bool();
}

Result<std::string> read_string(Source& source) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != Kind::String) return std::unexpected(source.refuse_type("a string").error());
    return source.take_string();
}

namespace {

// Separates a wrong type from a wrong value: for a u8, 1.5 is an invalid type while 300 and -1 are
// invalid values. T sets the range, and name appears in the messages.
template <class T>
Result<T> read_integer(Source& source, std::string_view name) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != Kind::Unsigned && *kind != Kind::Negative) return std::unexpected(source.refuse_type(name).error());
    auto n = source.take_number();
    if (!n) return std::unexpected(n.error());
    if (n->kind == Kind::Unsigned) {
        // The largest T fits 64 unsigned bits for signed types too, so one comparison serves them
        // all: an i32 takes 2147483647, and 2147483648 goes on to the error.
        if (n->u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n->u);
    } else if constexpr (std::is_signed_v<T>) {
        // Compiled for signed types only. For an unsigned T a negative number skips this branch
        // and reaches the error below.
        if (n->i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(n->i);
    }
    // The number has already been consumed, so a text source reports the position just after it.
    return base::fail(source.error(invalid_value(describe_number(*n), name)));
}

Result<Number> read_number(Source& source, std::string_view name) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    // Integers are welcome where a float is wanted, so 3 reads as 3.0.
    if (*kind != Kind::Unsigned && *kind != Kind::Negative && *kind != Kind::Float) {
        return std::unexpected(source.refuse_type(name).error());
    }
    return source.take_number();
}

}  // namespace

Result<std::uint8_t> read_u8(Source& source) { return read_integer<std::uint8_t>(source, "u8"); }
Result<std::uint16_t> read_u16(Source& source) { return read_integer<std::uint16_t>(source, "u16"); }
Result<std::uint32_t> read_u32(Source& source) { return read_integer<std::uint32_t>(source, "u32"); }
Result<std::uint64_t> read_u64(Source& source) { return read_integer<std::uint64_t>(source, "u64"); }
Result<std::int32_t> read_i32(Source& source) { return read_integer<std::int32_t>(source, "i32"); }
Result<std::int64_t> read_i64(Source& source) { return read_integer<std::int64_t>(source, "i64"); }

Result<double> read_f64(Source& source) {
    auto n = read_number(source, "f64");
    if (!n) return std::unexpected(n.error());
    return n->as_double();
}

Result<float> read_f32(Source& source) {
    auto n = read_number(source, "f32");
    if (!n) return std::unexpected(n.error());
    return static_cast<float>(n->as_double());
}

Result<nlohmann::json> read_any(Source& source) {
    // Copies the next value, with all that is in it, into a tree. It recurses for each element and
    // member, and the first error at any depth is handed straight up, dropping what was built so
    // far.
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    switch (*kind) {
        case Kind::Null: {
            if (auto s = source.take_null(); !s) return std::unexpected(s.error());
            return nlohmann::json(nullptr);
        }
        case Kind::Bool: {
            auto b = source.take_bool();
            if (!b) return std::unexpected(b.error());
            return nlohmann::json(*b);
        }
        case Kind::String: {
            auto s = source.take_string();
            if (!s) return std::unexpected(s.error());
            return nlohmann::json(std::move(*s));
        }
        case Kind::Array: {
            if (auto s = source.begin_array(); !s) return std::unexpected(s.error());
            nlohmann::json out = nlohmann::json::array();
            for (;;) {
                auto more = source.next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) break;
                auto v = read_any(source);
                if (!v) return v;
                out.push_back(std::move(*v));
            }
            if (auto s = source.end_array(); !s) return std::unexpected(s.error());
            return out;
        }
        case Kind::Object: {
            if (auto s = source.begin_object(); !s) return std::unexpected(s.error());
            nlohmann::json out = nlohmann::json::object();
            for (;;) {
                // Uses the owning form of the key, since reading the member's value may overwrite
                // what a view points at.
                auto key = source.next_key();
                if (!key) return std::unexpected(key.error());
                if (!*key) break;
                auto v = read_any(source);
                if (!v) return v;
                // Assignment lets the last of several equal keys win: {"a":1,"a":2} gives 2.
                out[std::move(**key)] = std::move(*v);
            }
            if (auto s = source.end_object(); !s) return std::unexpected(s.error());
            return out;
        }
        default: {
            auto n = source.take_number();
            if (!n) return std::unexpected(n.error());
            // Each kind keeps its own number type, so an unsigned value above the signed maximum
            // survives intact and 1.0 stays a float.
            if (n->kind == Kind::Unsigned) return nlohmann::json(n->u);
            if (n->kind == Kind::Negative) return nlohmann::json(n->i);
            return nlohmann::json(n->f);
        }
    }
}

Result<nlohmann::json> parse_document(std::string_view text) { return parse_text<nlohmann::json>(text, Reader<nlohmann::json>(read_any)); }

Result<std::size_t> read_enum(Source& source, std::span<const std::string_view> names) {
    auto kind = source.peek();
    if (!kind) return std::unexpected(kind.error());
    // Gives the position of the name in names, which is what the function returns. An unknown name
    // yields an error that lists the accepted ones.
    auto match = [&](std::string_view name) -> Result<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return i;
        }
        return base::fail(source.error(unknown_variant(name, names)));
    };
    // Two forms are accepted: the bare string "a", and an object with the one member {"a":null}.
    if (*kind == Kind::String) {
        auto s = source.take_string();
        if (!s) return std::unexpected(s.error());
        return match(*s);
    }
    if (*kind != Kind::Object) {
        // The text reader, like a hand-written parser, knows no other form of an enumeration.
        if (source.positioned()) return base::fail(source.error_at_next("expected value"));
        return std::unexpected(source.refuse_type("string or map").error());
    }
    // A source that can tell its size refuses an empty or larger map before entering it. Others go
    // on, and are checked member by member below.
    if (auto size = source.peek_size(); size && *size != 1) {
        return base::fail(source.error(invalid_value("map", "map with a single key")));
    }
    if (auto s = source.begin_object(); !s) return std::unexpected(s.error());
    auto key = source.next_key_view();
    if (!key) return std::unexpected(key.error());
    if (!*key) return base::fail(source.error_at_next("expected value"));
    // The view is used up here, before the value or another key is read.
    auto index = match(**key);
    if (!index) return index;
    auto value_kind = source.peek();
    if (!value_kind) return std::unexpected(value_kind.error());
    // The member must hold null, as these variants carry no data; any other value is refused as
    // not being a unit.
    if (*value_kind != Kind::Null) return std::unexpected(source.refuse_type("unit").error());
    if (auto s = source.take_null(); !s) return std::unexpected(s.error());
    if (source.positioned()) {
        // Only the closing brace may follow the one member.
        auto more = source.next_key_view();
        if (!more) return std::unexpected(more.error());
        if (*more) return base::fail(source.error("expected value"));
    }
    if (auto s = source.end_object(); !s) return std::unexpected(s.error());
    return index;
}

// ---- writing

std::string format_f64(double value) { return shortest(value, 16, -5); }
// The digits are the shortest for a float, so 0.1f is written as 0.1 and not with the digits of
// its double. Fixed notation runs from 0.000001 to below 1e13; beyond that, 1e-7 and 1e13 keep an
// exponent.
std::string format_f32(float value) { return shortest(value, 13, -6); }

std::string quote(std::string_view text) {
    std::string out = "\"";
    // Bytes from 0x80 up pass through as they are, so the output is UTF-8 only if the text is.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void Writer::separate() {
    // Called before each key and value to place the commas, with one flag per open container in
    // first_. In {"a":1,"b":2} key a finds the flag set and clears it, the value 1 follows a key
    // and returns here, and key b finds it cleared and writes the comma. At the top level the
    // stack is empty and nothing is written.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

Writer& Writer::begin_object() {
    // Runs before the push, because any comma in front of the brace belongs to the enclosing
    // container.
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}
Writer& Writer::end_object() {
    out_ += '}';
    // Each end call must match an earlier begin of the same sort: the stack does not record which
    // bracket was opened, and popping an empty one is undefined.
    first_.pop_back();
    return *this;
}
Writer& Writer::begin_array() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}
Writer& Writer::end_array() {
    out_ += ']';
    first_.pop_back();
    return *this;
}
Writer& Writer::key(std::string_view name) {
    separate();
    out_ += quote(name);
    out_ += ':';
    // Makes the next call to separate write no comma, so exactly one value must follow each key.
    after_key_ = true;
    return *this;
}
Writer& Writer::null() {
    separate();
    out_ += "null";
    return *this;
}
Writer& Writer::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}
Writer& Writer::string(std::string_view value) {
    separate();
    out_ += quote(value);
    return *this;
}
Writer& Writer::u64(std::uint64_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}
Writer& Writer::i64(std::int64_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}
Writer& Writer::f64(double value) {
    separate();
    // Finite values come out with a point or an exponent, so 1.0 is read back as a float and not
    // as the integer 1.
    out_ += format_f64(value);
    return *this;
}
Writer& Writer::f32(float value) {
    separate();
    out_ += format_f32(value);
    return *this;
}

Writer& Writer::value(const nlohmann::json& v) {
    using t = nlohmann::json::value_t;
    switch (v.type()) {
        case t::null:
        // Values without a JSON form, discarded ones here and binary ones in the default case, are
        // written as null, so the output stays well formed.
        case t::discarded: return null();
        case t::boolean: return boolean(v.get<bool>());
        case t::number_unsigned: return u64(v.get<std::uint64_t>());
        case t::number_integer: return i64(v.get<std::int64_t>());
        case t::number_float: return f64(v.get<double>());
        case t::string: return string(v.get_ref<const std::string&>());
        case t::array:
            begin_array();
            for (const auto& e : v) value(e);
            return end_array();
        case t::object:
            begin_object();
            // Members come out in the tree's own order, which for this library's default object
            // type is sorted by key and not the order of insertion.
            for (const auto& [k, e] : v.items()) {
                key(k);
                value(e);
            }
            return end_object();
        default: return null();
    }
}

// The temporary Writer lives to the end of the whole expression, so the reference that value
// returns is still good when take is called.
std::string dump(const nlohmann::json& value) { return Writer().value(value).take(); }

}  // namespace json
