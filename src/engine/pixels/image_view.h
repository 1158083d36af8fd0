#pragma once
// Non-owning views of pixel rows: data, size, stride and format travel together, never a bare
// pointer with an implied length.
#include "engine/pixels/pixel_format.h"

#include <cstddef>
#include <cstdint>

namespace kestrova {

template <typename Byte> struct BasicImageView {
    Byte* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from one row to the next
    PixelFormat format = PixelFormat::None;

    bool isNull() const { return data == nullptr || width <= 0 || height <= 0; }
    Byte* row(int y) const { return data + y * stride; }
    // A writable view reads as a read-only one.
    operator BasicImageView<const Byte>() const { return {data, width, height, stride, format}; }
};

using ImageView = BasicImageView<std::uint8_t>;
using ConstImageView = BasicImageView<const std::uint8_t>;

// An 8-bit plane: alpha, masks and selections (0 = transparent/unselected, 255 = opaque/selected).
template <typename Byte> struct BasicPlaneView {
    Byte* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    bool isNull() const { return data == nullptr || width <= 0 || height <= 0; }
    Byte* row(int y) const { return data + y * stride; }
    operator BasicPlaneView<const Byte>() const { return {data, width, height, stride}; }
};

using PlaneView = BasicPlaneView<std::uint8_t>;
using ConstPlaneView = BasicPlaneView<const std::uint8_t>;

} // namespace kestrova
