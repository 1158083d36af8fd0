/*
 * Keeps two deques of commands that pass between each other on undo and redo, each move calling
 * the command's swap on the document. A push clears the redo list and caps the undo list at the
 * limit. It then spills the oldest steps' data into one shared file until the held bytes fit the
 * budget. A merge key lasts only until the next push, undo, redo or clear.
 */
#include "engine/history/undo_store.h"

#include "engine/document/document.h"
#include "engine/history/spill_file.h"

#include <algorithm>

namespace kestrova {

// A limit below 1 becomes 1, so the most recent step always survives trimming.
UndoStore::UndoStore(Document& document, int limit) : m_document(document), m_limit(std::max(1, limit)) {}

void UndoStore::push(std::unique_ptr<UndoCommand> command) {
    if (!command)
        return;
    m_redo.clear();
    m_undo.push_front(std::move(command));
    m_mergeKey.clear();
    // Trimming runs before the budget check, so steps about to be dropped are never spilled first.
    trim();
    keepWithinBudget();
}

void UndoStore::setMemoryBudget(std::size_t bytes) {
    m_budget = bytes;
    keepWithinBudget();
}

void UndoStore::keepWithinBudget() {
    if (bytesHeld() <= m_budget)
        return;
    // One spill file is created on first need and shared by every step that spills into it.
    if (!m_spill)
        m_spill = std::make_shared<SpillFile>();
    // Oldest first: the far end of the undo list, then the far end of the redo list; the most
    // recent step stays in memory, as it is the one most likely to be undone.
    for (auto it = m_undo.rbegin(); it != m_undo.rend() && std::next(it) != m_undo.rend(); ++it) {
        (*it)->spill(m_spill);
        // The budget is checked again after each step. With three undo steps, entries 2 and then 1
        // are spilled and entry 0 never is, even when the store is still over budget.
        if (bytesHeld() <= m_budget)
            return;
    }
    // Every redo step is a candidate, the front one included.
    for (auto it = m_redo.rbegin(); it != m_redo.rend(); ++it) {
        (*it)->spill(m_spill);
        if (bytesHeld() <= m_budget)
            return;
    }
}

bool UndoStore::pushMerged(std::unique_ptr<UndoCommand> command, const QString& key) {
    if (!command)
        return false;
    // An empty key never merges. A non-empty redo list means something was undone since the run
    // began, so the command is recorded as a new step.
    if (!key.isEmpty() && key == m_mergeKey && !m_undo.empty() && m_redo.empty())
        return false;
    push(std::move(command));
    // The key is set after push, because push clears it.
    m_mergeKey = key;
    return true;
}

QString UndoStore::undoCaption(int index) const {
    return index >= 0 && index < undoCount() ? m_undo[size_t(index)]->caption() : QString();
}

QString UndoStore::redoCaption(int index) const {
    return index >= 0 && index < redoCount() ? m_redo[size_t(index)]->caption() : QString();
}

bool UndoStore::undo() {
    m_mergeKey.clear();
    if (m_undo.empty())
        return false;
    std::unique_ptr<UndoCommand> command = std::move(m_undo.front());
    m_undo.pop_front();
    command->swap(m_document);
    m_redo.push_front(std::move(command));
    m_document.setModified(true);
    return true;
}

bool UndoStore::redo() {
    m_mergeKey.clear();
    if (m_redo.empty())
        return false;
    std::unique_ptr<UndoCommand> command = std::move(m_redo.front());
    m_redo.pop_front();
    command->swap(m_document);
    m_undo.push_front(std::move(command));
    m_document.setModified(true);
    return true;
}

void UndoStore::undoTo(int index) {
    // undoTo(2) runs up to three undos and stops early when the list empties; a negative index
    // does nothing.
    for (int i = 0; i <= index && undo(); ++i) {
    }
}

void UndoStore::redoTo(int index) {
    for (int i = 0; i <= index && redo(); ++i) {
    }
}

void UndoStore::clearUndo() {
    m_undo.clear();
    m_mergeKey.clear();
}
void UndoStore::clearRedo() { m_redo.clear(); }

void UndoStore::clear() {
    m_redo.clear();
    m_undo.clear();
    m_mergeKey.clear();
}

void UndoStore::setLimit(int limit) {
    m_limit = std::max(1, limit);
    trim();
}

void UndoStore::trim() {
    // Steps are dropped from the back, the oldest end; the redo list is not capped.
    while (int(m_undo.size()) > m_limit)
        m_undo.pop_back();
}

std::size_t UndoStore::bytesHeld() const {
    std::size_t total = 0;
    for (const auto& c : m_undo)
        total += c->bytesHeld(m_document);
    for (const auto& c : m_redo)
        total += c->bytesHeld(m_document);
    return total;
}

} // namespace kestrova
