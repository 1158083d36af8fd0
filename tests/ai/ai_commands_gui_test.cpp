// The Generative AI menu's commands on the real main window against the local service: what each
// command sends, the picture that lands, its undo step, the dialogs' cards and keys, failures,
// deferred jobs and the "new variant" mode.
#include "ai/ai_log.h"
#include "ai/ai_service_client.h"
#include "ai/commands/ai_commands.h"
#include "ai/forms/form_ai_progress.h"
#include "ai/forms/form_api_key.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/selection.h"
#include "engine/history/undo_store.h"
#include "local_ai_service.h"
#include "support/window_test.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// The fixture page is 96 × 72; the expected sizes below are built from these.
constexpr int kW = 96;
constexpr int kH = 72;

// The fixture's colour at (x, y): no two pixels of a row or column alike.
QColor original(int x, int y) {
    return QColor(10 + 2 * x, 5 + 3 * y, 200 - x);
}

// The colour the local service derives from a prompt: the first three bytes of its SHA-256.
QColor promptColour(const QString& text) {
    const QByteArray d = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QColor(quint8(d[0]), quint8(d[1]), quint8(d[2]));
}

// Half and half with the prompt's colour, rounded up.
QColor tinted(const QColor& c, const QColor& p) {
    return QColor((c.red() + p.red() + 1) / 2, (c.green() + p.green() + 1) / 2,
                  (c.blue() + p.blue() + 1) / 2);
}

// The raw QRgb, so qAlpha and exact equality can be checked.
QRgb rgba(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

// Each test gets a fresh main window with one page holding the original() pattern, a key for the
// shared local service, and hooks that answer the AI dialogs.
class AiCommandsTest : public WindowTest {
protected:
    static void SetUpTestSuite() { s_service = new LocalAiService(); }
    static void TearDownTestSuite() {
        delete s_service;
        s_service = nullptr;
    }

    // The service and the log file are cleared before the window exists, and the key is set before
    // any command runs; removing the log file lets later checks of its text see only this test.
    void SetUp() override {
        if (!s_service->isRunning())
            GTEST_SKIP() << "python3 or the local AI service is not available";
        WindowTest::SetUp();
        s_service->reset();
        QFile::remove(aiLogFilePath());
        setAiResultAsNewVariant(false);
        window = std::make_unique<MainWindow>();
        window->show();
        setKey(kLocalAiKey);
        // Every AI dialog passes through here instead of waiting for the user: opened counts them,
        // and a card or key dialog goes to onCard or onKey when that is set.
        setAiDialogDriver([this](QDialog& d) {
            ++opened;
            if (auto* f = qobject_cast<TFormAIProgress*>(&d); f && onCard)
                onCard(*f);
            if (auto* f = qobject_cast<TFormAPIKey*>(&d); f && onKey)
                onKey(*f);
        });
        // One page of kW × kH, which is then filled with the pattern and marked changed so views
        // and actions update before the first command.
        view = window->CreateEditorTab("/photos/ai.png", 0, true, kW, kH, 1, Qt::white, 72);
        QImage image(kW, kH, QImage::Format_RGB888);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                image.setPixelColor(x, y, original(x, y));
        layer().setBitmap(Bitmap::fromQImage(image));
        view->documentChanged();
        // Refreshes action states so that run() finds the AI commands enabled.
        window->UpdateButtonStatus();
        QApplication::processEvents();
    }
    // The hooks are cleared before the window goes, so no dialog reaches a driver that captured
    // this fixture; the shared client is released last.
    void TearDown() override {
        setAiDialogDriver({});
        setAiSelectionProvider({});
        setAiResultAsNewVariant(false);
        window.reset();
        releaseAiClient();
        WindowTest::TearDown();
    }

    // The key as the user confirmed it, with a client pointed at the local service.
    void setKey(const QString& key) {
        window->toolState().fAPIKey = key;
        if (AiClient* client = recreateAiClient(key)) {
            AiClientConfig config;
            config.baseUrl = s_service->url();
            config.timeoutMs = 10000;
            config.pollIntervalMs = 50;
            client->setConfig(config);
        }
    }

    // The page's first layer, which is a raster layer in this fixture.
    RasterLayer& layer() { return static_cast<RasterLayer&>(view->document().layers().at(0)); }
    // Converted to ARGB32 so that alpha can be read and whole images compared.
    QImage layerImage() { return layer().bitmap().toQImage().convertToFormat(QImage::Format_ARGB32); }
    UndoStore& undo() { return view->document().undoStore(); }
    TFormAIProgress& form() { return *aiProgressForm(*window); }
    // The progress card's log, where the commands write their progress and errors.
    QString log() { return form().logText(); }

    // Fails the test when the action is missing or disabled; otherwise triggers it as a menu click
    // would.
    void run(const char* action) {
        QAction* a = window->action(QString::fromLatin1(action));
        ASSERT_TRUE(a && a->isEnabled()) << action;
        a->trigger();
    }
    bool waitForLog(const QString& text) {
        return waitUntil([&] { return log().contains(text); });
    }
    // Line edits and plain-text edits are filled; any other widget is left as it is.
    static void type(QWidget* box, const QString& text) {
        if (auto* e = qobject_cast<QLineEdit*>(box))
            e->setText(text);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(box))
            p->setPlainText(text);
    }
    template <class T> static T* child(QWidget& parent, const char* name) {
        return parent.findChild<T*>(QString::fromLatin1(name));
    }
    // A card answer that types `texts` (object name, text) and presses OK.
    static std::function<void(TFormAIProgress&)> fill(std::vector<std::pair<const char*, QString>> texts,
                                                      int upscale = -1) {
        // An upscale index of −1 leaves the combo box alone; otherwise it is set before the texts
        // are typed.
        return [texts, upscale](TFormAIProgress& f) {
            if (upscale >= 0)
                child<QComboBox>(f, "cbUpscaleType")->setCurrentIndex(upscale);
            for (const auto& [name, text] : texts)
                type(child<QWidget>(f, name), text);
            child<QPushButton>(f, "btGo")->click();
        };
    }

    static LocalAiService* s_service;
    std::unique_ptr<MainWindow> window;
    VariantView* view = nullptr;
    // A null handler leaves the matching dialog to itself.
    std::function<void(TFormAIProgress&)> onCard;
    std::function<void(TFormAPIKey&)> onKey;
    // Number of AI dialogs shown since it was last reset.
    int opened = 0;
};

LocalAiService* AiCommandsTest::s_service = nullptr;

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // Named open to match the method name passed to setUrlHandler.
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

TEST_F(AiCommandsTest, EachCommandSendsItsFieldsAndItsAnswerLandsAsOneUndoStep) {
    // An elliptic selection (not a rectangle) for the two commands that need one.
    Selection selection(QSize(kW, kH));
    // An ellipse in the 30 × 24 box at (20, 10), centred at (35, 22) with half-axes 15 and 12;
    // (30, 18) is inside, since (5/15)² + (4/12)² = 0.22 < 1.
    selection.selectEllipse(QRectF(20, 10, 30, 24), SelectionMode::Replace, false);
    // The AI commands ask this provider, so they all see the test's selection.
    setAiSelectionProvider([&selection](VariantView&) { return &selection; });

    // cut marks the commands that first cut the selection, which leaves a separate "Cut" step
    // before their own.
    struct Case {
        const char* action;
        std::function<void(TFormAIProgress&)> card; // null: the command shows no card
        QString route;
        QStringList fields; // after the picture part, "output_format" last
        QString imageField;
        QSize landed;
        std::function<void(const QImage&)> check;
        bool cut = false;
    };
    const QString rb = QStringLiteral("a sunny beach");
    // For upscale, combo index 2 picks the fast route and index 1 the creative one, and a source
    // pixel (x, y) is expected inside its doubled block, for example (31, 17) at (63, 34).
    const std::vector<Case> cases = {
        {"ActionAI_Erase",
         nullptr,
         "v2beta/stable-image/edit/erase",
         {"output_format=png"},
         "image",
         {kW, kH},
         [](const QImage& r) {
             // The hole is filled with one colour, opaque; the rest is as it was.
             EXPECT_EQ(qAlpha(rgba(r, 35, 22)), 255);
             // Two points inside the ellipse share one colour, so the hole was filled flat.
             EXPECT_EQ(rgba(r, 35, 22), rgba(r, 30, 18));
             // Points outside the ellipse keep the pattern.
             EXPECT_EQ(QColor(rgba(r, 5, 60)), original(5, 60));
             EXPECT_EQ(QColor(rgba(r, 90, 3)), original(90, 3));
         },
         true},
        {"ActionAI_Replace",
         fill({{"memoReplaceSelection", "a red\nballoon"}}),
         "v2beta/stable-image/edit/inpaint",
         {"prompt=a red\nballoon", "output_format=png"},
         "image",
         {kW, kH},
         [](const QImage& r) {
             EXPECT_EQ(qAlpha(rgba(r, 35, 22)), 255);
             EXPECT_EQ(QColor(rgba(r, 5, 60)), original(5, 60));
         },
         true},
        {"ActionAI_ReplaceByDescription",
         fill({{"memoReplaceSearch", "Lighthouse"}, {"memoReplacePrompt", "Church"}}),
         "v2beta/stable-image/edit/search-and-replace",
         {"prompt=Church", "search_prompt=Lighthouse", "output_format=png"},
         "image",
         {kW, kH},
         [](const QImage& r) {
             // The service tints by the hash of "search/prompt"; (48, 36) lies in the area it
             // treats as found, (10, 36) outside it.
             EXPECT_EQ(QColor(rgba(r, 48, 36)), tinted(original(48, 36), promptColour("Lighthouse/Church")));
             EXPECT_EQ(QColor(rgba(r, 10, 36)), original(10, 36)); // outside the searched third
         }},
        {"ActionAI_Recolor",
         fill({{"memoRecolorSelect", "Lighthouse"}, {"memoRecolorPrompt", "Lighthouse in pink"}}),
         "v2beta/stable-image/edit/search-and-recolor",
         {"prompt=Lighthouse in pink", "select_prompt=Lighthouse", "output_format=png"},
         "image",
         {kW, kH},
         [](const QImage& r) {
             EXPECT_EQ(QColor(rgba(r, 40, 30)),
                       tinted(original(40, 30), promptColour("Lighthouse/Lighthouse in pink")));
         }},
        {"ActionAI_RemoveBackground",
         nullptr,
         "v2beta/stable-image/edit/remove-background",
         {"output_format=png"},
         "image",
         {kW, kH},
         [](const QImage& r) {
             // Both corners fall outside the kept ellipse and come back transparent, while the
             // centre is kept.
             EXPECT_EQ(qAlpha(rgba(r, 0, 0)), 0);
             EXPECT_EQ(qAlpha(rgba(r, 95, 71)), 0);
             EXPECT_EQ(r.pixelColor(48, 36), original(48, 36));
         }},
        {"ActionAI_ReplaceBackground",
         fill({{"memoBackground", rb}}),
         "v2beta/stable-image/edit/replace-background-and-relight",
         {"background_prompt=" + rb, "output_format=png"},
         "subject_image",
         {kW, kH},
         [rb](const QImage& r) {
             // The new background takes the prompt's colour, and the subject's centre keeps the
             // pattern.
             EXPECT_EQ(r.pixelColor(0, 0), promptColour(rb));
             EXPECT_EQ(r.pixelColor(48, 36), original(48, 36));
         }},
        {"ActionAI_Outpaint",
         fill({{"edLeft", "20"}}),
         "v2beta/stable-image/edit/outpaint",
         {"left=20", "up=0", "right=0", "down=0", "output_format=png"},
         "image",
         {kW + 20, kH},
         [](const QImage& r) {
             // 20 columns are added on the left, so source (7, 9) lands at (27, 9).
             EXPECT_EQ(r.pixelColor(20 + 7, 9), original(7, 9));
             // The margin takes the edge column blurred over 9 rows: green averages 3·36+5.
             EXPECT_EQ(r.pixelColor(0, 36), QColor(10, 113, 200));
         }},
        {"ActionAI_Upscale",
         fill({}, 2),
         "v2beta/stable-image/upscale/fast",
         {"output_format=png"},
         "image",
         {2 * kW, 2 * kH},
         [](const QImage& r) { EXPECT_EQ(r.pixelColor(2 * 31 + 1, 2 * 17), original(31, 17)); }},
        {"ActionAI_Upscale",
         fill({{"memoUpscale", "a harbour"}}, 1),
         "v2beta/stable-image/upscale/creative",
         {"prompt=a harbour", "output_format=png"},
         "image",
         {2 * kW, 2 * kH},
         [](const QImage& r) { EXPECT_EQ(r.pixelColor(2 * 40, 2 * 30 + 1), original(40, 30)); }},
    };

    // The starting picture, against which each undo is compared.
    const QImage fixture = layerImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        // Each case starts from the fixture.
        while (undo().canUndo())
            undo().undo();
        view->documentChanged();
        ASSERT_EQ(layer().bitmap().size(), QSize(kW, kH));
        s_service->reset();
        // Selected again each time, because a cut command empties the selection.
        selection.selectEllipse(QRectF(20, 10, 30, 24), SelectionMode::Replace, false);
        opened = 0;
        onCard = c.card;
        const int stepsBefore = undo().undoCount();
        if (c.cut) // the cut area shows transparent until the answer arrives
            s_service->setMode({{"stall_ms", 400}, {"once", true}});
        run(c.action);
        // One dialog for commands with a card, none for the others.
        EXPECT_EQ(opened, c.card ? 1 : 0);
        // The progress card stays open but non-modal while the request runs.
        EXPECT_FALSE(form().isModal());
        EXPECT_TRUE(form().isVisible());
        if (c.cut) {
            EXPECT_TRUE(selection.isEmpty()); // deselected after the cut
            // Inside the ellipse the cut left transparency; outside it the pattern stays opaque.
            EXPECT_EQ(qAlpha(rgba(layerImage(), 35, 22)), 0);
            EXPECT_EQ(qAlpha(rgba(layerImage(), 5, 60)), 255);
        }
        ASSERT_TRUE(waitForLog("Operation ended successfully")) << log().toStdString();
        // The log line can come before the picture is in the layer, so the size is awaited
        // separately.
        ASSERT_TRUE(waitUntil([&] { return layer().bitmap().size() == c.landed; }));

        const QJsonArray requests = s_service->requests();
        ASSERT_FALSE(requests.isEmpty());
        // The first request is the POST; for a deferred job any polls follow it.
        const QJsonObject sent = requests.first().toObject();
        EXPECT_EQ(sent["path"].toString(), "/" + c.route);
        const QJsonArray fields = sent["fields"].toArray();
        ASSERT_EQ(fields.size(), c.fields.size() + 1);
        EXPECT_EQ(fields[0].toObject()["name"].toString(), c.imageField);
        for (int i = 0; i < c.fields.size(); ++i) {
            const QJsonObject f = fields[i + 1].toObject();
            EXPECT_EQ(f["name"].toString() + "=" + f["value"].toString(), c.fields[i]);
        }
        c.check(layerImage());
        // One step named after the command (after the cut's own step).
        const QString caption =
            window->action(QString::fromLatin1(c.action))->text().remove("...").remove('&');
        EXPECT_EQ(undo().undoCount(), stepsBefore + (c.cut ? 2 : 1));
        EXPECT_EQ(undo().undoCaption(0), caption);
        if (c.cut) {
            EXPECT_EQ(undo().undoCaption(1), "Cut");
        }
        // Undo gives back the picture as sent (the fixture, or the fixture with the cut), redo
        // the answer, pixel for pixel.
        const QImage landed = layerImage();
        undo().undo();
        view->documentChanged();
        EXPECT_EQ(layer().bitmap().size(), QSize(kW, kH));
        if (c.cut) {
            EXPECT_EQ(qAlpha(rgba(layerImage(), 35, 22)), 0);
            EXPECT_EQ(QColor(rgba(layerImage(), 5, 60)), original(5, 60));
        } else {
            // Without a cut, undo must give back the fixture exactly.
            EXPECT_EQ(layerImage(), fixture);
        }
        undo().redo();
        EXPECT_EQ(layerImage(), landed);
        // Hidden so that the next case can check it is shown again.
        form().hide();
    }
}

TEST_F(AiCommandsTest, ABlankOrSpacesOnlyKeyOpensTheKeyDialogAndSendsNothing) {
    struct Case {
        QString stored;
        QString typed;
        bool client;
    };
    // A blank key typed over a blank stored one, an empty key over spaces, and a real key over a
    // blank one; only the last builds a client.
    const Case cases[] = {{"", "   ", false}, {"  ", "", false}, {"", kLocalAiKey, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + "|" + c.typed.toStdString());
        setKey(c.stored);
        messages.clear();
        opened = 0;
        QString prefilled;
        // Records the prefilled text, types the case's key and confirms with Return.
        onKey = [&](TFormAPIKey& f) {
            auto* edit = child<QLineEdit>(f, "edAPIKey");
            prefilled = edit->text();
            edit->setText(c.typed);
            QTest::keyClick(edit, Qt::Key_Return); // Enter acts as OK
        };
        run("ActionAI_RemoveBackground");
        // The warning comes once, and then the key dialog opens.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "You need to set API key before to use AI functions.");
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(prefilled, c.stored);
        EXPECT_EQ(window->toolState().fAPIKey, c.typed); // kept as typed
        EXPECT_EQ(aiClient() != nullptr, c.client);
        EXPECT_EQ(undo().undoCount(), 0);
    }
    // Lets any queued work run before checking that nothing was sent.
    QApplication::processEvents();
    EXPECT_TRUE(s_service->requests().isEmpty());

    // The sign-up link opens the address in the browser.
    UrlCatcher catcher;
    // https links go to the catcher's open slot instead of a browser until the handler is unset.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QLabel* link = child<QLabel>(*aiKeyForm(*window), "lblLink");
    ASSERT_TRUE(link);
    // Emitting the signal directly acts as a click on the link.
    emit link->linkActivated(QString::fromLatin1(kAiSignUpAddress));
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, QStringList{QString::fromLatin1(kAiSignUpAddress)});
}

TEST_F(AiCommandsTest, WhileARequestRunsTheUserWorksOnAndItsAnswerLandsWhereItCameFrom) {
    // A 600 ms stall keeps the request in flight while another page opens.
    s_service->setMode({{"stall_ms", 600}, {"once", true}});
    run("ActionAI_RemoveBackground");
    // Nothing modal: another page opens and is edited while the request runs.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The new page becomes the active one.
    VariantView* other = window->CreateEditorTab("/photos/other.png", 0, true, kW, kH, 1, Qt::white, 72);
    ASSERT_NE(other, view);
    ASSERT_EQ(window->ActiveImageEnView(), other);
    // The other page's pixels before the answer arrives, to show the answer does not touch them.
    const QImage otherBefore = static_cast<RasterLayer&>(other->document().layers().at(0))
                                   .bitmap()
                                   .toQImage()
                                   .convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(waitForLog("Operation ended successfully"));
    EXPECT_EQ(qAlpha(rgba(layerImage(), 0, 0)), 0); // landed in the page that sent it
    EXPECT_EQ(undo().undoCount(), 1);
    EXPECT_TRUE(view->document().isModified());
    EXPECT_EQ(static_cast<RasterLayer&>(other->document().layers().at(0))
                  .bitmap()
                  .toQImage()
                  .convertToFormat(QImage::Format_ARGB32),
              otherBefore);
    EXPECT_EQ(other->document().undoStore().undoCount(), 0);
}

TEST_F(AiCommandsTest, CancellingACardSendsNothingAndLeavesNoStep) {
    // Recolor: cancelled after typing; an empty field is refused with the design's message first.
    onCard = [&](TFormAIProgress& f) {
        type(child<QWidget>(f, "memoRecolorSelect"), "Lighthouse");
        child<QPushButton>(f, "btGo")->click();
        EXPECT_TRUE(f.isVisible());
        child<QPushButton>(f, "btClose")->click();
    };
    run("ActionAI_Recolor");
    EXPECT_EQ(messages, std::vector<QString>{"Both text fields must be filled in."});

    // Extend: the preview follows the boxes at once; a minus sign disables OK; Cancel restores.
    const QImage before = layerImage();
    // Margins update the layer at once: 100 on the left gives 196 × 72 with the pattern shifted
    // 100 columns, and four margins of 50 give 196 × 172.
    onCard = [&](TFormAIProgress& f) {
        auto* go = child<QPushButton>(f, "btGo");
        type(child<QWidget>(f, "edLeft"), "100");
        EXPECT_EQ(layer().bitmap().size(), QSize(kW + 100, kH));
        EXPECT_EQ(layerImage().pixelColor(100 + 3, 4), original(3, 4));
        type(child<QWidget>(f, "edLeft"), "0");
        EXPECT_EQ(layer().bitmap().size(), QSize(kW, kH));
        for (const char* box : {"edLeft", "edTop", "edRight", "edBottom"})
            type(child<QWidget>(f, box), "50");
        EXPECT_EQ(layer().bitmap().size(), QSize(kW + 100, kH + 100));
        // "-" and "x1" are not numbers, so OK is disabled until a valid value returns.
        type(child<QWidget>(f, "edTop"), "-");
        EXPECT_FALSE(go->isEnabled());
        type(child<QWidget>(f, "edTop"), "x1");
        EXPECT_FALSE(go->isEnabled());
        type(child<QWidget>(f, "edTop"), "50");
        EXPECT_TRUE(go->isEnabled());
        child<QPushButton>(f, "btClose")->click();
    };
    run("ActionAI_Outpaint");
    // Closing takes the preview margins off again.
    EXPECT_EQ(layerImage(), before);

    // Upscale: "Fast" hides the description, switching back shows it with its text kept.
    onCard = [&](TFormAIProgress& f) {
        auto* memo = child<QPlainTextEdit>(f, "memoUpscale");
        auto* list = child<QComboBox>(f, "cbUpscaleType");
        list->setCurrentIndex(0);
        memo->setPlainText("old town");
        // Index 2, the fast route, hides the description box.
        list->setCurrentIndex(2);
        EXPECT_FALSE(memo->isVisible());
        list->setCurrentIndex(0);
        EXPECT_TRUE(memo->isVisible());
        EXPECT_EQ(memo->toPlainText(), "old town");
        // Escape closes the card as Cancel would.
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    run("ActionAI_Upscale");

    // Erase without a selection says so and sends nothing.
    messages.clear();
    run("ActionAI_Erase");
    EXPECT_EQ(messages,
              std::vector<QString>{"Please select some area on image, then run again this operation."});

    // After all four commands: no undo step, card hidden, and no request at the service.
    QApplication::processEvents();
    EXPECT_EQ(undo().undoCount(), 0);
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(s_service->requests().isEmpty());
}

TEST_F(AiCommandsTest, ADeferredJobIsPolledUntilItsPageCloses) {
    // 1000 poll steps keep the job pending until the page closes.
    s_service->setMode({{"poll_steps", 1000}});
    onCard = fill({{"memoBackground", "snow"}});
    run("ActionAI_ReplaceBackground");
    // The POST plus at least two polls have been sent.
    ASSERT_TRUE(waitUntil([&] { return s_service->requests().size() >= 3; }));
    EXPECT_TRUE(log().contains("Operation in progress. Checking the result in"));
    // Answers the save question with No, so the page closes without saving.
    answer = mrNo; // do not save
    window->ActionCloseExecute();
    ASSERT_EQ(window->pgcEditor()->count(), 0);
    const int sent = s_service->requests().size();
    waitUntil([] { return false; }, 400);
    EXPECT_LE(s_service->requests().size(), sent + 1); // at most the fetch already on its way
    QFile file(aiLogFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log file records that the answer was dropped for the closed page.
    EXPECT_TRUE(file.readAll().contains("the view it was for is closed"));
}

TEST_F(AiCommandsTest, CloseOnTheProgressCardEndsThePolling) {
    s_service->setMode({{"poll_steps", 1000}});
    // Creative upscale is deferred, so it keeps polling.
    onCard = fill({{"memoUpscale", "a harbour"}}, 1);
    run("ActionAI_Upscale");
    ASSERT_TRUE(waitUntil([&] { return s_service->requests().size() >= 2; }));
    child<QPushButton>(form(), "btClose")->click();
    const int sent = s_service->requests().size();
    waitUntil([] { return false; }, 400);
    EXPECT_LE(s_service->requests().size(), sent + 1);
    // No upscaled picture landed; the layer keeps its size.
    EXPECT_EQ(layer().bitmap().size(), QSize(kW, kH));
}

TEST_F(AiCommandsTest, FailuresAreLoggedAndTheLayerStaysAsItWas) {
    const QImage before = layerImage();
    // A rejected key.
    setKey("sk-wrong-key-0000000000000000000000");
    run("ActionAI_RemoveBackground");
    ASSERT_TRUE(waitForLog("error (401) - type")) << log().toStdString();
    EXPECT_EQ(layerImage(), before);
    EXPECT_EQ(undo().undoCount(), 0);

    // A picture of the wrong size; and an extend whose request fails takes its margins off again.
    setKey(kLocalAiKey);
    // A 10 × 10 picture sent back in the success format; the layer is 96 × 72, so the command
    // refuses it.
    QImage small(10, 10, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    s_service->setMode({{"canned", QString("{\"image\":\"%1\",\"finish_reason\":\"SUCCESS\",\"seed\":1}")
                                       .arg(QString::fromLatin1(png.toBase64()))},
                        {"once", true}});
    run("ActionAI_RemoveBackground");
    ASSERT_TRUE(waitForLog("does not fit the layer")) << log().toStdString();
    EXPECT_EQ(layerImage(), before);

    s_service->setMode({{"fail_status", 500}, {"once", true}});
    // A right margin of 30 widens the layer as a preview before sending; after the 500 it must
    // shrink back.
    onCard = fill({{"edRight", "30"}});
    run("ActionAI_Outpaint");
    ASSERT_TRUE(waitForLog("error (500) - type")) << log().toStdString();
    // Lets the restore run before the layer is compared.
    QApplication::processEvents();
    EXPECT_EQ(layerImage(), before);
    EXPECT_EQ(undo().undoCount(), 0);
}

TEST_F(AiCommandsTest, WithTheSettingAnswersLandInNewVariantsNamedAfterTheCommand) {
    QAction* setting = window->findChild<QAction*>("ActionAI_ResultAsNewVariant");
    ASSERT_TRUE(setting);
    EXPECT_TRUE(window->menu("mnuAI")->actions().contains(setting));
    // Checking the menu item turns the setting on, as aiResultAsNewVariant() confirms.
    setting->setChecked(true);
    ASSERT_TRUE(aiResultAsNewVariant());
    const QImage before = layerImage();
    // Each run adds one variant to page 0, so after run n there are n + 1 views.
    for (int n = 1; n <= 2; ++n) {
        form().currentRequest = nullptr;
        run("ActionAI_RemoveBackground");
        ASSERT_TRUE(waitUntil([&] { return window->variantViews(0).size() == n + 1; }))
            << log().toStdString();
    }
    const QList<VariantView*> views = window->variantViews(0);
    // Variants are named after the command and numbered per run.
    EXPECT_EQ(views[1]->VersionName(), "Remove the background 1");
    EXPECT_EQ(views[2]->VersionName(), "Remove the background 2");
    const QImage landed = static_cast<RasterLayer&>(views[1]->document().layers().at(0))
                              .bitmap()
                              .toQImage()
                              .convertToFormat(QImage::Format_ARGB32);
    // The first new variant holds the answer: transparent corner, centre kept.
    EXPECT_EQ(qAlpha(landed.pixel(0, 0)), 0);
    EXPECT_EQ(landed.pixelColor(48, 36), original(48, 36));
    // The variant that sent the request is untouched, with no step.
    EXPECT_EQ(layerImage(), before);
    EXPECT_EQ(undo().undoCount(), 0);
}

#include "ai_commands_gui_test.moc"
