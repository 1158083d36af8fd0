#pragma once
// Rounding shared by every size and unit calculation of the program.
#include <cmath>

namespace kestrova {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2): the rounding
// the program uses for sizes, unit conversions and thumbnails. Relies on the default
// round-to-nearest floating-point mode, which nothing in the program changes.
inline long long roundHalfToEven(double value) {
    return std::llrint(value);
}

} // namespace kestrova
