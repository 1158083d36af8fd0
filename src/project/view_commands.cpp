/*
 * Connects the View menu's zoom presets and Zoom to Fit, found by action name, and the EdZoom line
 * edit to the window's active variant view. Each preset carries its zoom in per cent as its action
 * data, which applyZoomTag applies. Text typed into EdZoom goes through parseZoomField.
 */
#include "project/view_commands.h"

#include "services/editor_window.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QLineEdit>

namespace kestrova {

std::optional<int> parseZoomField(const QString& text) {
    QString t = text.trimmed();
    if (t.endsWith(u'%'))
        t.chop(1);
    bool ok = false;
    // The second trim lets a space stand before the sign, so " 150 %" becomes "150" and gives 150.
    const int value = t.trimmed().toInt(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

namespace {

// A preset's tag is its zoom in per cent; a tag below 2 (Zoom to Fit) fits the picture.
void applyZoomTag(EditorWindow& window, int tag) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    // Tags 0 and 1 fit the picture; a tag of 200 becomes a zoom factor of 2.0.
    if (tag < 2)
        view->fit();
    else
        view->setZoom(tag / 100.0);
    window.UpdateStatusCaption(true);
}

} // namespace

void installViewCommands(EditorWindow& window) {
    for (const char* name : {"ActionView_10", "ActionView_25", "ActionView_50", "ActionView_75", "ActionView_100",
                             "ActionView_200", "ActionView_500", "ActionZoomToFit"}) {
        QAction* action = window.action(QLatin1String(name));
        if (!action)
            continue;
        // The tag is read once, at install time. Data that is not a number gives 0, which
        // applyZoomTag treats as a fit.
        const int tag = action->data().toInt();
        window.connectAction(QLatin1String(name), [&window, tag] { applyZoomTag(window, tag); });
    }
    if (auto* field = window.findChild<QLineEdit*>("EdZoom")) {
        window.setControlWorking("EdZoom");
        QObject::connect(field, &QLineEdit::returnPressed, field, [&window, field] {
            VariantView* view = window.ActiveImageEnView();
            const std::optional<int> zoom = parseZoomField(field->text());
            if (!view || !zoom)
                return;
            view->setZoom(*zoom / 100.0);
            field->setText(QString::number(*zoom) + "%");
            view->setFocus();
        });
    }
}

} // namespace kestrova
