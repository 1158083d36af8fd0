/*
 * Implements the range check of the numeric card edits. ValueIsValid parses the text and keeps the
 * violated bound as a dynamic property on the edit itself. The focus filter fitted by
 * installNumericEdit calls NumericEditExit when the edit loses the focus, and NumericEditExit
 * writes that bound into the text. The property is the only state shared between these calls, so
 * ValueIsValid must run in the change handler before the focus leaves.
 */
#include "widgets/numeric_edit.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace kestrova {

namespace {

// Name of the dynamic property that holds the pending correction. A property that was never set
// reads back as an empty string, which means "no correction".
constexpr const char* kPendingProperty = "pendingCorrection";

// Watches one edit's focus changes; a child of the edit, so it goes with it.
class NumericEditFilter : public QObject {
public:
    // The edit is the filter's parent. installNumericEdit finds an existing filter by this object
    // name.
    NumericEditFilter(QLineEdit* edit, std::function<void()> enter)
        : QObject(edit), m_edit(edit), m_enter(std::move(enter)) {
        setObjectName("numericEditFilter");
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit) {
            if (event->type() == QEvent::FocusOut)
                NumericEditExit(m_edit);
            else if (event->type() == QEvent::FocusIn && m_enter)
                m_enter();
        }
        // Never consumes the event, so the edit still handles its own focus changes.
        return false;
    }

private:
    QLineEdit* m_edit;
    std::function<void()> m_enter;
};

} // namespace

std::optional<int> parseCardInteger(const QString& text) {
    const QString t = text.trimmed();
    // A lone "-" is a negative number still being typed, so it gives no value rather than a failed
    // parse.
    if (t.isEmpty() || t == u'-')
        return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool ValueIsValid(QLineEdit* edit, int rangeStart, int rangeEnd) {
    if (!edit)
        return false;
    // Cleared before parsing, so a text that is not an integer leaves no bound from an earlier
    // text. For example, with range 1..100, "250" stores "100" and returns false, and "abc" then
    // stores nothing.
    edit->setProperty(kPendingProperty, QString());
    const std::optional<int> value = parseCardInteger(edit->text());
    if (!value)
        return false;
    if (*value < rangeStart) {
        edit->setProperty(kPendingProperty, QString::number(rangeStart));
        return false;
    }
    if (*value > rangeEnd) {
        edit->setProperty(kPendingProperty, QString::number(rangeEnd));
        return false;
    }
    return true;
}

QString pendingCorrection(const QLineEdit* edit) {
    return edit ? edit->property(kPendingProperty).toString() : QString();
}

void NumericEditExit(QLineEdit* edit) {
    if (!edit)
        return;
    const QString correction = pendingCorrection(edit);
    if (correction.isEmpty())
        return;
    // Cleared first: the change handler that setText runs validates the bound and finds none.
    edit->setProperty(kPendingProperty, QString());
    edit->setText(correction);
}

void installNumericEdit(QLineEdit* edit, std::function<void()> enter) {
    // Only direct children are searched. A second call finds the first filter and returns, so
    // focus-in never runs `enter` twice.
    if (!edit || edit->findChild<QObject*>("numericEditFilter", Qt::FindDirectChildrenOnly))
        return;
    edit->installEventFilter(new NumericEditFilter(edit, std::move(enter)));
}

} // namespace kestrova
