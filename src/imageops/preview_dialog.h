#pragma once
// The preview dialog of the Colors and Filters commands: one tab per page (an operation of the
// engine's table), its controls built from the operation's parameter table, and a large live
// preview of the picture with every changed page applied in page order. The preview is made
// from a copy scaled to fit 1000 pixels, on a worker: moving a slider never waits for the render
// before (a stale render stops early and is dropped). Reset puts back what the page held when the
// dialog opened, Hard Reset the operation's defaults. Parameters and the dialog's place are
// remembered per operation for the rest of the session.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "imageops/preview_pages.h"

#include <QDialog>
#include <QImage>
#include <QMap>

#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QTabWidget;

namespace kestrova {

class EditorWindow;
struct OperationInfo;

// What the dialog confirmed: the operations to run, in order, with their parameters' texts.
struct PreviewStep {
    QString operation;
    QString params;
};
using PreviewSteps = std::vector<PreviewStep>;

// Runs `steps` on `source` one after the other (null when cancelled or an operation is unknown).
Bitmap applyPreviewSteps(const Bitmap& source, const PreviewSteps& steps, const OperationHooks& hooks = {});

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewSide = 1000;

    // `category` (1..8) narrows the "All Filters" page to one category of the effect catalogue.
    PreviewDialog(EditorWindow& window, const Bitmap& source, const PreviewPages& pages, QWidget* parent,
                  int category = 0);
    ~PreviewDialog() override;

    // The pages to apply, in page order: the only page of a one-page dialog, else the pages whose
    // parameters differ from the operation's defaults.
    PreviewSteps steps() const;
    // The same steps for the full-size picture: an operation with a "scale" parameter (the
    // preview scale rule: size-like values × scale) gets full size ÷ preview size there.
    PreviewSteps fullSizeSteps() const;
    // The steps the preview runs on its reduced copy: sizes on the picture scaled down with it.
    PreviewSteps previewSteps() const;
    // The applied pages' captions joined by ", " (English).
    QString appliedCaption() const;

    // The preview picture shown now, and whether a render is still running (for tests).
    QImage previewImage() const { return m_shown; }
    bool previewPending() const { return m_pending > 0; }
    // The scale of the preview picture against the source (≤ 1).
    double previewScale() const { return m_scale; }

signals:
    void previewUpdated();

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Page;
    void buildPage(Page& page);
    void buildEffectsPage(Page& page);
    void setValue(Page& page, const QString& key, const QString& value);
    void loadPage(Page& page, const QString& text);
    QString pageText(const Page& page) const;
    bool applies(const Page& page) const;
    void reset(bool hard);
    void schedulePreview();
    void showPreview();

    EditorWindow& m_window;
    Bitmap m_small; // the source scaled for the preview
    double m_scale = 1;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_picture = nullptr;
    QImage m_shown;
    std::vector<std::unique_ptr<Page>> m_pages;
    std::shared_ptr<std::atomic<int>> m_generation;
    int m_pending = 0;
    bool m_loading = false;
    int m_category = 0;
    QSize m_sourceSize;
};

} // namespace kestrova
