/*
 * Keeps the window's variant list in step with the variant views of the active tab page and
 * carries out the variant commands. lbVersionsUpdate rebuilds the rows and the matching
 * m_versionImages thumbnails from views(). The delegate paints each row from both and records in
 * m_leftPosForEdit where the name starts. A click shows the views whose name matches the row, and
 * a second click on the already selected row opens the hidden line edit over the name; eventFilter
 * commits the rename on Return or Enter. Each command changes a view or document, marks a document
 * modified and then rebuilds the list or updates the row text.
 */
#include "project/variant_list.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/util/rounding.h"
#include "project/export/variant_format_params.h"
#include "project/variant_names.h"
#include "project/variant_view_config.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

// Draws one row: thumbnail square on the left, the name (bold for the default variant) after it.
class VariantListDelegate : public QStyledItemDelegate {
public:
    // The VariantList object is the delegate's QObject parent and deletes it.
    explicit VariantListDelegate(VariantList& list) : QStyledItemDelegate(&list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Every row is kItemHeight (56) tall, which keeps setUniformItemSizes in the constructor
        // valid.
        return {100, VariantList::kItemHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // With no active variant view nothing is painted, not even the background.
        if (!m_list.m_window.ActiveImageEnView())
            return;
        const QRect r = option.rect;
        const int h = r.height();
        // For a 56-pixel row m is 1, so the square is 56 wide and 54 tall, which fits the 54-pixel
        // thumbnails made in lbVersionsUpdate.
        const int m = VariantList::kItemHeight / 40;
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(r, selected ? QColor(0x5B, 0x5F, 0x61) : option.palette.color(QPalette::Base));
        const QRect square(QPoint(r.left() + m, r.top() + m), QPoint(r.left() + m + h - m, r.bottom() - m));
        const int row = index.row();
        // Only rows with an entry in m_versionImages get a picture and frame. The picture is
        // centred: a 54×27 thumbnail sits 54/2 − 27/2 = 27 − 13 = 14 pixels below the square's
        // top.
        if (row < m_list.m_versionImages.size()) {
            const QImage& thumb = m_list.m_versionImages[row];
            const int x = square.left() + square.width() / 2 - thumb.width() / 2;
            const int y = square.top() + square.height() / 2 - thumb.height() / 2;
            p->drawImage(x, y, thumb);
            // A frame, so that a white or empty picture still shows where it is on a light list.
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawRect(QRect(x - 1, y - 1, thumb.width() + 1, thumb.height() + 1));
        }
        QFont f = option.font;
        // Row 0 is the default variant.
        f.setBold(row == 0);
        p->setFont(f);
        p->setPen(Qt::white);
        const QFontMetrics fm(f);
        const int x = square.right() + 6;
        // The name is centred vertically with half-to-even rounding. For a 56-pixel row and a
        // 17-pixel font, y is top + 28 − 8 = top + 20, because 8.5 rounds to 8.
        const int y = r.top() + int(roundHalfToEven(h / 2.0)) - int(roundHalfToEven(fm.height() / 2.0));
        p->drawText(QRect(x, y, r.right() - x, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                    fm.elidedText(index.data().toString(), Qt::ElideRight, r.right() - x));
        // Painting records where the text begins so lbVersionsClick can place the rename editor
        // there. The value is the same for every row, since all rows share their left edge and
        // height.
        m_list.m_leftPosForEdit = x;
    }

private:
    VariantList& m_list;
};

VariantList::VariantList(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName("VariantList");
    // The list and the three buttons are looked up by object name and used without a null check,
    // so those names must exist in the window.
    m_list = window.findChild<QListWidget*>("lbVersions");
    m_list->setItemDelegate(new VariantListDelegate(*this));
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport filter passes every event on; eventFilter acts only on the line edit's key
    // presses.
    m_list->viewport()->installEventFilter(this);

    // The rename editor is a sibling of the list, placed over it in lbVersionsClick, and stays
    // hidden until a rename in place starts.
    m_edit = new QLineEdit(m_list->parentWidget());
    m_edit->setObjectName("Edit1");
    m_edit->hide();
    m_edit->installEventFilter(this);

    m_popup = new QMenu(m_list);
    m_popup->setObjectName("PopupMenu1");
    struct Entry {
        const char* name;
        const char* caption;
        void (VariantList::*handler)();
    };
    // A null name marks a separator. Captions are kept in English in an action property so
    // translate can translate them again whenever the interface language changes.
    const Entry entries[] = {
        {"miDuplicateVersion", KTR("Duplicate as Variant"), &VariantList::btAddVersionClick},
        {"miSetAsDefault", KTR("Set As Default"), &VariantList::btnSetAsMainVersionClick},
        {"miRemoveVersion", KTR("Remove Variant"), &VariantList::btnRemoveVersionClick},
        {nullptr, nullptr, nullptr},
        {"miRenameVersion", KTR("Rename"), &VariantList::miRenameVersionClick},
    };
    for (const Entry& e : entries) {
        if (!e.name) {
            m_popup->addSeparator();
            continue;
        }
        QAction* a = m_popup->addAction(QString());
        a->setObjectName(e.name);
        a->setProperty("englishCaption", QString::fromLatin1(e.caption));
        connect(a, &QAction::triggered, this, e.handler);
    }
    auto translate = [this] {
        m_edit->setAccessibleName(TranslateString("Rename"));
        for (QAction* a : m_popup->actions())
            if (!a->isSeparator()) {
                QString caption = TranslateString(a->property("englishCaption").toString());
                // Rename gets an ellipsis because it opens the name dialog.
                if (a->objectName() == "miRenameVersion")
                    caption += "...";
                a->setText(caption);
            }
    };
    translate();
    connect(&window, &EditorWindow::interfaceTranslated, this, translate);
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu opens only while a variant view is active.
        if (m_window.ActiveImageEnView())
            m_popup->popup(m_list->viewport()->mapToGlobal(pos));
    });
    // Only a user click passes true. Other callers pass false, so no rename editor opens.
    connect(m_list, &QListWidget::itemClicked, this, [this] { lbVersionsClick(true); });

    auto button = [&window](const char* name) { return window.findChild<QToolButton*>(name); };
    connect(button("btAddVersion"), &QToolButton::clicked, this, &VariantList::btAddVersionClick);
    connect(button("btnSetAsMainVersion"), &QToolButton::clicked, this, &VariantList::btnSetAsMainVersionClick);
    connect(button("btnRemoveVersion"), &QToolButton::clicked, this, &VariantList::btnRemoveVersionClick);
    for (const char* name : {"btAddVersion", "btnSetAsMainVersion", "btnRemoveVersion"})
        window.setControlWorking(QLatin1String(name));

    connect(&window, &EditorWindow::activePageChanged, this, &VariantList::lbVersionsUpdate);
    connect(&window, &EditorWindow::variantsChanged, this, &VariantList::lbVersionsUpdate);
    lbVersionsUpdate();
}

QList<VariantView*> VariantList::views() const {
    // The variants are those of the editor tab page shown at the moment.
    return m_window.variantViews(m_window.pgcEditor()->currentIndex());
}

QStringList VariantList::names() const {
    QStringList n;
    for (VariantView* v : views())
        n << v->VersionName();
    return n;
}

QImage VariantList::makeThumbnail(VariantView& view, int side) const {
    const Document& doc = view.document();
    // The thumbnail shows only the current layer, or layer 0 when there is no current index. A
    // document without layers gets a null image.
    const Layer* layer = doc.layers().count() ? &doc.layers().at(std::max(0, doc.layers().currentIndex())) : nullptr;
    if (!layer)
        return {};
    std::unique_ptr<RasterLayer> rasterized;
    const RasterLayer* raster = dynamic_cast<const RasterLayer*>(layer);
    // Other layer kinds are rasterized into a temporary layer, which the unique_ptr keeps alive
    // until drawing is done.
    if (!raster) {
        rasterized = RasterLayer::rasterize(*layer);
        raster = rasterized.get();
    }
    const Bitmap& bitmap = raster->bitmap();
    const QSize size = variantThumbnailSize(bitmap.width(), bitmap.height(), side);
    if (size.isEmpty())
        return {};
    QImage source = bitmap.asQImage();
    // When asQImage gives a null image or the bitmap has alpha, the picture from toQImage is drawn
    // instead.
    if (source.isNull() || bitmap.hasAlpha())
        source = bitmap.toQImage();
    QImage thumb(size, QImage::Format_RGB32);
    // The fill shows through any transparent pixels of the drawn picture.
    thumb.fill(QColor(0x2D, 0x31, 0x34)); // 0x34312D
    QPainter p(&thumb);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), source);
    return thumb;
}

void VariantList::lbVersionsUpdate() {
    // Any rename in progress is dropped, since the rows it refers to are rebuilt.
    m_edit->hide();
    if (m_window.pgcEditor()->count() == 0) {
        m_list->clear();
        m_versionImages.clear();
        UpdateLabelNoVariants();
        return;
    }
    // The list's signals are blocked while the rows are removed and re-added.
    QSignalBlocker block(m_list);
    m_list->clear();
    m_versionImages.clear();
    int selected = -1;
    // 56 − 56/20 = 56 − 2 = 54 pixels.
    const int side = kItemHeight - kItemHeight / 20;
    const QList<VariantView*> all = views();
    for (int i = 0; i < all.size(); ++i) {
        m_list->addItem(all[i]->VersionName());
        m_versionImages.push_back(makeThumbnail(*all[i], side));
        // The last visible view becomes the selected row. If every view is hidden,
        // setCurrentRow(-1) selects nothing.
        if (!all[i]->isHidden())
            selected = i;
    }
    m_list->setCurrentRow(selected);
    // Because the selected row is remembered here, the first click on it after a rebuild already
    // counts as a second click and opens the rename editor.
    m_previousIndex = selected;
    UpdateLabelNoVariants();
    m_window.UpdateButtonStatus();
}

void VariantList::UpdateLabelNoVariants() {
    auto* label = m_window.findChild<QLabel*>("lblNoVariants");
    // The label is looked up each time and may be missing. It is shown only while the list is
    // empty.
    if (label)
        label->setVisible(m_list->count() == 0);
}

void VariantList::showVariant(VariantView* view) {
    for (VariantView* v : views())
        v->setVisible(v == view);
    view->requestFit();
    m_window.pgcEditorChange();
}

void VariantList::lbVersionsClick(bool fromClick) {
    const int row = m_list->currentRow();
    // With no pages or no selected row nothing changes, not even the remembered index.
    if (m_window.pgcEditor()->count() == 0 || row < 0)
        return;
    const QString name = m_list->item(row)->text();
    VariantView* const before = m_window.ActiveImageEnView();
    VariantView* shown = nullptr;
    for (VariantView* v : views()) {
        // Views are matched by name, so names must be unique on a page. Every view with the row's
        // name is shown, and the first of them counts as shown.
        const bool match = v->VersionName() == name;
        v->setVisible(match);
        if (match && !shown)
            shown = v;
    }
    if (shown) {
        shown->requestFit();
        m_window.UpdateButtonStatus();
        m_window.UpdateStatusCaption(false);
        // activeVariantChanged is emitted only when the click made a different view active.
        if (shown != before)
            emit m_window.activeVariantChanged();
    }
    if (row == m_previousIndex && fromClick) {
        const QRect r = m_list->visualItemRect(m_list->item(row));
        const QPoint listPos = m_list->viewport()->mapTo(m_list->parentWidget(), QPoint(0, 0));
        // The editor starts at the name's left edge, a quarter of the row height below the row's
        // top (14 pixels for a 56-pixel row). Its width leaves a tenth of the list width free on
        // the right.
        m_edit->setGeometry(listPos.x() + m_leftPosForEdit, listPos.y() + r.top() + int(roundHalfToEven(r.height() / 4.0)),
                            m_list->width() - m_leftPosForEdit - m_list->width() / 10, m_edit->sizeHint().height());
        m_edit->setText(name);
        m_edit->show();
        m_edit->raise();
        m_edit->setFocus();
        m_edit->selectAll();
    } else {
        m_edit->hide();
    }
    m_previousIndex = row;
}

void VariantList::btAddVersionClick() {
    VariantView* active = m_window.ActiveImageEnView();
    if (!active)
        return;
    auto doc = active->document().duplicate();
    // The copy takes the first free numbered name: if "Copy 1 of Sky" exists, a copy of Sky
    // becomes "Copy 2 of Sky" with the English pattern.
    doc->settings().versionName =
        nextCopyName(names(), active->VersionName(), TranslateString("Copy %s of %s"));
    doc->settings().fileName = active->TheFileName();
    doc->setModified(true);
    QWidget* page = m_window.pgcEditor()->currentWidget();
    auto* view = new VariantView(std::move(doc), page);
    configureVariantView(*view, m_window);
    setVariantFormatParams(*view, variantFormatParams(*active)); // the output parameters go along
    // This replaces the normal background set by configureVariantView whenever full-screen mode is
    // on.
    view->setOuterBackground(m_window.isFullScreenMode() ? m_window.toolState().fBackgroundColor_FullScreen
                                                         : m_window.toolState().fBackgroundColor_Normal);
    // The new view is added hidden at the end of the layout, so the active variant stays shown and
    // selected after the rebuild.
    view->hide();
    if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout()))
        layout->addWidget(view);
    view->requestFit();
    m_window.UpdateStatusCaption(false);
    m_window.UpdatePageCaptionAndHint(-1);
    lbVersionsUpdate();
}

void VariantList::btnSetAsMainVersionClick() {
    VariantView* active = m_window.ActiveImageEnView();
    QWidget* page = m_window.pgcEditor()->currentWidget();
    auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
    // With no active view, or a page without a vertical layout, nothing changes.
    if (!active || !layout)
        return;
    // Moving the view to index 0 of the page layout puts it first among the page's views.
    layout->removeWidget(active);
    layout->insertWidget(0, active);
    active->document().setModified(true);
    m_window.UpdatePageCaptionAndHint(-1);
    lbVersionsUpdate();
}

void VariantList::btnRemoveVersionClick() {
    const int row = m_list->currentRow();
    // The last remaining variant cannot be removed, and nothing happens without a selected row.
    if (row < 0 || m_list->count() <= 1)
        return;
    const QString name = m_list->item(row)->text();
    // Every %s in the translated question is replaced by the name.
    const QString question = TranslateString("Remove the variant \"%s\"?").replace("%s", name);
    if (TranslatedMessageDlg(question, MsgDlgType::Confirmation, mbYes | mbCancel, 0, &m_window) != mrYes) {
        UpdateLabelNoVariants();
        return;
    }
    // The row goes first. Then the first view with that name is hidden, detached from the page and
    // deleted once control returns to the event loop.
    delete m_list->takeItem(row);
    for (VariantView* v : views())
        if (v->VersionName() == name) {
            v->hide();
            v->setParent(nullptr);
            v->deleteLater();
            break;
        }
    // The row now at the removed row's position is selected, or the new last row: removing row 2
    // of 3 selects row 1.
    m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    // Passing false keeps the editor closed even when the row equals the remembered index.
    lbVersionsClick(false);
    if (VariantView* now = m_window.ActiveImageEnView())
        now->document().setModified(true);
    m_window.UpdatePageCaptionAndHint(-1);
    lbVersionsUpdate();
}

bool VariantList::renameSelected(const QString& newName) {
    const int row = m_list->currentRow();
    if (row < 0)
        return false;
    const QString oldName = m_list->item(row)->text();
    // An unchanged name is accepted without touching anything.
    if (newName == oldName)
        return true;
    if (newName.trimmed().isEmpty()) {
        TranslatedMessageDlg(TranslateString("The name cannot be empty."), MsgDlgType::Warning, mbOK, 0, &m_window);
        return false;
    }
    // names() includes the old name and the check ignores case, so a change of case alone, such as
    // Sky to SKY, is refused as taken.
    if (!renameAllowed(names(), newName)) {
        TranslatedMessageDlg(TranslateString("Variant with the same name already exists. Please enter another name."),
                             MsgDlgType::Warning, mbOK, 0, &m_window);
        return false;
    }
    // Only the first view with the old name is renamed, and its document is marked modified.
    for (VariantView* v : views())
        if (v->VersionName() == oldName) {
            v->setVersionName(newName);
            v->document().setModified(true);
            break;
        }
    m_list->item(row)->setText(newName);
    m_window.UpdatePageCaptionAndHint(-1);
    return true;
}

void VariantList::miRenameVersionClick() {
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    bool ok = false;
    const QString oldName = m_list->item(row)->text();
    const QString name = QInputDialog::getText(&m_window, TranslateString("New Name"),
                                               TranslateString("Specify new name:"), QLineEdit::Normal, oldName, &ok);
    // Cancel or an unchanged name does nothing. Any other name goes through renameSelected with
    // its checks and warnings.
    if (!ok || name == oldName)
        return;
    renameSelected(name);
}

bool VariantList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and Enter try the rename and close the editor even when the name is refused, and
        // Escape closes it without renaming. Both keys are consumed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            renameSelected(m_edit->text());
            m_edit->hide();
            m_list->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            m_edit->hide();
            m_list->setFocus();
            return true;
        }
    }
    // All other events, including every event of the list viewport, get the default handling.
    return QObject::eventFilter(watched, event);
}

void installVariantList(EditorWindow& window) {
    // The list is a QObject child of the window, which owns and deletes it.
    new VariantList(window);
}

} // namespace kestrova
