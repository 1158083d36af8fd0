#include "ai/ai_service_client.h"

#include "platform/secret_store.h"

#include <QCoreApplication>
#include <QPointer>

namespace kestrova {

namespace {

QPointer<AiClient>& current() {
    static QPointer<AiClient> client;
    return client;
}

} // namespace

AiClient* aiClient() {
    return current().data();
}

AiClient* recreateAiClient(const QString& key) {
    // The old client is parented to the application until its pending answers are in; it is
    // released with it, as its requests may still deliver into the views they came from.
    if (current())
        current()->setObjectName(QStringLiteral("retiredAiClient"));
    current() = nullptr;
    if (key.trimmed().isEmpty())
        return nullptr;
    current() = new AiClient(key, loadAiClientConfig(), QCoreApplication::instance());
    current()->setObjectName(QStringLiteral("aiClient"));
    return current().data();
}

AiClient* createAiClientFromSecretStore() {
    return recreateAiClient(readSecret(QStringLiteral("APIKey")));
}

void releaseAiClient() {
    delete current().data();
    current() = nullptr;
}

} // namespace kestrova
