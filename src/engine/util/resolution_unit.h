#pragma once
// The unit a picture's file states its resolution in. Resolutions travel through the program in
// dots per inch (0 = the file does not say); the unit only decides how a writer states them, so a
// picture measured in pixels per centimetre is written back in pixels per centimetre.
#include <cmath>
#include <cstdint>

namespace kestrova {

enum class ResolutionUnit : std::uint8_t {
    Inch = 0,
    Centimetre = 1,
};

// A resolution in dots per inch expressed in `unit` (dots per centimetre for Centimetre).
inline double resolutionInUnit(double dpi, ResolutionUnit unit) {
    return unit == ResolutionUnit::Centimetre ? dpi / 2.54 : dpi;
}

// The unit a PNG-style pixels-per-metre value was most likely chosen in: a whole number of pixels
// per centimetre that is not also a whole number of dots per inch (11800 = 118 per cm, 299.72 dpi)
// was set in centimetres; anything else (2835 = 72.009 dpi, 11811 = 299.9994 dpi) in inches,
// which writers in inches then give back as the same whole number.
inline ResolutionUnit unitOfPixelsPerMetre(std::uint32_t perMetre) {
    const double dpi = perMetre * 0.0254;
    const bool wholeInch = std::abs(dpi - std::round(dpi)) < 0.01;
    return perMetre % 100 == 0 && !wholeInch ? ResolutionUnit::Centimetre : ResolutionUnit::Inch;
}

} // namespace kestrova
