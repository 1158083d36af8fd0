/*
 * Lists the labels and choice words of the format parameter table, each wrapped in KTR, so the
 * translation check can find them in one place; the list is built on the first call and the same
 * reference is returned afterwards.
 */
#include "project/export/format_param_texts.h"

#include "services/translation/translator.h"

namespace kestrova {

const QStringList& formatParamTranslatableTexts() {
    static const QStringList texts = {
        KTR("Bits per pixel"), KTR("RLE compression"), KTR("Colours"), KTR("Dither"), KTR("Interlaced"),
        KTR("Quality (100 = lossless)"), KTR("Optimise Huffman tables"), KTR("Progressive"), KTR("Quality"),
        KTR("Chroma subsampling"), KTR("Rate (1 = lossless)"), KTR("Margin (mm)"), KTR("Orientation"),
        KTR("Page size"), KTR("Compression level"), KTR("Bits per sample"), KTR("Compression"),
        KTR("JPEG quality"), KTR("Horizontal predictor"), KTR("Lossless"), KTR("Auto"), KTR("Portrait"),
        KTR("Landscape"), KTR("Letter"), KTR("Legal"), KTR("Image"), KTR("None"), KTR("LZW"), KTR("Deflate"),
        KTR("PackBits"), KTR("JPEG"), KTR("CCITT G4"),
    };
    return texts;
}

} // namespace kestrova
