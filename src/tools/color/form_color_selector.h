#pragma once
// TfrmColorSelector: the colour prompt of every colour button. A hue/saturation-value box with
// R, G, B, H, S, V and hex fields kept in step, a swatch, a screen colour picker and palette
// categories (one ".pal" file each in the colours folder) with a grid of their colours.
// Created per use through prompt(); only the last used category outlives it (for the process).
#include "tools/color/pal_file.h"
#include "tools/color/palette_categories.h"

#include <QDialog>
#include <QPoint>

#include <map>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kestrova {

class ColorPalette;
class HSVBox;

class TfrmColorSelector : public QDialog {
    Q_OBJECT
public:
    explicit TfrmColorSelector(QWidget* parent = nullptr);

    // Opens the dialog on `colour`; with a position (not the null point) its right edge is put
    // at pos.x() and its top at pos.y(). Returns true and sets `colour` only after OK.
    static bool prompt(QWidget* parent, QColor& colour, QPoint pos = {});

    // Sets the box and every field from a colour.
    void setColor(const QColor& colour);
    QColor color() const;
    // 1 after OK, 0 otherwise (cleared whenever the dialog is shown).
    int tag() const { return m_tag; }
    // The category last selected when a selector closed in this process.
    static QString lastCategory();
    // The folder of the category files; colorsFolder() unless a test points it elsewhere.
    static void setCategoriesFolder(const QString& folder);
    static QString categoriesFolder();

    // Reloads the category list from the folder and the selected category's palette.
    void UpdateColors();

    // Screen colour pick: armed by btnColorPick; the next click anywhere reads that pixel.
    bool pickerActive() const { return m_pickerActive; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void translateCaptions();
    void HSVBox1Change();
    void rgbEditChange();
    void hueEditChange();
    void saturationValueEditChange();
    void hexEditChange();
    void cmbCategoriesChange();
    void btnAddCategoryClick();
    void btnRenameCategoryClick();
    void btnRemoveCategoryClick();
    void btnColorAddToCategoryClick();
    void btnColorPickClick();
    void endColorPick(const QPoint* globalPos);
    void miRemoveColorClick();
    void sortingClick(PaletteSort sort);
    void paletteMenu(const QPoint& pos);
    bool askName(const QString& title, QString& name);
    QStringList allCategoryNames() const;
    QString currentCategory() const;
    void saveCurrentCategory();

    HSVBox* m_box = nullptr;
    QFrame* m_pnlColor = nullptr;
    QLabel* m_lblColor = nullptr;
    std::map<char, QLabel*> m_fieldLabels;
    QSpinBox* m_edR = nullptr;
    QSpinBox* m_edG = nullptr;
    QSpinBox* m_edB = nullptr;
    QSpinBox* m_edH = nullptr;
    QSpinBox* m_edS = nullptr;
    QSpinBox* m_edV = nullptr;
    QLineEdit* m_edHex = nullptr;
    QComboBox* m_cmbCategories = nullptr;
    QToolButton* m_btnAddCategory = nullptr;
    QToolButton* m_btnRenameCategory = nullptr;
    QToolButton* m_btnRemoveCategory = nullptr;
    ColorPalette* m_palette = nullptr;
    QToolButton* m_btnColorAddToCategory = nullptr;
    QToolButton* m_btnColorPick = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QMenu* m_paletteMenu = nullptr;
    QAction* m_miRemoveColor = nullptr;
    QMenu* m_sortingMenu = nullptr;
    std::map<PaletteSort, QAction*> m_sortActions;

    bool fChanging = false;
    bool m_pickerActive = false;
    int m_tag = 0;
    QString m_selectedName;
    std::optional<QPoint> m_anchor; // top-right corner given to prompt(), applied when shown
    QStringList m_reportedDamaged;  // damaged files already reported by this dialog
};

// The picker cursor ("Cursor_ColorPicker"): a pipette drawn in code, hot spot at its tip.
QCursor colorPickerCursor();

} // namespace kestrova
