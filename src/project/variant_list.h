#pragma once
// The variant list of the left panel (lbVersions): one row per variant of the active project with
// a thumbnail and the name (the default variant first, in bold), and the variant commands:
// duplicate, set as default, remove, rename by dialog and in place.
#include <QImage>
#include <QObject>
#include <QVector>

class QLineEdit;
class QListWidget;
class QMenu;

namespace kestrova {

class EditorWindow;
class VariantView;

class VariantList : public QObject {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 56;

    explicit VariantList(EditorWindow& window);

    void lbVersionsUpdate();
    // Shows the variant of the selected row; fromClick starts renaming in place when the row was
    // already selected.
    void lbVersionsClick(bool fromClick);
    void UpdateLabelNoVariants();

    void btAddVersionClick();
    void btnSetAsMainVersionClick();
    void btnRemoveVersionClick();
    void miRenameVersionClick();
    // Renames the selected variant; false (with the warning shown) when the name is taken.
    bool renameSelected(const QString& newName);

    const QVector<QImage>& VersionImages() const { return m_versionImages; }
    QLineEdit* editor() const { return m_edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<VariantView*> views() const;
    QStringList names() const;
    void showVariant(VariantView* view);
    QImage makeThumbnail(VariantView& view, int side) const;

    EditorWindow& m_window;
    QListWidget* m_list;
    QLineEdit* m_edit;  // Edit1
    QMenu* m_popup;     // PopupMenu1
    QVector<QImage> m_versionImages;
    int m_previousIndex = -1; // PreviouslbVersionsItemIndex
    int m_leftPosForEdit = 0; // LeftPosForEdit
    friend class VariantListDelegate;
};

void installVariantList(EditorWindow& window);

} // namespace kestrova
