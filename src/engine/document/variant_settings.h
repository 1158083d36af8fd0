#pragma once
// The per-variant values that travel in a project record's description besides the layers: the
// variant's name, its file, resolution and the view's layer snapping and aspect-ratio mode.
#include "engine/util/resolution_unit.h"

#include <QString>

#include <cstdint>

namespace kestrova {

// How resizing a layer keeps its aspect ratio (the order is the stored ordinal).
enum class AspectRatioMode : std::uint8_t {
    Disabled = 0,
    WithAltKey = 1,
    Always = 2,
    AlwaysOnCornerGrips = 3,
    LayerDefaultOnCornerGrips = 4,
};
inline constexpr int kAspectRatioModeCount = 5;

struct VariantSettings {
    QString versionName; // `VersionName`: the name in the variant list
    QString fileName;    // `TheFileName`: the file loaded from or last saved to
    double dpiX = 96;    // dots per inch; 0 = unknown (the file did not say), kept as 0
    double dpiY = 96;
    ResolutionUnit resolutionUnit = ResolutionUnit::Inch; // how files state the resolution
    AspectRatioMode aspectRatioMode = AspectRatioMode::Always;
    bool snapToGrid = false; // layers snap to the grid
    int snapDistance = 10;   // grid cell size in pixels
    bool operator==(const VariantSettings&) const = default;
};

// Opaque metadata blocks of the source file, kept for writing back. The codec layer fills and
// reads them; the document only carries them.
struct DocumentMetadata {
    QByteArray exif;
    QByteArray iptc;
    QByteArray xmp;
    QByteArray iccProfile;
    bool operator==(const DocumentMetadata&) const = default;
};

} // namespace kestrova
