/*
 * Holds shortest_scientific and shortest_text to the exact text that std::to_chars gives. One
 * generator supplies chosen edge values and another random bit patterns; both feed a shared
 * comparison that formats each value both ways and reports differences. A last table spells out
 * expected strings by hand, so the choice between fixed and scientific form is also checked
 * without std::to_chars.
 */
#include "base/shortest.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

template <class F>
std::string reference(F value, bool scientific) {
    char buffer[64];
    auto [end, ec] = scientific ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                                : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// Values where digit counts, carries, power-of-two gaps and the ends of the range meet.
template <class F>
std::vector<F> notable() {
    using L = std::numeric_limits<F>;
    std::vector<F> out = {F(0),      -F(0),      F(1),          F(0.1),        F(0.3),        F(1.5),
                          F(2) / 3,  F(100),     F(1e7),        F(1.25e-5),    F(123456789),  F(9.5),
                          F(0.001),  F(1e-4),    F(1e16),       F(1e21),       F(1e-30),
                          L::max(),  L::min(),   L::denorm_min(), L::lowest(), L::epsilon(),  L::infinity(),
                          -L::infinity(), L::quiet_NaN(), -L::quiet_NaN()};
    // The first exponent is that of the smallest subnormal, for double -1021 - 53 = -1074. Above
    // the subnormal end the gap below a power of two is half the gap above it, hence both
    // neighbours.
    for (int e = L::min_exponent - L::digits; e <= L::max_exponent - 1; ++e) {
        const F p = std::ldexp(F(1), e);
        out.insert(out.end(), {p, std::nextafter(p, F(0)), std::nextafter(p, L::infinity()), -p});
    }
    for (F p = 1; p < F(1e30); p *= 10) out.insert(out.end(), {p, std::nextafter(p, F(0)), std::nextafter(p, L::infinity())});
    return out;
}

template <class F, class Bits>
std::vector<F> random_values(std::size_t n) {
    // The fixed seed repeats the same sample on each run. Random bits, unlike a random range,
    // spread the values over the whole span of exponents.
    std::mt19937_64 rng(79);
    std::vector<F> out;
    while (out.size() < n) {
        const F v = std::bit_cast<F>(static_cast<Bits>(rng()));
        // Infinities and NaNs are dropped without counting towards n; notable() supplies them.
        if (std::isfinite(v)) out.push_back(v);
    }
    return out;
}

template <class F>
void expect_like_to_chars(const std::vector<F>& values, bool also_plain) {
    std::size_t wrong = 0;
    for (F v : values) {
        const std::string sci = base::shortest_scientific(v);
        // ++wrong runs only after a mismatch, so the total stays exact while at most ten are
        // printed.
        if (sci != reference(v, true) && ++wrong <= 10)
            ADD_FAILURE() << "scientific " << reference(v, true) << " came out as " << sci;
        // shortest_text takes a double: 0.1f would be widened and give 0.10000000149011612.
        if constexpr (std::is_same_v<F, double>) {
            if (also_plain && base::shortest_text(v) != reference(v, false) && ++wrong <= 10)
                ADD_FAILURE() << "plain " << reference(v, false) << " came out as " << base::shortest_text(v);
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << values.size();
}

TEST(Shortest, DoublesMatchToCharsAtTheEdgesAndAtRandom) {
    expect_like_to_chars(notable<double>(), true);
    expect_like_to_chars(random_values<double, std::uint64_t>(50'000), true);
}

TEST(Shortest, FloatsMatchToCharsAtTheEdgesAndAtRandom) {
    expect_like_to_chars(notable<float>(), false);
    expect_like_to_chars(random_values<float, std::uint32_t>(50'000), false);
}

TEST(Shortest, PlainTextChoosesTheShorterForm) {
    struct Case { double value; const char* text; };
    // 100000 takes six characters and 1e+05 five, so scientific wins; 0.001 and 1e-03 tie at five,
    // so fixed stays.
    for (const Case& c : {Case{1700, "1700"}, Case{1e22, "1e+22"}, Case{0.001, "0.001"}, Case{0.0001, "1e-04"}, Case{1.5e-7, "1.5e-07"},
                          Case{123456, "123456"}, Case{-0.25, "-0.25"}, Case{1e5, "1e+05"}, Case{123000, "123000"}, Case{1e6, "1e+06"}})
        EXPECT_EQ(base::shortest_text(c.value), c.text) << c.value;
}

}  // namespace
