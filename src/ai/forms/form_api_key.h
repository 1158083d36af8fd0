#pragma once
// The API key dialog of the generative AI commands: the key as typed, a link to the service's
// sign-up page, Enter acting as OK.
#include "ai/forms/ai_dialog_driver.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestrova {

// Where the API key dialog's link leads.
inline constexpr const char* kAiSignUpAddress = "https://platform.stability.ai/account/keys";

class TFormAPIKey : public QDialog {
    Q_OBJECT
public:
    explicit TFormAPIKey(QWidget* parent = nullptr);
    // Runs the dialog prefilled with `key`; true when confirmed with OK (tag 1).
    bool ask(const QString& key);
    QString key() const;
    int tag() const { return m_tag; }

private:
    QLineEdit* m_edit;
    QPushButton* m_ok;
    int m_tag = 0;
};

} // namespace kestrova
