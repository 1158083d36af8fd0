/*
 * Keeps one process-wide map from operation id to OperationInfo behind a mutex, so registration
 * may come from any thread; lookups first make sure the built-in operations are registered.
 */
#include "engine/proc/params/op_registry.h"

#include <map>
#include <mutex>

namespace kestrova {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<QString, OperationInfo> byId;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void registerOperation(OperationInfo info) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const QString id = info.id;
    r.byId[id] = std::move(info);
}

const OperationInfo* findOperation(const QString& id) {
    // Called before the lock is taken, because the registration functions call registerOperation,
    // which locks the same mutex.
    registerBuiltInOperations();
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    auto it = r.byId.find(id);
    return it == r.byId.end() ? nullptr : &it->second;
}

std::vector<const OperationInfo*> registeredOperations() {
    registerBuiltInOperations();
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    std::vector<const OperationInfo*> out;
    for (const auto& [id, info] : r.byId)
        out.push_back(&info);
    return out;
}

} // namespace kestrova
