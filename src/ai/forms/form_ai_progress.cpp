/*
 * Builds the AI dialog: a stack of cards in Card order, one for each command's parameters plus a
 * progress card with a log, and one OK/Cancel pair for all of them. askParameters resets the
 * inputs, shows a card and waits, either on exec or on the test driver, until finishParameters
 * records tag 1 from a validated OK or tag 0 from cancel, Escape or close. On the outpaint card
 * each valid offset edit reports only its change since the last valid values through
 * outpaintPreview, which runCommand sets around the call. showProgress then reuses the same dialog
 * without modality, and closing it there emits progressClosed.
 */
#include "ai/forms/form_ai_progress.h"

#include "services/translation/translator.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

QString tr_(const char* text) {
    return TranslateString(QString::fromUtf8(text));
}

// A label asking for a description, with its second line.
QLabel* describeLabel(const char* text, QWidget* parent) {
    // Every description label gets the English-only note as its second line.
    auto* label = new QLabel(tr_(text) + QLatin1Char('\n') + tr_("Only English language accepted!"), parent);
    label->setWordWrap(true);
    return label;
}

QPlainTextEdit* textBox(const char* name, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setTabChangesFocus(true);
    box->setFixedHeight(56);
    return box;
}

// The index order must match AiRequest::Upscale, because upscaleKind casts the combo index; index
// 2 is "Fast", which takes no prompt.
const char* const kUpscaleItems[] = {"Conservative", "Creative", "Fast"};
const char* const kUpscaleDescriptions[] = {"Preserve the image integrity with minimal modifications",
                                            "Apply significant reinterpretation for good quality",
                                            "Process image quickly"};

} // namespace

TFormAIProgress::TFormAIProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormAIProgress"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    m_cards = new QStackedWidget(this);
    m_cards->setObjectName(QStringLiteral("CardPanel1"));
    layout->addWidget(m_cards);

    auto addCard = [this](const char* name) {
        auto* card = new QWidget(m_cards);
        card->setObjectName(QString::fromLatin1(name));
        m_cards->addWidget(card);
        return card;
    };
    // Cards in the order of Card.
    {
        QWidget* c = addCard("CardRecolor");
        auto* l = new QVBoxLayout(c);
        l->addWidget(describeLabel("Describe what object must be found (example: Lighthouse):", c));
        // m_texts is indexed by card number and then by box. prompt1, prompt2 and askParameters
        // skip the entries of cards that have no box.
        l->addWidget(m_texts[CardRecolor][0] = textBox("memoRecolorSelect", c));
        l->addWidget(
            describeLabel("Describe how the object must be recolored (example: Lighthouse in pink):", c));
        l->addWidget(m_texts[CardRecolor][1] = textBox("memoRecolorPrompt", c));
    }
    {
        QWidget* c = addCard("CardOutpaint");
        auto* l = new QGridLayout(c);
        l->addWidget(new QLabel(tr_("Specify offsets for each side of the image:"), c), 0, 0, 1, 3);
        const char* names[4] = {"edLeft", "edTop", "edRight", "edBottom"};
        const char* labels[4] = {"Left (pixels):", "Top (pixels):", "Right (pixels):", "Bottom (pixels):"};
        // Points are (column, row): Left at column 0 row 2, Top at column 1 row 1, Right at column
        // 2 row 2 and Bottom at column 1 row 3, around the frame at column 1 row 2.
        const QPoint cells[4] = {{0, 2}, {1, 1}, {2, 2}, {1, 3}}; // column, row around the frame
        for (int i = 0; i < 4; ++i) {
            auto* box = new QWidget(c);
            auto* bl = new QVBoxLayout(box);
            bl->setContentsMargins(0, 0, 0, 0);
            bl->addWidget(new QLabel(tr_(labels[i]), box));
            m_offsets[i] = new QLineEdit(QStringLiteral("0"), box);
            m_offsets[i]->setObjectName(QString::fromLatin1(names[i]));
            bl->addWidget(m_offsets[i]);
            l->addWidget(box, cells[i].y(), cells[i].x());
            // Every keystroke in an offset box reruns offsetsChanged.
            connect(m_offsets[i], &QLineEdit::textChanged, this, [this] { offsetsChanged(); });
        }
        auto* frame = new QFrame(c);
        frame->setFrameShape(QFrame::Box);
        frame->setMinimumSize(90, 60);
        l->addWidget(frame, 2, 1);
    }
    {
        QWidget* c = addCard("CardProgress");
        auto* l = new QVBoxLayout(c);
        m_progress = new QLabel(c);
        m_progress->setObjectName(QStringLiteral("lblProgress"));
        l->addWidget(m_progress);
        m_memo = new QPlainTextEdit(c);
        m_memo->setObjectName(QStringLiteral("Memo1"));
        m_memo->setReadOnly(true);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        l->addWidget(m_memo);
    }
    {
        QWidget* c = addCard("CardReplaceByDescription");
        auto* l = new QVBoxLayout(c);
        l->addWidget(describeLabel("Describe what object must be found (example: Lighthouse):", c));
        l->addWidget(m_texts[CardReplaceByDescription][0] = textBox("memoReplaceSearch", c));
        l->addWidget(describeLabel("Specify what should replace the found object (example: Church):", c));
        l->addWidget(m_texts[CardReplaceByDescription][1] = textBox("memoReplacePrompt", c));
    }
    {
        QWidget* c = addCard("CardReplaceSelection");
        auto* l = new QVBoxLayout(c);
        l->addWidget(describeLabel("Specify what the selected area should be replaced with:", c));
        l->addWidget(m_texts[CardReplaceSelection][0] = textBox("memoReplaceSelection", c));
        l->addStretch();
    }
    {
        QWidget* c = addCard("CardReplaceBackground");
        auto* l = new QVBoxLayout(c);
        l->addWidget(describeLabel("Describe new background:", c));
        l->addWidget(m_texts[CardReplaceBackground][0] = textBox("memoBackground", c));
        l->addStretch();
    }
    {
        QWidget* c = addCard("CardUpscale");
        auto* l = new QGridLayout(c);
        l->addWidget(new QLabel(tr_("Select what type of upscaling do you want to apply:"), c), 0, 0, 1, 3);
        l->addWidget(new QLabel(tr_("Type:"), c), 1, 0);
        m_upscale = new QComboBox(c);
        m_upscale->setObjectName(QStringLiteral("cbUpscaleType"));
        for (const char* item : kUpscaleItems)
            m_upscale->addItem(QString::fromLatin1(item)); // not translated
        l->addWidget(m_upscale, 1, 1);
        m_upscaleDescription = new QLabel(c);
        m_upscaleDescription->setObjectName(QStringLiteral("lblUpscaleDescription"));
        m_upscaleDescription->setWordWrap(true);
        l->addWidget(m_upscaleDescription, 1, 2);
        m_upscalePromptLabel = describeLabel("Description of original image:", c);
        m_upscalePromptLabel->setObjectName(QStringLiteral("lblUpscalePrompt"));
        l->addWidget(m_upscalePromptLabel, 2, 0, 1, 3);
        m_upscalePrompt = m_texts[CardUpscale][0] = textBox("memoUpscale", c);
        l->addWidget(m_upscalePrompt, 3, 0, 1, 3);
        connect(m_upscale, &QComboBox::currentIndexChanged, this, [this] { upscaleChanged(); });
        // Run once here so the description matches the initial selection.
        upscaleChanged();
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_go = new QPushButton(tr_("OK"), this);
    m_go->setObjectName(QStringLiteral("btGo"));
    // Auto-default is off, so Return reaches keyPressEvent and goes through btGoClick's checks.
    m_go->setAutoDefault(false);
    m_close = new QPushButton(tr_("Cancel"), this);
    m_close->setObjectName(QStringLiteral("btClose"));
    m_close->setAutoDefault(false);
    buttons->addWidget(m_go);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_go, &QPushButton::clicked, this, [this] { btGoClick(); });
    connect(m_close, &QPushButton::clicked, this, [this] { btCloseClick(); });
    // The size is fixed at the layout's hint, but never below 480x300.
    setFixedSize(sizeHint().expandedTo(QSize(480, 300)));
}

TFormAIProgress::Card TFormAIProgress::currentCard() const {
    return Card(m_cards->currentIndex());
}

void TFormAIProgress::setCard(Card card) {
    m_cards->setCurrentIndex(int(card));
    // askParameters overrides this title right after it switches cards.
    if (card == CardProgress)
        setWindowTitle(tr_("Image Processing with AI"));
}

bool TFormAIProgress::askParameters(Card card, const QString& title) {
    // Reset so that any exit without finishParameters(1) reads as cancelled.
    m_tag = 0;
    m_asking = true;
    // Every text box starts empty; the offsets start at 0 without moving the canvas.
    for (auto& pair : m_texts)
        for (QPlainTextEdit* box : pair)
            if (box)
                box->clear();
    // m_skipChange keeps offsetsChanged from sending previews during the reset. m_prev is zeroed,
    // so the next edit reports its full value; typing 20 in Left sends dl 20.
    m_skipChange = true;
    for (QLineEdit* e : m_offsets)
        e->setText(QStringLiteral("0"));
    m_skipChange = false;
    std::fill(std::begin(m_prev), std::end(m_prev), 0);
    upscaleChanged();
    m_go->setEnabled(true);
    m_go->setText(tr_("OK"));
    m_close->setText(tr_("Cancel"));
    setCard(card);
    setWindowTitle(title);
    // With a driver, the dialog is shown without modality and the driver presses the buttons; if
    // the driver returns while the dialog is still asking, that counts as a cancel.
    if (aiDialogDriver()) {
        setModal(false);
        show();
        aiDialogDriver()(*this);
        if (m_asking)
            finishParameters(0);
    } else {
        setModal(true);
        // exec blocks until finishParameters calls done; a close request goes through closeEvent.
        exec();
        if (m_asking)
            finishParameters(0);
    }
    return m_tag == 1;
}

void TFormAIProgress::finishParameters(int tag) {
    m_asking = false;
    m_tag = tag;
    // On a cancelled outpaint, resetting to 0 lets offsetsChanged send the negated totals, e.g.
    // Left 20 sends -20. outpaintPreview is still set at this point, so the preview is undone.
    if (tag == 0 && currentCard() == CardOutpaint) {
        // Not confirmed: the boxes go back to 0 and the preview takes its margins off again.
        m_skipChange = true;
        for (QLineEdit* e : m_offsets)
            e->setText(QStringLiteral("0"));
        m_skipChange = false;
        offsetsChanged();
    }
    done(tag == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void TFormAIProgress::showProgress(const QString& caption) {
    m_asking = false;
    // OK stays disabled while progress is shown, and btGoClick also refuses when nothing is being
    // asked.
    m_go->setEnabled(false);
    m_progress->setText(caption + QStringLiteral("..."));
    m_close->setText(tr_("Close"));
    setCard(CardProgress);
    setModal(false);
    show();
    raise();
}

void TFormAIProgress::clearLog() {
    m_memo->clear();
}

void TFormAIProgress::appendLog(const QString& line) {
    // The whole text is rebuilt for each line, then scrolled to the end.
    m_memo->setPlainText(m_memo->toPlainText() + line + QLatin1Char('\n'));
    m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
}

QString TFormAIProgress::logText() const {
    return m_memo->toPlainText();
}

QString TFormAIProgress::prompt1() const {
    // The prompts come from the boxes of the card shown now, so they must be read before
    // showProgress switches to the progress card.
    const int card = m_cards->currentIndex();
    return m_texts[card][0] ? m_texts[card][0]->toPlainText() : QString();
}

QString TFormAIProgress::prompt2() const {
    const int card = m_cards->currentIndex();
    return m_texts[card][1] ? m_texts[card][1]->toPlainText() : QString();
}

AiRequest::Upscale TFormAIProgress::upscaleKind() const {
    // Clamped so that an index of -1 maps to the first kind.
    return AiRequest::Upscale(std::clamp(m_upscale->currentIndex(), 0, 2));
}

void TFormAIProgress::upscaleChanged() {
    const int i = std::clamp(m_upscale->currentIndex(), 0, 2);
    m_upscaleDescription->setText(tr_(kUpscaleDescriptions[i]));
    const bool withPrompt = i != 2; // "Fast" takes no description
    m_upscalePromptLabel->setVisible(withPrompt);
    m_upscalePrompt->setVisible(withPrompt);
}

void TFormAIProgress::offsetsChanged() {
    if (m_skipChange)
        return;
    // All four boxes must parse as non-negative integers. Otherwise OK is disabled and m_prev is
    // kept, so the next valid edit sends the change from the last valid values: Left 20, then
    // "2a", then 25 sends +5.
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m_offsets[i]->text().trimmed().toInt(&ok);
        if (!ok || v[i] < 0) {
            m_go->setEnabled(false); // invalid offset values: the canvas stays
            return;
        }
    }
    // The preview is called only when some value changed, and only while runCommand has set
    // outpaintPreview.
    if (outpaintPreview && (v[0] != m_prev[0] || v[1] != m_prev[1] || v[2] != m_prev[2] || v[3] != m_prev[3]))
        outpaintPreview(v[0] - m_prev[0], v[1] - m_prev[1], v[2] - m_prev[2], v[3] - m_prev[3]);
    std::copy(std::begin(v), std::end(v), std::begin(m_prev));
    m_go->setEnabled(true);
}

void TFormAIProgress::btGoClick() {
    if (!m_asking || !m_go->isEnabled())
        return;
    QString message;
    switch (currentCard()) {
    case CardOutpaint:
        // Checks m_prev, the last valid offsets.
        if (!m_prev[0] && !m_prev[1] && !m_prev[2] && !m_prev[3])
            message = QStringLiteral("At least one offset value must be set.");
        break;
    case CardRecolor:
    case CardReplaceByDescription:
        // The texts are checked as typed, without trimming.
        if (prompt1().isEmpty() || prompt2().isEmpty())
            message = QStringLiteral("Both text fields must be filled in.");
        break;
    case CardReplaceSelection:
    case CardReplaceBackground:
        if (prompt1().isEmpty())
            message = QStringLiteral("The text field must be filled in.");
        break;
    default:
        break;
    }
    if (!message.isEmpty()) {
        // The warning leaves the card open for another try.
        TranslatedMessageDlg(message, MsgDlgType::Warning, mbOK, 0, this);
        return;
    }
    finishParameters(1);
}

void TFormAIProgress::btCloseClick() {
    // While asking, this is a cancel. During progress the dialog only hides and emits
    // progressClosed, which installAiCommands uses to cancel a polling job.
    if (m_asking) {
        finishParameters(0);
        return;
    }
    hide();
    emit progressClosed();
}

void TFormAIProgress::closeEvent(QCloseEvent* event) {
    // A close while asking is ignored and turned into a cancel, so done() ends the wait with tag
    // 0.
    if (m_asking) {
        event->ignore();
        finishParameters(0);
        return;
    }
    QDialog::closeEvent(event);
    emit progressClosed();
}

void TFormAIProgress::keyPressEvent(QKeyEvent* event) {
    // Escape goes through btCloseClick rather than QDialog's reject, so it either cancels properly
    // or emits progressClosed.
    if (event->key() == Qt::Key_Escape) {
        btCloseClick();
        return;
    }
    // Return confirms only while asking; otherwise it falls through to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_asking) {
        btGoClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kestrova
