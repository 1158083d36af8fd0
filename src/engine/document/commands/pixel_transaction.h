#pragma once
// A pixel edit of one image layer that either commits as one undo step or is rolled back.
// Opening it costs no copy: it keeps a shared reference to the layer's Bitmap, which the first
// write detaches. On commit only the changed rectangle is kept (compressed) and the reference is
// dropped, so a small edit of a large layer leaves a small step.
//
//   PixelTransaction t(doc, layerId, tr("Brush"));
//   paint(t.bitmap());
//   t.commit(strokeBounds);
#include "engine/document/layer.h"
#include "engine/pixels/bitmap.h"

#include <QRect>
#include <QString>

namespace kestrova {

class Document;

class PixelTransaction {
public:
    PixelTransaction(Document& document, LayerId layer, QString caption);
    ~PixelTransaction(); // rolls back when not committed
    PixelTransaction(const PixelTransaction&) = delete;
    PixelTransaction& operator=(const PixelTransaction&) = delete;

    // False when the layer does not exist or holds no pixels.
    bool isValid() const { return m_valid; }
    // The layer's pixels, to edit.
    Bitmap& bitmap();

    // Records the step when anything changed (searching only `hint` when given: the caller
    // promises nothing changed outside it) and marks the document modified. Returns whether a
    // step was recorded.
    bool commit(const QRect& hint = {});
    // Puts the pixels back as they were.
    void rollback();

private:
    Document& m_document;
    LayerId m_layer;
    QString m_caption;
    Bitmap m_before;
    bool m_valid = false;
    bool m_done = false;
};

} // namespace kestrova
