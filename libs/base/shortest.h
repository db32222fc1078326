#pragma once
// Shortest round-trip decimal text of a double or a float, as std::to_chars writes it. Made from
// the C library's correctly rounded printf and the float reader instead: std::to_chars for
// floating point brings its own tables into a Windows program, about 170 kB of it.

#include <string>

namespace base {

// std::to_chars(value, std::chars_format::scientific): "1.5e+00", "-2e-07", "inf", "nan".
std::string shortest_scientific(double value);
std::string shortest_scientific(float value);

// std::to_chars(value): fixed or scientific, whichever is shorter, fixed on a tie.
std::string shortest_text(double value);

}  // namespace base
