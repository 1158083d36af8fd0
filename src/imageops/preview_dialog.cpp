/*
 * A dialog with one tab per available page, each built from its operation's parameter list, with
 * values held as text per key. Every change schedules a render of a scaled-down copy on the thread
 * pool. A generation counter stops and drops stale renders. On accept, done stores every page's
 * text, and geometry is saved on any close; later dialogs in the session open with both. Callers
 * read steps or fullSizeSteps after exec, and applyPreviewSteps chains the same steps both for the
 * preview and for the final result.
 */
#include "imageops/preview_dialog.h"

#include "imageops/curve_editor.h"

#include "engine/proc/effects/effect_catalogue.h"
#include "engine/proc/params/op_registry.h"
#include "engine/proc/resample.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/color/color_button.h"
#include "widgets/dialog_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QSet>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace kestrova {

namespace {

// Parameters and place of the dialog, kept for the rest of the session.
QMap<QString, QString>& rememberedParams() {
    // Keyed by operation id, holding each page's full text ("v=…;key=value;…") from the last
    // accepted dialog.
    static QMap<QString, QString> m;
    return m;
}

QByteArray& rememberedGeometry() {
    static QByteArray g;
    return g;
}

// The value of `key` in a parameter text.
QString valueIn(const QString& text, const QString& key) {
    // The first part that starts with "key=" wins. Because the match is anchored at the part's
    // start, "gamma" does not match "redGamma". A missing key gives an empty string, which
    // loadPage replaces with the default.
    const QString prefix = key + QLatin1Char('=');
    for (const QString& part : text.split(QLatin1Char(';')))
        if (part.startsWith(prefix))
            return part.mid(prefix.size());
    return {};
}

// Draws 8-pixel white and grey cells behind the picture, so transparent areas are visible.
QImage onChessboard(const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB32);
    QPainter p(&out);
    const int cell = 8;
    for (int y = 0; y < out.height(); y += cell)
        for (int x = 0; x < out.width(); x += cell)
            p.fillRect(x, y, cell, cell, ((x / cell + y / cell) % 2) ? QColor(204, 204, 204) : Qt::white);
    p.drawImage(0, 0, image);
    return out;
}

} // namespace

// Chains the steps, each taking the previous output. An unknown operation, a null intermediate or
// a cancel gives null. Progress is split evenly: with 3 steps, step 1 at 50% reports (100 + 50) /
// 3 = 50.
Bitmap applyPreviewSteps(const Bitmap& source, const PreviewSteps& steps, const OperationHooks& hooks) {
    Bitmap current = source;
    const int n = int(steps.size());
    for (int i = 0; i < n; ++i) {
        const OperationInfo* op = findOperation(steps[size_t(i)].operation);
        if (!op || current.isNull())
            return {};
        OperationHooks part;
        part.cancelled = hooks.cancelled;
        if (hooks.progress)
            part.progress = [&hooks, i, n](int p) { hooks.report((100 * i + p) / n); };
        current = op->apply(current, steps[size_t(i)].params, part);
        if (hooks.isCancelled())
            return {};
    }
    return current;
}

// `values` is what pageText reads; the showValue setters only push a value into its control.
struct PreviewDialog::Page {
    PreviewPage page;
    const OperationInfo* op = nullptr;
    QWidget* widget = nullptr;
    QMap<QString, QString> values;                                // key → value text
    QMap<QString, std::function<void(const QString&)>> showValue; // puts a value into its control
    QString atOpen;                                               // the text the page opened with
};

// Each page is reached through a unique_ptr, so its address stays fixed; the lambdas built by
// buildPage keep references to it.
PreviewDialog::PreviewDialog(EditorWindow& window, const Bitmap& source, const PreviewPages& pages, QWidget* parent,
                             int category)
    : QDialog(parent), m_window(window), m_generation(std::make_shared<std::atomic<int>>(0)), m_category(category),
      m_sourceSize(source.size()) {
    setObjectName("FormPreviews");
    setSizeGripEnabled(true);
    auto* layout = new QHBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("pcPreviewPages");
    m_tabs->setMinimumWidth(340);
    layout->addWidget(m_tabs, 0);
    auto* right = new QVBoxLayout;
    m_picture = new QLabel(this);
    m_picture->setObjectName("imgPreview");
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(420, 320);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right->addWidget(m_picture, 1);
    // Reset reloads the current tab as it opened, and Hard Reset reloads the operation's defaults.
    const DialogButtons dialogButtons = makeDialogButtons(this);
    QHBoxLayout* buttons = dialogButtons.row;
    dialogButtons.accept->setText(TranslateString(QStringLiteral("OK")));
    dialogButtons.cancel->setText(TranslateString(QStringLiteral("Cancel")));
    auto* resetButton = new QPushButton(TranslateString(QStringLiteral("Reset")), this);
    resetButton->setObjectName("btnReset");
    auto* hardReset = new QPushButton(TranslateString(QStringLiteral("Hard Reset")), this);
    hardReset->setObjectName("btnHardReset");
    buttons->insertWidget(0, resetButton);
    buttons->insertWidget(1, hardReset);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    connect(dialogButtons.accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(dialogButtons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(resetButton, &QPushButton::clicked, this, [this] { reset(false); });
    connect(hardReset, &QPushButton::clicked, this, [this] { reset(true); });

    // The preview's copy: the source scaled to fit kPreviewSide (never enlarged).
    const int side = std::max(source.width(), source.height());
    // Only shrinks. For example, a source whose longer side is twice kPreviewSide gets m_scale
    // 0.5.
    m_scale = side > kPreviewSide ? double(kPreviewSide) / side : 1.0;
    if (m_scale < 1.0) {
        ResampleParams params;
        // max(1, …) keeps a very thin image at least one pixel wide after scaling.
        params.size = QSize(std::max(1, int(std::lround(source.width() * m_scale))),
                            std::max(1, int(std::lround(source.height() * m_scale))));
        params.filter = ResampleFilter::WicFant;
        m_small = resample(source, params);
    } else {
        m_small = source;
    }

    QStringList captions;
    // Unavailable pages get no tab, and the title lists the captions of the tabs that exist.
    for (PreviewPage p : availablePages(pages)) {
        auto page = std::make_unique<Page>();
        page->page = p;
        page->op = findOperation(QString::fromLatin1(previewPageInfo(p).operation));
        buildPage(*page);
        captions << TranslateString(QString::fromUtf8(previewPageInfo(p).caption));
        m_pages.push_back(std::move(page));
    }
    setWindowTitle(captions.join(QStringLiteral(", ")));
    if (!rememberedGeometry().isEmpty())
        restoreGeometry(rememberedGeometry());
    else
        resize(1100, 700);
    // First render at open, with the loaded values.
    schedulePreview();
}

PreviewDialog::~PreviewDialog() {
    // The worker's cancel check compares against the generation it started with, so bumping it
    // makes the worker stop at its next check. The QPointer drops the delivery.
    ++*m_generation; // a render still running stops early
}

void PreviewDialog::buildPage(Page& page) {
    // The effect catalogue page has its own layout and is built separately.
    if (page.op->id == QLatin1String("effects")) {
        buildEffectsPage(page);
        return;
    }
    page.widget = new QWidget;
    page.widget->setObjectName(QStringLiteral("page_") + page.op->id);
    auto* form = new QFormLayout(page.widget);
    const QString opId = page.op->id;
    // Point lists ("x,y x,y ...") are edited as curves: one editor, a list to choose the curve.
    static const QRegularExpression pointList(QStringLiteral(R"(^\d+,\d+( \d+,\d+)+$)"));
    std::vector<const ParamInfo*> curves;
    for (const ParamInfo& info : page.op->params)
        if (info.kind == ParamKind::String && pointList.match(info.defaultValue).hasMatch())
            curves.push_back(&info);
    if (!curves.empty()) {
        auto* channel = new QComboBox(page.widget);
        channel->setObjectName(opId + QStringLiteral("_channel"));
        for (const ParamInfo* info : curves)
            channel->addItem(TranslateString(info->label), info->key);
        auto* editor = new CurveEditor(page.widget);
        editor->setObjectName(opId + QStringLiteral("_curve"));
        form->addRow(channel);
        form->addRow(editor);
        auto colourOf = [](const QString& key) {
            return key == QLatin1String("red")     ? QColor(235, 80, 70)
                   : key == QLatin1String("green") ? QColor(90, 200, 90)
                   : key == QLatin1String("blue")  ? QColor(90, 140, 240)
                                                   : QColor(235, 235, 235);
        };
        // Reads the chosen channel's text from `values`, so switching the combo shows that
        // channel's stored curve.
        auto showChannel = [&page, channel, editor, colourOf] {
            const QString key = channel->currentData().toString();
            editor->setCurveColour(colourOf(key));
            editor->setPointsText(page.values.value(key));
        };
        connect(channel, &QComboBox::currentIndexChanged, this, showChannel);
        // Curve edits go to whichever channel the combo shows at that moment.
        connect(editor, &CurveEditor::pointsChanged, this, [this, &page, channel](const QString& text) {
            page.values[channel->currentData().toString()] = text;
            if (!m_loading)
                schedulePreview();
        });
        // Every curve key's setter just refreshes the editor from `values`, which loadPage fills
        // before it calls the setter.
        for (const ParamInfo* info : curves)
            page.showValue[info->key] = [showChannel](const QString&) { showChannel(); };
    }
    // Fields kept per channel ("redGamma", "greenGamma", ...) go on tabs Master, Red, Green, Blue
    // with the master field of the same name ("gamma").
    static const QRegularExpression perChannel(QStringLiteral("^(red|green|blue)([A-Z].*)$"));
    QSet<QString> channelNames;
    for (const ParamInfo& info : page.op->params)
        if (const QRegularExpressionMatch m = perChannel.match(info.key); m.hasMatch())
            channelNames << m.captured(2);
    QMap<QString, QFormLayout*> channelForms;
    if (!channelNames.isEmpty()) {
        auto* tabs = new QTabWidget(page.widget);
        tabs->setObjectName(opId + QStringLiteral("_channels"));
        for (const char* name : {"Master", "Red", "Green", "Blue"}) {
            auto* tab = new QWidget(tabs);
            channelForms[QString::fromLatin1(name).toLower()] = new QFormLayout(tab);
            tabs->addTab(tab, TranslateString(QString::fromLatin1(name)));
        }
        form->addRow(tabs);
    }
    // "blueGamma" goes to the Blue tab. "gamma" is capitalised to "Gamma", found in the set, and
    // goes to Master. A key with no per-channel twin goes to the main form.
    auto formFor = [&](const QString& key) -> QFormLayout* {
        if (channelNames.isEmpty())
            return form;
        if (const QRegularExpressionMatch m = perChannel.match(key); m.hasMatch())
            return channelForms.value(m.captured(1), form);
        QString upper = key;
        upper[0] = upper[0].toUpper();
        return channelNames.contains(upper) ? channelForms.value(QStringLiteral("master"), form) : form;
    };
    for (const ParamInfo& info : page.op->params) {
        // Curve keys already have their editor, and scale gets no control; fullSizeSteps and
        // previewSteps supply it.
        if (std::find(curves.begin(), curves.end(), &info) != curves.end() || info.key == QLatin1String("scale"))
            continue; // the preview scale is the dialog's, not the user's
        const QString name = opId + QLatin1Char('_') + info.key;
        const QString label = TranslateString(info.label);
        // While m_loading is set, values are stored without scheduling a render.
        auto changed = [this, &page, key = info.key](const QString& value) {
            page.values[key] = value;
            if (!m_loading)
                schedulePreview();
        };
        QFormLayout* target = formFor(info.key);
        // A list value is min plus the index: with min 1, index 2 gives "3". The setter clamps
        // values outside the list to its ends.
        if (info.kind == ParamKind::Int && !info.items.isEmpty()) {
            auto* list = new QComboBox(page.widget);
            list->setObjectName(name);
            list->setAccessibleName(label);
            for (const QString& item : info.items)
                list->addItem(TranslateString(item));
            connect(list, &QComboBox::currentIndexChanged, this,
                    [changed, min = int(info.min)](int index) { changed(QString::number(min + index)); });
            page.showValue[info.key] = [list, min = int(info.min)](const QString& v) {
                list->setCurrentIndex(std::clamp(int(v.toDouble()) - min, 0, list->count() - 1));
            };
            target->addRow(label, list);
            continue;
        }
        switch (info.kind) {
        case ParamKind::Int:
        case ParamKind::Double: {
            auto* row = new QWidget(page.widget);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            // The slider counts in steps of 10^-decimals. With 2 decimals, a range of -1..1
            // becomes -100..100, and spin 0.37 gives slider 37.
            const double step = std::pow(10.0, -info.decimals);
            auto* slider = new QSlider(Qt::Horizontal, row);
            slider->setObjectName(QStringLiteral("trk_") + name);
            slider->setRange(int(std::lround(info.min / step)), int(std::lround(info.max / step)));
            auto* spin = new QDoubleSpinBox(row);
            spin->setObjectName(name);
            spin->setDecimals(info.decimals);
            spin->setRange(info.min, info.max);
            spin->setSingleStep(step);
            spin->setAccessibleName(label);
            slider->setAccessibleName(label);
            h->addWidget(slider, 1);
            h->addWidget(spin);
            // The slider drives the spin box, and the spin box reports the change. The
            // QSignalBlocker stops the slider's update from echoing back.
            connect(slider, &QSlider::valueChanged, spin, [spin, step](int v) { spin->setValue(v * step); });
            connect(spin, &QDoubleSpinBox::valueChanged, this, [slider, spin, step, changed, decimals = info.decimals] {
                const QSignalBlocker quiet(slider);
                slider->setValue(int(std::lround(spin->value() / step)));
                changed(QString::number(spin->value(), 'f', decimals));
            });
            page.showValue[info.key] = [spin](const QString& v) { spin->setValue(v.toDouble()); };
            target->addRow(label, row);
            break;
        }
        case ParamKind::Bool: {
            auto* box = new QCheckBox(label, page.widget);
            box->setObjectName(name);
            // Booleans are stored as "1" and "0"; any other text loads as unchecked.
            connect(box, &QCheckBox::toggled, this, [changed](bool on) { changed(on ? QStringLiteral("1") : QStringLiteral("0")); });
            page.showValue[info.key] = [box](const QString& v) { box->setChecked(v == QLatin1String("1")); };
            target->addRow(box);
            break;
        }
        case ParamKind::Colour: {
            auto* button = new ColorButton(page.widget);
            button->setObjectName(name);
            button->setAccessibleName(label);
            // Colours are stored as names such as "#ff0000".
            connect(button, &ColorButton::colorChanged, this, [changed](const QColor& c) { changed(c.name()); });
            page.showValue[info.key] = [button](const QString& v) { button->setSelectedColor(QColor::fromString(v)); };
            target->addRow(label, button);
            break;
        }
        case ParamKind::String: {
            auto* edit = new QLineEdit(page.widget);
            edit->setObjectName(name);
            edit->setAccessibleName(label);
            connect(edit, &QLineEdit::textChanged, this, [changed](const QString& t) {
                // The value is stored as UTF-8, percent-encoded except for the listed characters,
                // so ';' (the parameter separator) and '=' are encoded: "a;b" becomes "a%3Bb". The
                // setter decodes it back.
                changed(QString::fromLatin1(t.toUtf8().toPercentEncoding(" ,.-_()[]#:/+*!?'\"<>|")));
            });
            page.showValue[info.key] = [edit](const QString& v) {
                edit->setText(QString::fromUtf8(QByteArray::fromPercentEncoding(v.toLatin1())));
            };
            target->addRow(label, edit);
            break;
        }
        }
    }
    // Opens with the last accepted text for this operation, or its defaults the first time.
    page.atOpen = rememberedParams().value(opId, page.op->defaults);
    loadPage(page, page.atOpen);
    m_tabs->addTab(page.widget, TranslateString(QString::fromUtf8(previewPageInfo(page.page).caption)));
}

void PreviewDialog::buildEffectsPage(Page& page) {
    // The catalogue: the whole list, and beside it the chosen category's effects; three sliders
    // and a colour button that each effect labels, ranges and shows or hides.
    page.widget = new QWidget;
    page.widget->setObjectName(QStringLiteral("page_effects"));
    auto* layout = new QVBoxLayout(page.widget);
    auto* lists = new QHBoxLayout;
    auto* all = new QListWidget(page.widget);
    all->setObjectName("lbEffects");
    for (int n = 0; n < kEffectCount; ++n)
        all->addItem(TranslateString(effectName(n)));
    auto* narrowed = new QListWidget(page.widget);
    narrowed->setObjectName("lbCategoryEffects");
    // Category 0 hides the second list, so only the whole catalogue shows.
    const std::vector<int> members = effectsOfCategory(m_category);
    for (int n : members) {
        auto* item = new QListWidgetItem(TranslateString(effectName(n)), narrowed);
        item->setData(Qt::UserRole, n);
    }
    narrowed->setVisible(m_category != 0);
    lists->addWidget(all, 1);
    lists->addWidget(narrowed, 1);
    layout->addLayout(lists, 1);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    struct SliderRow {
        QLabel* label;
        QSlider* slider;
        QSpinBox* spin;
    };
    // Shared, so every copy of showEffect sees the same three rows.
    auto rows = std::make_shared<std::array<SliderRow, 3>>();
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(page.widget);
        label->setObjectName(QStringLiteral("lblEfValue%1").arg(i + 1));
        auto* row = new QWidget(page.widget);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(QStringLiteral("trkEfValue%1").arg(i + 1));
        auto* spin = new QSpinBox(row);
        spin->setObjectName(QStringLiteral("EfValue%1").arg(i + 1));
        h->addWidget(slider, 1);
        h->addWidget(spin);
        form->addRow(label, row);
        (*rows)[size_t(i)] = {label, slider, spin};
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        // The spin box sets the slider without echo and stores the value as "value1" to "value3".
        connect(spin, &QSpinBox::valueChanged, this, [this, &page, slider, i](int v) {
            const QSignalBlocker quiet(slider);
            slider->setValue(v);
            page.values[QStringLiteral("value%1").arg(i + 1)] = QString::number(v);
            if (!m_loading)
                schedulePreview();
        });
    }
    auto* colourLabel = new QLabel(page.widget);
    colourLabel->setObjectName("lblEfColor");
    auto* colour = new ColorButton(page.widget);
    colour->setObjectName("EfColor");
    form->addRow(colourLabel, colour);
    connect(colour, &ColorButton::colorChanged, this, [this, &page](const QColor& c) {
        page.values[QStringLiteral("colour")] = c.name();
        if (!m_loading)
            schedulePreview();
    });

    // Positions chosen for each effect in this dialog (re-choosing an effect keeps them).
    auto kept = std::make_shared<QMap<int, std::array<int, 3>>>();
    // Sets m_loading so its own control updates schedule nothing, then schedules one render at the
    // end. Each slider's label, range and default come from effectSlider for the source's full
    // size. A slider the effect does not use is hidden and stored as 0.
    auto showEffect = [this, &page, rows, colourLabel, colour, kept, all, narrowed](int n, bool keepValues) {
        const EffectInfo* info = effectInfo(n);
        if (!info)
            return;
        const bool wasLoading = m_loading;
        m_loading = true;
        const int previous = page.values.value(QStringLiteral("method")).toInt();
        // Saved only when switching to a different effect without keeping values.
        if (!keepValues && previous != n)
            (*kept)[previous] = {page.values.value(QStringLiteral("value1")).toInt(),
                                 page.values.value(QStringLiteral("value2")).toInt(),
                                 page.values.value(QStringLiteral("value3")).toInt()};
        page.values[QStringLiteral("method")] = QString::number(n);
        for (int i = 0; i < 3; ++i) {
            const EffectSlider s = effectSlider(n, i, m_sourceSize.width(), m_sourceSize.height());
            SliderRow& r = (*rows)[size_t(i)];
            const QString key = QStringLiteral("value%1").arg(i + 1);
            for (QWidget* w : {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.slider), static_cast<QWidget*>(r.spin)}) {
                w->setVisible(s.used());
                w->setEnabled(s.used());
            }
            if (!s.used()) {
                page.values[key] = QStringLiteral("0");
                continue;
            }
            r.label->setText(TranslateString(QString::fromUtf8(s.label)) + QLatin1Char(':'));
            r.slider->setRange(s.min, s.max);
            r.spin->setRange(s.min, s.max);
            // Priority: the current text when keeping, then the values saved for this effect in
            // this dialog, then the slider's default.
            const int value = keepValues ? page.values.value(key).toInt()
                              : kept->contains(n) ? (*kept)[n][size_t(i)]
                                                  : s.defaultValue;
            r.spin->setValue(value);
            r.slider->setValue(value);
            page.values[key] = QString::number(value);
        }
        const bool hasColour = info->colourLabel != nullptr;
        colourLabel->setVisible(hasColour);
        colour->setVisible(hasColour);
        colour->setEnabled(hasColour);
        if (hasColour) {
            colourLabel->setText(TranslateString(QString::fromUtf8(info->colourLabel)) + QLatin1Char(':'));
            // Without keepValues the colour returns to the effect's default.
            if (!keepValues)
                page.values[QStringLiteral("colour")] = QColor::fromRgb(info->defaultColour).name();
            colour->setSelectedColor(QColor::fromString(page.values.value(QStringLiteral("colour"))));
        }
        {
            // Signals are blocked so selecting the rows does not call showEffect again.
            const QSignalBlocker q1(all), q2(narrowed);
            all->setCurrentRow(n);
            for (int row = 0; row < narrowed->count(); ++row)
                if (narrowed->item(row)->data(Qt::UserRole).toInt() == n)
                    narrowed->setCurrentRow(row);
        }
        // Restores the earlier state, not false, so a call made inside loadPage leaves loading on.
        m_loading = wasLoading;
        if (!m_loading)
            schedulePreview();
    };
    // The whole list's row equals the effect number, because items were added in order from 0.
    connect(all, &QListWidget::currentRowChanged, this, [showEffect](int row) {
        if (row >= 0)
            showEffect(row, false);
    });
    connect(narrowed, &QListWidget::currentItemChanged, this, [showEffect](QListWidgetItem* item) {
        if (item)
            showEffect(item->data(Qt::UserRole).toInt(), false);
    });
    // No-op setters first, so loadPage stores these keys without driving the controls; the method
    // setter is then replaced.
    for (const char* key : {"method", "value1", "value2", "value3", "colour"})
        page.showValue[QString::fromLatin1(key)] = [](const QString&) {};
    const bool remembered = rememberedParams().contains(page.op->id);
    // For example, if the remembered effect is not in the chosen category, the category's first
    // member is shown with its defaults.
    page.showValue[QStringLiteral("method")] = [showEffect, this, members, remembered](const QString& v) {
        int n = v.toInt();
        // A category shows one of its own effects.
        if (m_category != 0 && std::find(members.begin(), members.end(), n) == members.end())
            n = members.empty() ? 0 : members.front();
        // The positions last confirmed for this very effect stay; any other starts at its defaults.
        showEffect(n, remembered && n == v.toInt());
    };
    // The values are loaded before the method is shown: showValue runs in the order of the
    // parameters, so the method (first) is shown again once the others are in.
    page.atOpen = rememberedParams().value(page.op->id, page.op->defaults);
    loadPage(page, page.atOpen);
    // m_loading is false by now, so this call also schedules the first render.
    page.showValue[QStringLiteral("method")](page.values.value(QStringLiteral("method")));
    // A category dialog is titled with the category's name.
    const QString caption = m_category != 0 ? effectCategoryName(m_category) : QString::fromUtf8(previewPageInfo(page.page).caption);
    m_tabs->addTab(page.widget, TranslateString(caption));
}

void PreviewDialog::loadPage(Page& page, const QString& text) {
    // For each parameter in order: the given value or its default is stored, its setter runs, and
    // the same text is stored again. m_loading is false on return.
    m_loading = true;
    for (const ParamInfo& info : page.op->params) {
        QString v = valueIn(text, info.key);
        if (v.isEmpty())
            v = info.defaultValue;
        page.values[info.key] = v;
        if (auto it = page.showValue.find(info.key); it != page.showValue.end())
            (*it)(v);
        page.values[info.key] = v; // the control may have rounded it; keep the text as given
    }
    m_loading = false;
}

QString PreviewDialog::pageText(const Page& page) const {
    // Produces "v=<version>;key=value;…" in parameter order, with defaults for keys never set.
    QStringList parts{QStringLiteral("v=%1").arg(page.op->version)};
    for (const ParamInfo& info : page.op->params)
        parts << info.key + QLatin1Char('=') + page.values.value(info.key, info.defaultValue);
    return parts.join(QLatin1Char(';'));
}

bool PreviewDialog::applies(const Page& page) const {
    // A dialog of one page applies it as shown (a filter's defaults are an effect too); of several
    // pages, those the user changed.
    return m_pages.size() == 1 || pageText(page) != page.op->defaults;
}

PreviewSteps PreviewDialog::steps() const {
    PreviewSteps out;
    for (const auto& page : m_pages)
        if (applies(*page))
            out.push_back({page->op->id, pageText(*page)});
    return out;
}

PreviewSteps PreviewDialog::fullSizeSteps() const {
    PreviewSteps out = steps();
    // The separator before "scale" is kept through \1. For example, m_scale 0.25 gives "scale=4".
    // Steps without a scale field are left as they are.
    static const QRegularExpression scaleField(QStringLiteral("(^|;)scale=[^;]*"));
    for (PreviewStep& step : out)
        step.params.replace(scaleField, QStringLiteral("\\1scale=%1").arg(1.0 / m_scale, 0, 'g', 12));
    return out;
}

// One name per applied page; the effects page uses the chosen effect's name.
QString PreviewDialog::appliedCaption() const {
    QStringList names;
    for (const auto& page : m_pages)
        if (applies(*page))
            // A catalogue effect names itself.
            names << (page->op->id == QLatin1String("effects")
                          ? effectName(page->values.value(QStringLiteral("method")).toInt())
                          : QString::fromUtf8(previewPageInfo(page->page).caption));
    return names.join(QStringLiteral(", "));
}

void PreviewDialog::reset(bool hard) {
    const int index = m_tabs->currentIndex();
    // The tab index equals the page index, because tabs were added in page order.
    if (index < 0 || index >= int(m_pages.size()))
        return;
    Page& page = *m_pages[size_t(index)];
    loadPage(page, hard ? page.op->defaults : page.atOpen);
    schedulePreview();
}

// Spatial values are multiplied by m_scale. Integers are rounded but never drop below min: radius
// 10 at 0.25 gives lround(2.5) = 3, and 2 at 0.25 gives 1 when min is 1. Scale is passed through
// unchanged.
PreviewSteps PreviewDialog::previewSteps() const {
    // Sizes on the picture shrink with the preview copy, so it looks as the result will.
    PreviewSteps out;
    for (const auto& page : m_pages) {
        if (!applies(*page))
            continue;
        QStringList parts{QStringLiteral("v=%1").arg(page->op->version)};
        for (const ParamInfo& info : page->op->params) {
            QString value = page->values.value(info.key, info.defaultValue);
            if (info.spatial && m_scale < 1.0) {
                const double v = value.toDouble() * m_scale;
                value = info.kind == ParamKind::Int ? QString::number(std::max(int(info.min), int(std::lround(v))))
                                                    : QString::number(std::max(info.min, v), 'g', 12);
            }
            parts << info.key + QLatin1Char('=') + value;
        }
        out.push_back({page->op->id, parts.join(QLatin1Char(';'))});
    }
    return out;
}

void PreviewDialog::schedulePreview() {
    // Every call starts a new generation. An older render's cancel check then returns true and it
    // stops.
    const int generation = ++*m_generation;
    ++m_pending;
    const PreviewSteps work = previewSteps();
    // The worker gets its own copies of the steps and the source.
    const Bitmap source = m_small;
    const auto current = m_generation;
    QPointer<PreviewDialog> self(this);
    QThreadPool::globalInstance()->start([=] {
        OperationHooks hooks;
        hooks.cancelled = [current, generation] { return current->load() != generation; };
        // With no step applied (a multi-page dialog where nothing was changed), the source is
        // shown as it is.
        const Bitmap out = work.empty() ? source : applyPreviewSteps(source, work, hooks);
        const QImage image = out.isNull() ? QImage() : out.toQImage();
        // Runs on the application object's thread. The QPointer drops the result if the dialog is
        // gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, image, generation] {
            if (!self)
                return;
            --self->m_pending;
            // Only the newest generation is shown. A null image, from a cancel or a failure,
            // leaves the previous picture in place.
            if (generation != self->m_generation->load() || image.isNull())
                return; // a newer render is on its way
            self->m_shown = image;
            self->showPreview();
            emit self->previewUpdated();
        });
    });
}

void PreviewDialog::showPreview() {
    if (m_shown.isNull())
        return;
    // Scaled to the label each time from the kept image, keeping its aspect.
    const QImage picture = m_shown.hasAlphaChannel() ? onChessboard(m_shown) : m_shown;
    m_picture->setPixmap(QPixmap::fromImage(
        picture.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PreviewDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A resize only rescales the last result; it starts no new render.
    showPreview();
}

void PreviewDialog::done(int result) {
    // Stops any running render. Geometry is saved on every close, but parameters only on OK, and
    // then for every page, changed or not.
    ++*m_generation;
    rememberedGeometry() = saveGeometry();
    if (result == QDialog::Accepted)
        for (const auto& page : m_pages)
            rememberedParams()[page->op->id] = pageText(*page);
    QDialog::done(result);
}

} // namespace kestrova
