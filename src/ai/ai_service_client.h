#pragma once
// The one process-wide client of the AI service: made at start-up when the stored key is not
// blank, made anew whenever a key is confirmed, released when the program ends (or on
// releaseAiClient()). Lives on the UI thread.
#include "ai/ai_client.h"

namespace kestrova {

// The current client, or nullptr while the key is blank.
AiClient* aiClient();
// Replaces the client by one for `key` (settings from loadAiClientConfig()); a blank key (empty
// after trimming spaces) leaves no client. Requests of the old client still deliver.
AiClient* recreateAiClient(const QString& key);
// Makes the client from the secret store's key (start-up).
AiClient* createAiClientFromSecretStore();
void releaseAiClient();

} // namespace kestrova
