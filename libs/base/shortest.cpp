#include "base/shortest.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace base {
namespace {

// A positive decimal: digits d1 d2 ... dn (d1 != 0) standing for d1.d2...dn x 10^exponent.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

template <class F>
F read_back(const Decimal& d) {
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    text += "e" + std::to_string(d.exponent);
    F value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// value correctly rounded to `precision` significant digits.
Decimal rounded(double value, int precision) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    const std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto e = text.find('e');
    Decimal d;
    for (char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return d;
}

// The next decimal of the same number of digits, up or down.
Decimal neighbour(Decimal d, bool up) {
    std::string& s = d.digits;
    if (up) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] == '9') s[--i] = '0';
        if (i == 0) {
            s.insert(s.begin(), '1');
            s.pop_back();
            ++d.exponent;
        } else {
            ++s[i - 1];
        }
    } else {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] == '0') s[--i] = '9';
        if (i > 0) --s[i - 1];
        if (s.front() == '0') {  // 1000 -> 0999: one digit less in front, one more behind
            s.erase(s.begin());
            s += '9';
            --d.exponent;
        }
    }
    return d;
}

// Of the decimals with `precision` digits that read back as value, the nearest to it, if any.
// Only the nearest one on either side can be nearest, and the correctly rounded one is one of
// them; when it reads back on one side of value, the other side's nearest is its neighbour.
template <class F>
bool nearest_reading_back(F value, int precision, Decimal& out) {
    const Decimal d = rounded(static_cast<double>(value), precision);
    const F back = read_back<F>(d);
    if (back == value) {
        out = d;
        return true;
    }
    const Decimal other = neighbour(d, back < value);
    if (read_back<F>(other) == value) {
        out = other;
        return true;
    }
    return false;
}

#if defined(__MINGW32__)
// The C runtime's own shortest digits (David Gay's dtoa, mode 0), which its printf uses: one call
// instead of the search below. Digits without trailing zeros, the point after decpt of them.
extern "C" char* __dtoa(double value, int mode, int ndigits, int* decpt, int* sign, char** end);
extern "C" void __freedtoa(char* digits);

Decimal shortest(double magnitude) {
    int decpt = 0, sign = 0;
    char* end = nullptr;
    char* digits = __dtoa(magnitude, 0, 0, &decpt, &sign, &end);
    Decimal d{std::string(digits, end), decpt - 1};
    __freedtoa(digits);
    return d;
}
#endif

template <class F>
Decimal shortest(F magnitude) {
    // Whether some p-digit decimal reads back grows with p; the most a type needs always does.
    int low = 1, high = std::is_same_v<F, float> ? 9 : 17;
    Decimal best;
    if (!nearest_reading_back(magnitude, high, best)) best = rounded(static_cast<double>(magnitude), high);
    while (low < high) {
        const int mid = (low + high) / 2;
        Decimal found;
        if (nearest_reading_back(magnitude, mid, found)) {
            best = found;
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    while (best.digits.size() > 1 && best.digits.back() == '0') best.digits.pop_back();
    return best;
}

std::string exponent_text(int exponent) {
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return (exponent < 0 ? "e-" : "e+") + digits;
}

std::string scientific(const Decimal& d) {
    std::string out = d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + exponent_text(d.exponent);
}

std::string fixed(const Decimal& d) {
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent < 0) return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    if (d.exponent >= n - 1) return d.digits + std::string(static_cast<std::size_t>(d.exponent - (n - 1)), '0');
    return d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1)) + "." +
           d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
}

// inf, nan and zero as std::to_chars writes them; empty for every other value.
template <class F>
std::string special(F value, bool scientific_form) {
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) return sign + "nan";
    if (std::isinf(value)) return sign + "inf";
    if (value == 0) return sign + (scientific_form ? "0e+00" : "0");
    return {};
}

template <class F>
std::string scientific_text(F value) {
    if (auto s = special(value, true); !s.empty()) return s;
    return (value < 0 ? "-" : "") + scientific(shortest(std::fabs(value)));
}

}  // namespace

std::string shortest_scientific(double value) { return scientific_text(value); }
std::string shortest_scientific(float value) { return scientific_text(value); }

std::string shortest_text(double value) {
    if (auto s = special(value, false); !s.empty()) return s;
    const Decimal d = shortest(std::fabs(value));
    std::string f = fixed(d), e = scientific(d);
    if (d.exponent >= static_cast<int>(d.digits.size()) - 1) {
        // A whole number in fixed form is written exactly, as printf's %.0f writes it.
        char buffer[320];
        const int n = std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
        if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) f.assign(buffer, static_cast<std::size_t>(n));
    }
    return (value < 0 ? "-" : "") + (e.size() < f.size() ? e : f);
}

}  // namespace base
