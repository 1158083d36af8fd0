// The program's message box: the platform's box with the title and button captions translated.
#include "services/translation/translator.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace kestrova {

namespace {

// A function-local static, so the hook exists on first use. It stays empty, and real boxes are
// shown, until setMessageDlgHook stores a function.
MessageDlgHook& hook() {
    static MessageDlgHook h;
    return h;
}

struct KindInfo {
    MsgDlgType kind;
    const char* title;
    QMessageBox::Icon icon;
};

// Titles are kept as English literals and translated each time a box is shown, so a language
// switch takes effect with the next box.
constexpr KindInfo kKinds[] = {
    {MsgDlgType::Warning, KTR("Warning"), QMessageBox::Warning},
    {MsgDlgType::Error, KTR("Error"), QMessageBox::Critical},
    {MsgDlgType::Information, KTR("Information"), QMessageBox::Information},
    {MsgDlgType::Confirmation, KTR("Confirm"), QMessageBox::Question},
};

struct ButtonInfo {
    MsgDlgButton button;
    int result;
    const char* caption;
    QMessageBox::ButtonRole role;
};

// In the order the buttons are shown.
constexpr ButtonInfo kButtons[] = {
    {mbYes, mrYes, KTR("Yes"), QMessageBox::YesRole},
    {mbNo, mrNo, KTR("No"), QMessageBox::NoRole},
    {mbOK, mrOk, KTR("OK"), QMessageBox::AcceptRole},
    {mbCancel, mrCancel, KTR("Cancel"), QMessageBox::RejectRole},
    {mbNoToAll, mrNoToAll, KTR("No to All"), QMessageBox::NoRole},
    {mbYesToAll, mrYesToAll, KTR("Yes to All"), QMessageBox::YesRole},
};

const KindInfo& kindInfo(MsgDlgType kind) {
    for (const KindInfo& info : kKinds) {
        if (info.kind == kind)
            return info;
    }
    // An unlisted kind gets the Information title and icon.
    return kKinds[2];
}

// The result of Escape or closing the box: Cancel when offered, else No, else OK, else the
// last button.
int escapeResult(const MessageDlgRequest& request) {
    // Example: mbYesNo answers No (7). mbYes | mbYesToAll offers none of the three, so the last
    // listed button, Yes to All (14), answers.
    for (int wanted : {int(mrCancel), int(mrNo), int(mrOk)}) {
        for (const auto& b : request.buttonList) {
            if (b.result == wanted)
                return wanted;
        }
    }
    return request.buttonList.empty() ? mrNone : request.buttonList.back().result;
}

} // namespace

void setMessageDlgHook(MessageDlgHook h) {
    hook() = std::move(h);
}

int TranslatedMessageDlg(const QString& message, MsgDlgType kind, MsgDlgButtons buttons,
                         int helpContext, QWidget* parent) {
    MessageDlgRequest request;
    request.title = TranslateString(QString::fromLatin1(kindInfo(kind).title));
    request.message = message;
    request.kind = kind;
    request.buttons = buttons;
    request.helpContext = helpContext;
    // Buttons are listed in kButtons order, whatever the order of the bits.
    for (const ButtonInfo& info : kButtons) {
        if (buttons & info.button)
            request.buttonList.push_back({info.result, TranslateString(QString::fromLatin1(info.caption))});
    }
    if (request.buttonList.empty())  // a box needs a way to close it
        request.buttonList.push_back({mrOk, TranslateString(QStringLiteral("OK"))});

    // The hook receives the translated request, and its answer is returned unchanged; no box is
    // built.
    if (hook())
        return hook()(request);

    // Texts written with Windows line breaks ("\r\n") show as plain line breaks.
    QString shown = message;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // NoButton, so that only the buttons added below appear.
    QMessageBox box(kindInfo(kind).icon, request.title, shown, QMessageBox::NoButton, parent);
    box.setProperty("helpContext", helpContext);
    box.setTextFormat(Qt::PlainText);
    const int escape = escapeResult(request);
    for (const auto& b : request.buttonList) {
        const ButtonInfo* info = nullptr;
        for (const ButtonInfo& candidate : kButtons) {
            if (candidate.result == b.result)
                info = &candidate;
        }
        // The role comes from the kButtons entry with the same result.
        QPushButton* pushButton = box.addButton(b.caption, info ? info->role : QMessageBox::AcceptRole);
        pushButton->setObjectName(QStringLiteral("button_%1").arg(b.result));
        // Stored so that the clicked button can be mapped back to its result after exec.
        pushButton->setProperty("modalResult", b.result);
        // The first listed button is the default, for example Yes for mbYesNo.
        if (&b == &request.buttonList.front())
            box.setDefaultButton(pushButton);
        if (b.result == escape)
            box.setEscapeButton(pushButton);
    }
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton())
        return clicked->property("modalResult").toInt();
    // When no click was recorded, the escape result answers.
    return escape;
}

void ShowUnableToOpenFile(const QString& detail, QWidget* parent) {
    // The CRLF break is turned into a plain line break before the box is shown.
    TranslatedMessageDlg(TranslateString("Unable to open file:") + "\r\n" + detail, MsgDlgType::Error, mbOK, 0, parent);
}

} // namespace kestrova
