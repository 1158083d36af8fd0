#pragma once
// TFormFolderAndFormatSelection: the one dialog of Save As, Export As, Export All to Folder and
// Save All to Folder. The places (home, Pictures, Documents, volumes) over a folder tree that
// starts at the place holding the chosen folder, New Folder and Rename, a file name, the format list with
// its Parameters button, an optional new size and the choice of variants, and "keep both files".
// The rules it applies (OK state, linked sizes, format extensions) are the plain functions of
// export_naming.h; this class wires them to the controls, which carry the names tests look up.
#include "engine/io/format_params.h"
#include "engine/io/export/export_variant.h"

#include <QDialog>

class QTimer;

#include <functional>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace kestrova {

class FolderPlacesList;

enum class FolderFormatLayout { SaveAs, ExportAs, ExportAllToFolder, SaveAllToFolder };

class TFormFolderAndFormatSelection : public QDialog {
    Q_OBJECT
public:
    explicit TFormFolderAndFormatSelection(QWidget* parent = nullptr);

    // Sets the controls for one use: captions, which panels show, the folder (when recentFolder
    // exists), the file name (without extension; ignored where no file name is shown), "No
    // Change" with the size of the picture in "px", both variant boxes checked, proportions free.
    void prepare(FolderFormatLayout layout, const QString& recentFolder, const QString& fileName,
                 QSize actualSize);
    FolderFormatLayout currentLayout() const { return m_layout; }

    // Shows the dialog modally; the tag is 1 when it was closed with OK, 0 otherwise.
    int showModal();
    int Tag = 0;

    // What the user chose.
    QString folder() const;            // the output folder (as Edit1 shows it)
    QString fileName() const;          // as typed
    QString selectedExtension() const; // ".jpg", or ".kstv" in the project layouts
    ExportResize exportResize() const;
    bool defaultVariants() const;
    bool otherVariants() const;
    bool keepBothFiles() const;

    // The format parameters of the export (quality and options per format).
    FormatParams& formatParams() { return m_params; }
    void setFolder(const QString& path);

    // Asks for a folder name; replaceable so tests answer without a box. Returns false on cancel.
    using NameQuery = std::function<bool(const QString& title, const QString& prompt, QString& text)>;
    void setNameQuery(NameQuery query) { m_nameQuery = std::move(query); }
    // Edits the parameters of a format; replaceable for tests. Returns whether they changed.
    using ParamsEditor = std::function<bool(const QString& extension, FormatParams& params)>;
    void setParamsEditor(ParamsEditor editor) { m_paramsEditor = std::move(editor); }

    // Handlers, callable directly.
    void CheckOkState();
    void chSizeDontChangeClick();
    void cmbSizeTypeCloseUp();
    void EdWidthChange();
    void EdHeightChange();
    void btnLinkClick();
    void cmbImageFormatsChange();
    void btParametersClick();
    void btNewFolderClick();
    void btRenameFolderClick();
    void IEFolderTree1Change();

    bool SkipChanges = false;
    int ActualBitmapWidth = 0;
    int ActualBitmapHeight = 0;

private:
    void translateCaptions();
    void linkedChange(QLineEdit* changed, QLineEdit* other, int actualThis, int actualOther);
    bool askName(const QString& title, QString& text);
    void selectTreeFolder(const QString& path);

    FolderFormatLayout m_layout = FolderFormatLayout::ExportAs;
    QString m_pendingFolder; // folder to bring into view once the tree has read its parents
    QTimer* m_followTimer = nullptr;
    bool m_selectingFolder = false; // expanding the way to m_pendingFolder, not the user
    FormatParams m_params;
    NameQuery m_nameQuery;
    ParamsEditor m_paramsEditor;

    QFileSystemModel* m_model;
    FolderPlacesList* m_places; // lbPlaces above the tree
    QTreeView* IEFolderTree1;
    QLineEdit* Edit1;
    QWidget* PanFileName;
    QLabel* lblFileName;
    QLineEdit* EdFileName;
    QWidget* PanFormat;
    QLabel* lblFormat;
    QComboBox* cmbImageFormats;
    QComboBox* cmbNativeFormat;
    QPushButton* btParameters;
    QWidget* PanParameters;
    QLabel* lblSize;
    QCheckBox* chSizeDontChange;
    QLabel* lblWidth;
    QLineEdit* EdWidth;
    QLabel* lblHeight;
    QLineEdit* EdHeight;
    QToolButton* btnLink;
    QComboBox* cmbSizeType;
    QLabel* lblWhatToExport;
    QCheckBox* ChDefaultVariants;
    QCheckBox* ChOtherVariants;
    QWidget* Panel3;
    QCheckBox* CheckBox1;
    QPushButton* btNewFolder;
    QPushButton* btRenameFolder;
    QPushButton* Button2;
    QPushButton* Button3;
};

} // namespace kestrova
