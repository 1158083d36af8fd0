#pragma once
// The undo and redo lists of one document. Index 0 of the undo list is the most recent change,
// index 0 of the redo list the next change to redo. A new step clears the redo list; past the
// limit (20 by default) the oldest step is dropped.
#include "engine/history/undo_command.h"

#include <deque>
#include <memory>

namespace kestrova {

class UndoStore {
public:
    static constexpr int kDefaultLimit = 20;

    explicit UndoStore(Document& document, int limit = kDefaultLimit);
    UndoStore(const UndoStore&) = delete;
    UndoStore& operator=(const UndoStore&) = delete;

    // Records a step whose command already holds the state before the change.
    void push(std::unique_ptr<UndoCommand> command);
    // Like push, but a run of changes with the same non-empty key (slider drags, a series of
    // edits through one card) forms one step: while the most recent step was pushed with this
    // key and nothing was undone since, the new command is dropped, since that step already
    // holds the state before the whole run. Returns whether a new step was recorded.
    bool pushMerged(std::unique_ptr<UndoCommand> command, const QString& key);

    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    QString undoCaption(int index) const; // empty when out of range
    QString redoCaption(int index) const;

    // One step; false when there is nothing to undo or redo. Both mark the document modified.
    bool undo();
    bool redo();
    // Undoes entries 0..index of the undo list (index + 1 steps); redoTo likewise.
    void undoTo(int index);
    void redoTo(int index);

    void clearUndo();
    void clearRedo();
    void clear();

    int limit() const { return m_limit; }
    void setLimit(int limit); // at least 1; drops the oldest steps past it

    // Memory held by all steps (compressed pixels, snapshots not shared with the document).
    std::size_t bytesHeld() const;
    // Past this many bytes the oldest steps move their pixel data to a temporary file.
    static constexpr std::size_t kDefaultMemoryBudget = std::size_t(512) << 20;
    void setMemoryBudget(std::size_t bytes);

private:
    void trim();
    void keepWithinBudget();

    Document& m_document;
    int m_limit;
    std::deque<std::unique_ptr<UndoCommand>> m_undo; // front = most recent
    std::deque<std::unique_ptr<UndoCommand>> m_redo; // front = next to redo
    QString m_mergeKey; // key of the most recent push while it can still merge
    std::size_t m_budget = kDefaultMemoryBudget;
    std::shared_ptr<SpillFile> m_spill; // created when first needed
};

} // namespace kestrova
