// The text of a double that reads back as the same double, character for character what the C++
// library's std::to_chars writes, without the library's floating-point to_chars: statically
// linked (the Windows executable) it weighs about 170 KB, for a few numbers of a JSON answer.
//
//   append_shortest(out, 0.1)      "0.1"      the fewest significant digits that read back the same,
//   append_shortest(out, 1e21)     "1e+21"    in fixed or scientific form, whichever is shorter
//   append_shortest(out, 0.001)    "0.001"    (fixed on a tie); of equally short digits, those
//   append_shortest(out, 5e-324)   "5e-324"   nearest the double
//   append_integral(out, 1e20)     "100000000000000000000"   an integral double's exact digits
//
// The digits come from the double's exact decimal value, rounded to 1, 2, ... 17 significant
// digits; each candidate is read back with std::from_chars (correctly rounded, and linked anyway
// for reading JSON) until one gives the same double.
#pragma once

#include <string>

namespace virel {

// `value` must be finite; a negative value gets a '-' (also -0).
void append_shortest(std::string& out, double value);

// `value` must be finite and integral: all its digits, as printf's "%.0f" writes them.
void append_integral(std::string& out, double value);

}  // namespace virel
