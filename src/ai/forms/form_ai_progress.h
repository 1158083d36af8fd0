#pragma once
// The AI dialog: one card per purpose. The parameter cards are shown modally; the progress card
// is not (the user keeps editing while a request runs).
#include "ai/ai_request.h"
#include "ai/forms/ai_dialog_driver.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kestrova {

class TFormAIProgress : public QDialog {
    Q_OBJECT
public:
    enum Card {
        CardRecolor,
        CardOutpaint,
        CardProgress,
        CardReplaceByDescription,
        CardReplaceSelection,
        CardReplaceBackground,
        CardUpscale
    };

    explicit TFormAIProgress(QWidget* parent = nullptr);

    // Shows `card` titled `title` and waits for OK or Cancel; true when confirmed (tag 1).
    bool askParameters(Card card, const QString& title);
    // Shows the progress card for the operation captioned `caption`, without blocking.
    void showProgress(const QString& caption);
    void clearLog();
    void appendLog(const QString& line);
    QString logText() const;

    // The text boxes of the card last confirmed: first and second description.
    QString prompt1() const;
    QString prompt2() const;
    int offsetLeft() const { return m_prev[0]; }
    int offsetTop() const { return m_prev[1]; }
    int offsetRight() const { return m_prev[2]; }
    int offsetBottom() const { return m_prev[3]; }
    AiRequest::Upscale upscaleKind() const;
    Card currentCard() const;
    int tag() const { return m_tag; }

    // The extend command's live preview: called with the differences to the previous offsets
    // (left, top, right, bottom) whenever the four boxes hold valid, changed values.
    std::function<void(int, int, int, int)> outpaintPreview;
    // The request whose log the progress card shows (the latest one started).
    QPointer<QObject> currentRequest;

signals:
    // The progress card was closed ("Close" or the window's close button).
    void progressClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btGoClick();
    void btCloseClick();
    void offsetsChanged();
    void upscaleChanged();
    void setCard(Card card);
    void finishParameters(int tag);

    QStackedWidget* m_cards;
    QPushButton* m_go;
    QPushButton* m_close;
    QLabel* m_progress;
    QPlainTextEdit* m_memo;
    QLineEdit* m_offsets[4];
    QComboBox* m_upscale;
    QLabel* m_upscaleDescription;
    QLabel* m_upscalePromptLabel;
    QPlainTextEdit* m_upscalePrompt;
    QPlainTextEdit* m_texts[7][2] = {};
    int m_prev[4] = {0, 0, 0, 0};
    bool m_skipChange = false;
    int m_tag = 0;
    bool m_asking = false;
};

} // namespace kestrova
