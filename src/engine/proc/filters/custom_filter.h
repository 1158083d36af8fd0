#pragma once
// A user-given 3 × 3 or 5 × 5 convolution: each output sample is Σ k(i,j) · source(x+i, y+j) /
// divisor + bias (the kernel laid over the picture as written, row by row, not mirrored; edges
// repeat). The alpha plane is kept as it was; formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <QString>

#include <array>
#include <vector>

namespace kestrova {

struct CustomFilterParams {
    // 9 or 25 integers separated by commas or spaces, row by row.
    QString kernel = QStringLiteral("0,0,0,0,1,0,0,0,0");
    int divisor = 0; // 0: the sum of the weights (1 when that is 0)
    int bias = 0;    // added after dividing, in 8-bit levels (×257 for 16-bit pictures)
};
extern const std::array<ParamField<CustomFilterParams>, 3> kCustomFilterFields;

// The kernel's weights, or empty when the text does not hold 9 or 25 integers.
std::vector<int> parseFilterKernel(const QString& text);

// A text that is not a kernel leaves the picture unchanged (a shared copy).
Bitmap customFilter(const Bitmap& source, const CustomFilterParams& p, const OperationHooks& hooks = {});
void registerCustomFilterOperation();

} // namespace kestrova
