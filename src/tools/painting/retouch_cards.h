#pragma once
// The clone, heal and retouch cards: their controls, tool selections and handlers. Their settings
// go to the active view's clone tool and retouch tool (the heal tool is the retouch tool's
// inpainting mode).
#include <QObject>
#include <QPointer>

#include <memory>

class QComboBox;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace kestrova {

class CardForm;
class ToolFramework;
class VariantView;

// The retouch types of cmbRetouchTool, in list order.
enum RetouchType {
    RetouchSmudge, RetouchBlur, RetouchMotionBlur, RetouchAutoSharpness, RetouchSharpen, RetouchUnsharpen,
    RetouchSmooth, RetouchPixelize, RetouchLightening, RetouchDarkening, RetouchColorizing, RetouchDecolorizing,
    RetouchWave, kRetouchTypeCount
};

class RetouchCards : public QObject {
public:
    explicit RetouchCards(ToolFramework& framework);
    ~RetouchCards() override;

    void registerTools();

    // Ends cloning on the active view and refreshes the history list ("Finish").
    void btnFinish3Click();
    void cmbRetouchToolChange();

private:
    void buildCloneCard();
    void buildHealCard();
    void buildRetouchCard();
    VariantView* view() const;
    void applyRetouchType(VariantView& v, int type);
    void watchCloning(VariantView& v);

    ToolFramework& m_framework;
    QWidget* m_cloneCard = nullptr;
    QWidget* m_healCard = nullptr;
    QWidget* m_retouchCard = nullptr;
    std::unique_ptr<CardForm> m_cloneForm;
    std::unique_ptr<CardForm> m_healForm;
    std::unique_ptr<CardForm> m_retouchForm;
    QPushButton* m_finish = nullptr;
    QComboBox* m_cmbRetouchTool = nullptr;
    QStackedWidget* m_retouchSettings = nullptr;
    QPointer<VariantView> m_watched;
};

} // namespace kestrova
