#pragma once
// TFormRAWImport, "Import RAW": the RAW file developed with the current settings, every setting
// of the RAW reader, a reload half a second after the last change, and the choice to apply the
// settings to the rest of the batch. Rules in raw_import_rules.h; this class wires controls.
#include "engine/io/raw/raw_settings.h"
#include "import/raw_import_rules.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace kestrova {

class PreviewView;

class TFormRAWImport : public QDialog {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 500;

    explicit TFormRAWImport(QWidget* parent = nullptr);
    ~TFormRAWImport() override;

    // The file to import (fFilename).
    void setFileName(const QString& path) { m_fileName = path; }
    QString fileName() const { return m_fileName; }
    // The settings the controls show; copied into the new variant on Open.
    RawSettings settings() const { return m_settings; }
    // 1 after Open; 0 from each showing until then.
    int tag() const { return m_tag; }
    bool applyToAll() const;
    void setApplyToAll(bool on);

    // Prepares a showing: texts, controls from the settings (size back to "Full size RAW"), and
    // the first development. Returns the error text (English) when the file cannot be loaded.
    QString prepareShow();
    // Waits for a running reload (tests).
    void waitForReload();
    PreviewView* preview() const { return m_preview; }
    QTimer& reloadTimer() { return m_tmrReload; }

private:
    void translate();
    void settingsToControls();
    void controlsToSettings();
    void controlChanged();
    void reload();
    void applyResult(const RawPreview& result);
    void setDefaults();

    QString m_fileName;
    RawSettings m_settings;
    int m_tag = 0;
    bool m_updating = false;
    QTimer m_tmrReload;
    QFutureWatcher<RawPreview> m_watcher;

    PreviewView* m_preview = nullptr;
    QLineEdit* m_edPath = nullptr;
    QComboBox* m_cmbEngine = nullptr;
    QComboBox* m_cmbSize = nullptr;
    QCheckBox* m_chkFourColorRGB = nullptr;
    QCheckBox* m_chkQuickInterpolate = nullptr;
    QCheckBox* m_chkUseAutoWB = nullptr;
    QCheckBox* m_chkUseCameraWB = nullptr;
    QCheckBox* m_chkAutoAdjustColors = nullptr;
    QSlider* m_trkGamma = nullptr;
    QSlider* m_trkGammaSlope = nullptr;
    QSlider* m_trkBright = nullptr;
    QCheckBox* m_chkAutoBright = nullptr;
    QComboBox* m_cmbColorSpace = nullptr;
    QComboBox* m_cmbHighlight = nullptr;
    QComboBox* m_cmbInterpolation = nullptr;
    QLineEdit* m_edtCamera = nullptr;
    QLineEdit* m_edtDimensions = nullptr;
    QLineEdit* m_edtDate = nullptr;
    QLineEdit* m_edtLens = nullptr;
    QLineEdit* m_edtAperture = nullptr;
    QLineEdit* m_edtFocalLength = nullptr;
    QCheckBox* m_chApplyToAll = nullptr;
    QToolButton* m_rotateLeft = nullptr;
    QToolButton* m_rotateRight = nullptr;
    QToolButton* m_zoom = nullptr;
    QToolButton* m_scroll = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_defaults = nullptr;
    QList<QPair<QLabel*, const char*>> m_labels; // translated at each showing
};

} // namespace kestrova
