/*
 * Holds the single process-wide dialog driver that TFormAIProgress consults.
 */
#include "ai/forms/ai_dialog_driver.h"

namespace kestrova {

AiDialogDriver& aiDialogDriver() {
    static AiDialogDriver d;
    return d;
}

void setAiDialogDriver(AiDialogDriver d) {
    aiDialogDriver() = std::move(d);
}

} // namespace kestrova
