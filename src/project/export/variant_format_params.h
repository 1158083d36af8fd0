#pragma once
// The format parameters a variant keeps: every export copies the dialog's parameters, at the
// variant's resolution, into the variant it writes, and the next export dialog starts from the
// active variant's parameters (unless "formatparams.dt" holds newer ones). They live as long as
// the variant's view.
#include "engine/io/format_params.h"

namespace kestrova {

class VariantView;

// The variant's parameters; the table's defaults at its resolution when it was never exported.
FormatParams variantFormatParams(const VariantView& view);
void setVariantFormatParams(VariantView& view, const FormatParams& params);

} // namespace kestrova
