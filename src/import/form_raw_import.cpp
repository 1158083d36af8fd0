/*
 * Develops one RAW file with options the user can change and shows the result in a preview next to
 * the file's metadata. settingsToControls copies m_settings into the controls while m_updating
 * blocks change handling. A change to any control copies the controls back into m_settings and
 * restarts a single-shot timer. When the timer fires, reload develops the file on a worker thread,
 * and the watcher's finished handler shows the image and metadata or an error message. prepareShow
 * develops the file synchronously before showing and returns the error text, or an empty string on
 * success.
 */
#include "import/form_raw_import.h"

#include "services/translation/translator.h"
#include "import/preview_view.h"
#include "widgets/dialog_buttons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kestrova {

TFormRAWImport::TFormRAWImport(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormRAWImport");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1100, 700);
    m_tmrReload.setObjectName("tmrReload");
    m_tmrReload.setSingleShot(true);
    // The timer is restarted on every change, so several quick changes develop the file only once,
    // kReloadMs after the last one.
    m_tmrReload.setInterval(kReloadMs);
    connect(&m_tmrReload, &QTimer::timeout, this, &TFormRAWImport::reload);
    connect(&m_watcher, &QFutureWatcher<RawPreview>::finished, this, [this] {
        const RawPreview result = m_watcher.result();
        // On an error, only the message is shown; the preview and the metadata fields keep what
        // they had.
        if (!result.error.isEmpty()) {
            TranslatedMessageDlg(TranslateString(result.error), MsgDlgType::Error, mbOK, 0, this);
            return;
        }
        applyResult(result);
    });

    auto* root = new QHBoxLayout(this);
    // Preview with its buttons.
    auto* previewColumn = new QVBoxLayout;
    auto* previewTools = new QHBoxLayout;
    auto tool = [this](const char* name, const char* glyph, bool checkable) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(glyph));
        b->setCheckable(checkable);
        b->setMinimumSize(30, 28);
        return b;
    };
    m_rotateLeft = tool("SpeedButton1", "\u21BA", false);
    m_rotateRight = tool("SpeedButton2", "\u21BB", false);
    m_zoom = tool("SpeedButton3", "\u2295", true);
    m_scroll = tool("SpeedButton4", "\u2725", true);
    // A QButtonGroup is exclusive by default, so zoom and scroll work as two modes, with scroll
    // checked first.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_zoom);
    modes->addButton(m_scroll);
    m_scroll->setChecked(true);
    m_edPath = new QLineEdit(this);
    m_edPath->setObjectName("edPath");
    m_edPath->setReadOnly(true);
    for (QToolButton* b : {m_rotateLeft, m_rotateRight, m_zoom, m_scroll})
        previewTools->addWidget(b);
    previewTools->addWidget(m_edPath, 1);
    previewColumn->addLayout(previewTools);
    m_preview = new PreviewView(this);
    m_preview->setObjectName("ImageEnView1");
    m_preview->setBackground(QColor(32, 34, 36));
    m_preview->setChessboard(true);
    previewColumn->addWidget(m_preview, 1);
    root->addLayout(previewColumn, 1);

    // Metadata and options.
    auto* side = new QVBoxLayout;
    // Each label is stored with its untranslated text in m_labels, so translate can set every
    // caption again in the current language.
    auto label = [this](const char* text) {
        auto* l = new QLabel(this);
        m_labels.append({l, text});
        return l;
    };
    auto readOnly = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    auto* metaBox = new QGroupBox(this);
    metaBox->setObjectName("Metadata");
    auto* meta = new QFormLayout(metaBox);
    m_edtCamera = readOnly("edtCamera");
    m_edtDimensions = readOnly("edtDimensions");
    m_edtDate = readOnly("edtDate");
    m_edtLens = readOnly("edtLens");
    m_edtAperture = readOnly("edtAperture");
    m_edtFocalLength = readOnly("edtFocalLength");
    meta->addRow(label(KTR("Camera:")), m_edtCamera);
    meta->addRow(label(KTR("Dimensions:")), m_edtDimensions);
    meta->addRow(label(KTR("Date (EXIF):")), m_edtDate);
    meta->addRow(label(KTR("Lens (EXIF):")), m_edtLens);
    meta->addRow(label(KTR("Aperture:")), m_edtAperture);
    meta->addRow(label(KTR("Focal Length:")), m_edtFocalLength);
    side->addWidget(metaBox);

    auto* optBox = new QGroupBox(this);
    optBox->setObjectName("Options");
    auto* opts = new QFormLayout(optBox);
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        return c;
    };
    // The English text is kept in the "englishText" property, which translate reads back to set
    // the translated caption.
    auto check = [this](const char* name, const char* text) {
        auto* c = new QCheckBox(this);
        c->setObjectName(name);
        c->setProperty("englishText", text);
        return c;
    };
    // Slider positions are mapped to values by gammaPosition, gammaSlopePosition and
    // brightnessPosition and back again. The ranges are 1–100 for gamma, 0–100 for slope and 0–20
    // for brightness.
    auto slider = [this](const char* name, int min, int max) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(name);
        s->setRange(min, max);
        return s;
    };
    m_cmbEngine = combo("cmbEngine");
    m_cmbSize = combo("cmbSize");
    m_chkFourColorRGB = check("chkFourColorRGB", KTR("Four Color RGB"));
    m_chkQuickInterpolate = check("chkQuickInterpolate", KTR("Quick Interpolate"));
    m_chkUseAutoWB = check("chkUseAutoWB", KTR("Auto White Balance"));
    m_chkUseCameraWB = check("chkUseCameraWB", KTR("Use Camera WB"));
    m_chkAutoAdjustColors = check("chkAutoAdjustColors", KTR("Auto Adjust Colors"));
    m_trkGamma = slider("trkGamma", 1, 100);
    m_trkGammaSlope = slider("trkGammaSlope", 0, 100);
    m_trkBright = slider("trkBright", 0, 20);
    m_chkAutoBright = check("chkAutoBright", KTR("Auto Brightness"));
    m_cmbColorSpace = combo("cmbColorSpace");
    m_cmbHighlight = combo("cmbHighlight");
    m_cmbInterpolation = combo("cmbInterpolation");
    m_cmbEngine->addItems(rawEngineNames());
    m_cmbColorSpace->addItems(rawColorSpaceNames());
    m_cmbHighlight->addItems(rawHighlightNames());
    m_cmbInterpolation->addItems(rawInterpolationNames());
    // Adds one blank entry per size name; translate fills in the text by index, so the two counts
    // must match.
    for (int i = 0; i < rawOutputSizeNames().size(); ++i)
        m_cmbSize->addItem(QString());
    opts->addRow(label(KTR("Engine:")), m_cmbEngine);
    opts->addRow(label(KTR("Size:")), m_cmbSize);
    opts->addRow(m_chkFourColorRGB);
    opts->addRow(m_chkQuickInterpolate);
    opts->addRow(m_chkUseAutoWB);
    opts->addRow(m_chkUseCameraWB);
    opts->addRow(m_chkAutoAdjustColors);
    QLabel* gammaLabel = label(KTR("Gamma:"));
    gammaLabel->setObjectName("lblGamma");
    opts->addRow(gammaLabel, m_trkGamma);
    opts->addRow(label(KTR("Gamma Slope:")), m_trkGammaSlope);
    opts->addRow(label(KTR("Bright:")), m_trkBright);
    opts->addRow(m_chkAutoBright);
    opts->addRow(label(KTR("Color Space:")), m_cmbColorSpace);
    opts->addRow(label(KTR("Highlight:")), m_cmbHighlight);
    opts->addRow(label(KTR("Interpolation:")), m_cmbInterpolation);
    side->addWidget(optBox);
    m_defaults = new QPushButton(this);
    m_defaults->setObjectName("Button3");
    side->addWidget(m_defaults, 0, Qt::AlignLeft);
    side->addStretch(1);
    m_chApplyToAll = new QCheckBox(this);
    m_chApplyToAll->setObjectName("chApplyToAll");
    side->addWidget(m_chApplyToAll);
    const DialogButtons buttons = makeDialogButtons(this);
    m_open = buttons.accept;
    m_cancel = buttons.cancel;
    side->addLayout(buttons.row);
    auto* sideWidget = new QWidget(this);
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(420);
    root->addWidget(sideWidget);

    connect(m_open, &QPushButton::clicked, this, [this] {
        m_tag = 1;
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_defaults, &QPushButton::clicked, this, &TFormRAWImport::setDefaults);
    // Rotation turns only the preview, not the developed settings.
    connect(m_rotateLeft, &QToolButton::clicked, this, [this] { m_preview->rotate(90); });
    connect(m_rotateRight, &QToolButton::clicked, this, [this] { m_preview->rotate(-90); });
    m_preview->bindModeButtons(m_zoom, m_scroll);
    // currentIndexChanged, toggled and valueChanged also fire on programmatic changes, which is
    // why controlChanged checks m_updating.
    for (QComboBox* c : {m_cmbEngine, m_cmbSize, m_cmbColorSpace, m_cmbHighlight, m_cmbInterpolation})
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFormRAWImport::controlChanged);
    for (QCheckBox* c : {m_chkFourColorRGB, m_chkQuickInterpolate, m_chkUseAutoWB, m_chkUseCameraWB,
                         m_chkAutoAdjustColors, m_chkAutoBright})
        connect(c, &QCheckBox::toggled, this, &TFormRAWImport::controlChanged);
    for (QSlider* s : {m_trkGamma, m_trkGammaSlope, m_trkBright})
        connect(s, &QSlider::valueChanged, this, &TFormRAWImport::controlChanged);
    // The connections already exist at this point, but m_updating keeps these first values from
    // starting a reload.
    settingsToControls();
}

TFormRAWImport::~TFormRAWImport() {
    // Blocks until a running develop finishes, so the watcher is not destroyed while its future is
    // running.
    m_watcher.waitForFinished();
}

bool TFormRAWImport::applyToAll() const { return m_chApplyToAll->isChecked(); }
void TFormRAWImport::setApplyToAll(bool on) { m_chApplyToAll->setChecked(on); }

void TFormRAWImport::translate() {
    setWindowTitle(TranslateString("Import RAW"));
    for (const auto& [l, text] : m_labels)
        l->setText(TranslateString(text));
    for (QCheckBox* c : {m_chkFourColorRGB, m_chkQuickInterpolate, m_chkUseAutoWB, m_chkUseCameraWB,
                         m_chkAutoAdjustColors, m_chkAutoBright})
        c->setText(TranslateString(c->property("englishText").toString()));
    const QStringList sizes = rawOutputSizeNames();
    for (int i = 0; i < sizes.size(); ++i)
        m_cmbSize->setItemText(i, TranslateString(sizes[i]));
    // Finds the group boxes by the object names given in the constructor and sets their title
    // property.
    findChild<QWidget*>("Metadata")->setProperty("title", TranslateString("Metadata"));
    findChild<QWidget*>("Options")->setProperty("title", TranslateString("Options"));
    m_rotateLeft->setToolTip(TranslateString("Rotate Left"));
    m_rotateRight->setToolTip(TranslateString("Rotate Right"));
    m_zoom->setToolTip(TranslateString("Zoom In/Out"));
    m_scroll->setToolTip(TranslateString("Scroll"));
    m_open->setText(TranslateString("Open"));
    m_cancel->setText(TranslateString("Cancel"));
    m_defaults->setText(TranslateString("Set Defaults"));
    m_chApplyToAll->setText(TranslateString("Apply these settings automatically to all next RAW files"));
}

void TFormRAWImport::settingsToControls() {
    // m_updating stays set while the controls are filled, so their change signals neither
    // overwrite m_settings nor start the timer.
    m_updating = true;
    m_cmbEngine->setCurrentIndex(0);
    m_cmbSize->setCurrentIndex(int(m_settings.outputSize));
    m_chkFourColorRGB->setChecked(m_settings.fourColorRgb);
    m_chkQuickInterpolate->setChecked(m_settings.quickInterpolate);
    m_chkUseAutoWB->setChecked(m_settings.autoWhiteBalance);
    m_chkUseCameraWB->setChecked(m_settings.cameraWhiteBalance);
    m_chkAutoAdjustColors->setChecked(m_settings.autoAdjustColors);
    m_trkGamma->setValue(gammaPosition(m_settings.gamma));
    m_trkGammaSlope->setValue(gammaSlopePosition(m_settings.gammaSlope));
    m_trkBright->setValue(brightnessPosition(m_settings.brightness));
    m_chkAutoBright->setChecked(m_settings.autoBrightness);
    m_cmbColorSpace->setCurrentIndex(int(m_settings.colorSpace));
    // The highlight index is kept within the ten combo positions 0 to 9.
    m_cmbHighlight->setCurrentIndex(std::clamp(m_settings.highlightMode, 0, 9));
    m_cmbInterpolation->setCurrentIndex(int(m_settings.interpolation));
    // LibRaw is the one engine here: every control applies to it.
    m_chkAutoBright->setEnabled(true);
    m_updating = false;
}

void TFormRAWImport::controlsToSettings() {
    // Starts from the current settings, so any field without a control keeps its value.
    RawSettings s = m_settings;
    s.outputSize = RawOutputSize(std::max(0, m_cmbSize->currentIndex()));
    s.fourColorRgb = m_chkFourColorRGB->isChecked();
    s.quickInterpolate = m_chkQuickInterpolate->isChecked();
    s.autoWhiteBalance = m_chkUseAutoWB->isChecked();
    s.cameraWhiteBalance = m_chkUseCameraWB->isChecked();
    s.autoAdjustColors = m_chkAutoAdjustColors->isChecked();
    // A gamma slider left where the current value sits keeps that exact value (2.222, not 100/45).
    s.gamma = m_trkGamma->value() == gammaPosition(m_settings.gamma) ? m_settings.gamma
                                                                     : gammaFromPosition(m_trkGamma->value());
    // Slope and brightness are always recomputed from the slider position, unlike gamma.
    s.gammaSlope = gammaSlopeFromPosition(m_trkGammaSlope->value());
    s.brightness = brightnessFromPosition(m_trkBright->value());
    s.autoBrightness = m_chkAutoBright->isChecked();
    // Combo indexes of -1, meaning no current item, are treated as 0.
    s.colorSpace = RawColorSpace(std::max(0, m_cmbColorSpace->currentIndex()));
    s.highlightMode = std::max(0, m_cmbHighlight->currentIndex());
    s.interpolation = RawInterpolation(std::max(0, m_cmbInterpolation->currentIndex()));
    m_settings = s;
}

void TFormRAWImport::controlChanged() {
    if (m_updating)
        return;
    controlsToSettings();
    // Restarting the single-shot timer delays the develop until the controls have been still for
    // kReloadMs.
    m_tmrReload.start();
}

QString TFormRAWImport::prepareShow() {
    translate();
    // Each show starts at full output size, whatever size was chosen before.
    m_settings.outputSize = RawOutputSize::FullSize;
    settingsToControls();
    m_edtCamera->clear();
    m_tag = 0;
    // Stops a pending reload and waits for a running one, so an older result cannot arrive after
    // this synchronous develop.
    m_tmrReload.stop();
    m_watcher.waitForFinished();
    m_edPath->setText(m_fileName);
    // Runs on the calling thread; the caller gets any error text instead of a message box.
    const RawPreview result = developRawPreview(m_fileName, m_settings);
    if (!result.error.isEmpty())
        return result.error;
    applyResult(result);
    return {};
}

void TFormRAWImport::reload() {
    m_tmrReload.stop();
    if (m_fileName.isEmpty())
        return;
    m_edPath->setText(m_fileName);
    // Reads the controls again so the develop uses what is on screen now.
    controlsToSettings();
    // Waiting for the previous develop means only one runs at a time. The path and settings are
    // copied into the task by value.
    m_watcher.waitForFinished();
    const QString path = m_fileName;
    const RawSettings settings = m_settings;
    m_watcher.setFuture(QtConcurrent::run([path, settings] { return developRawPreview(path, settings); }));
}

void TFormRAWImport::waitForReload() {
    m_watcher.waitForFinished();
    // Lets the queued finished signal arrive, so the result is applied before this returns.
    QCoreApplication::processEvents();
}

void TFormRAWImport::applyResult(const RawPreview& result) {
    m_preview->setImage(result.image);
    m_edtCamera->setText(result.info.camera);
    m_edtDimensions->setText(rawDimensionsText(result.info.width, result.info.height));
    // The date uses the locale's short format; an invalid date leaves the field empty.
    m_edtDate->setText(result.info.date.isValid() ? QLocale().toString(result.info.date, QLocale::ShortFormat)
                                                  : QString());
    m_edtLens->setText(result.info.lens.trimmed());
    m_edtAperture->setText(result.info.aperture);
    m_edtFocalLength->setText(rawFocalLengthText(result.info.focalLength));
}

void TFormRAWImport::setDefaults() {
    // settingsToControls runs under m_updating and starts no reload itself, so the timer is
    // started here to develop with the defaults.
    m_settings = RawSettings();
    settingsToControls();
    m_tmrReload.start();
}

} // namespace kestrova
