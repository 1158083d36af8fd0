/*
 * Keeps format parameters per VariantView in a hidden child QObject, so Qt's parent-child
 * ownership deletes them together with the view. Both functions find that holder by scanning the
 * view's children. Reading without a holder yields default parameters carrying the document's dpi.
 * Writing creates the holder on first use and reuses it afterwards.
 */
#include "project/export/variant_format_params.h"

#include "engine/document/document.h"
#include "widgets/variant_view.h"

namespace kestrova {

namespace {

// Carried by the view as a child object, so that the parameters go when the view goes.
class VariantFormatParamsHolder : public QObject {
public:
    explicit VariantFormatParamsHolder(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("VariantFormatParams"));
    }
    FormatParams params;
};

VariantFormatParamsHolder* holderOf(const VariantView& view) {
    for (QObject* child : view.children())
        if (auto* holder = dynamic_cast<VariantFormatParamsHolder*>(child))
            return holder;
    return nullptr;
}

} // namespace

FormatParams variantFormatParams(const VariantView& view) {
    if (const VariantFormatParamsHolder* holder = holderOf(view))
        return holder->params;
    FormatParams params;
    params.dpiX = view.document().settings().dpiX;
    params.dpiY = view.document().settings().dpiY;
    return params;
}

void setVariantFormatParams(VariantView& view, const FormatParams& params) {
    VariantFormatParamsHolder* holder = holderOf(view);
    // The holder is created only here and only when none exists, so these functions keep at most
    // one holder per view.
    if (!holder)
        holder = new VariantFormatParamsHolder(&view);
    holder->params = params;
}

} // namespace kestrova
