#pragma once
// TFormCompare, "Compare Images": two pictures and the map of their differences, each on its own
// tab, with their similarity in the caption of the difference tab.
#include <QDialog>
#include <QImage>

#include <functional>

class QPushButton;
class QTabWidget;

namespace kestrova {

class PreviewView;

class TFormCompare : public QDialog {
    Q_OBJECT
public:
    explicit TFormCompare(QWidget* parent = nullptr);

    // Empties the views and forgets both pictures (each showing starts here).
    void reset();
    // The first picture from the editor: the flattened active variant and its file name.
    void setFirstFromEditor(const QImage& flattened, const QString& fileName);
    // Loads picture 1 or 2 from a file (a .kstv project gives its first variant); compares when
    // both are loaded. Returns whether the file could be read.
    bool loadImage(int which, const QString& path);
    bool imageLoaded(int which) const { return which == 1 ? m_loaded1 : m_loaded2; }
    // Similarity of the last comparison (0..1), -1 before any.
    double similarity() const { return m_similarity; }
    QTabWidget* pageControl() const { return m_pageControl; }
    PreviewView* view(int which) const;
    // The file dialog used by the load buttons; replaceable in tests.
    using PickFile = std::function<QString(QWidget* parent)>;
    void setPickFile(PickFile pick) { m_pickFile = std::move(pick); }

    // A picture file read for comparison: every readable format, and the first variant of a
    // .kstv project flattened. A null image when the file cannot be read.
    static QImage readComparable(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void translate();
    void loadClicked(int which);
    void compare();

    QTabWidget* m_pageControl = nullptr;
    PreviewView* m_view1 = nullptr;
    PreviewView* m_view2 = nullptr;
    PreviewView* m_view3 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QPushButton* m_button3 = nullptr;
    PickFile m_pickFile;
    bool m_loaded1 = false;
    bool m_loaded2 = false;
    double m_coverage = 1.0;
    double m_similarity = -1;
};

} // namespace kestrova
