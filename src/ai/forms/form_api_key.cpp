/*
 * Builds the API key dialog: an introduction, a clickable sign-up link, a masked key box and OK
 * and Cancel buttons. ask() resets the tag, prefills the box and then either shows the dialog and
 * hands it to the dialog driver, or runs it modally with exec(). Only the OK handler sets the tag
 * to 1, so ask() decides the result from that tag and not from the exec() return value. key()
 * reads the box, so it is meant to be called after ask() returns.
 */
#include "ai/forms/form_api_key.h"

#include "services/translation/translator.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Passes the UTF-8 literal through the program's translator, so every caption of the dialog
// follows the current language.
QString tr_(const char* text) {
    return TranslateString(QString::fromUtf8(text));
}

} // namespace

TFormAPIKey::TFormAPIKey(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormAPIKey"));
    setWindowTitle(tr_("API Key"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr_("To obtain an API key, you need to create an account here:"), this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    layout->addWidget(intro);
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("lblLink"));
    const QString address = QString::fromLatin1(kAiSignUpAddress);
    link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // External opening is off, so a click goes only through the linkActivated handler below, which
    // opens the address with the desktop's default handler.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(link);
    auto* keyLabel = new QLabel(tr_("API Key:"), this);
    layout->addWidget(keyLabel);
    m_edit = new QLineEdit(this);
    // A secret: shown only while it is being typed or pasted.
    m_edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_edit->setObjectName(QStringLiteral("edAPIKey"));
    m_edit->setMinimumWidth(360);
    keyLabel->setBuddy(m_edit);
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(tr_("OK"), this);
    m_ok->setObjectName(QStringLiteral("btOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr_("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Enter anywhere (the edit box included) presses the default button, OK.
    connect(m_edit, &QLineEdit::returnPressed, m_ok, [this] {
        // The guard keeps Enter from confirming while OK is disabled.
        if (m_ok->isEnabled())
            m_ok->click();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_tag = 1;
        done(QDialog::Accepted);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

bool TFormAPIKey::ask(const QString& key) {
    // Reset on each run: Cancel and the window's close button never set it, so after an earlier
    // confirmed run they still yield false.
    m_tag = 0;
    m_edit->setText(key);
    m_edit->setFocus();
    // With a driver installed, the dialog is shown without a modal loop and the driver is called
    // with it instead of exec(). The tag it leaves decides the result the same way.
    if (aiDialogDriver()) {
        show();
        aiDialogDriver()(*this);
        hide();
    } else {
        exec();
    }
    return m_tag == 1;
}

QString TFormAPIKey::key() const {
    return m_edit->text();
}

} // namespace kestrova
