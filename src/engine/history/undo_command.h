#pragma once
// One undoable step. A command holds only what its operation changed (some layers' properties,
// a rectangle of pixels, a snapshot of the stack) and exchanges it with the document: undo and
// redo are the same swap, so a command never needs the state on both sides at once.
#include <QString>

#include <cstddef>
#include <memory>

namespace kestrova {

class Document;
class SpillFile;

class UndoCommand {
public:
    explicit UndoCommand(QString caption) : m_caption(std::move(caption)) {}
    virtual ~UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;

    const QString& caption() const { return m_caption; }

    // Puts the held state into the document and keeps the document's replaced state instead.
    virtual void swap(Document& document) = 0;
    // Bytes this step keeps alive beyond what the document itself holds.
    virtual std::size_t bytesHeld(const Document& document) const = 0;
    // Moves what the step holds to `file` where it can (old steps past the memory budget).
    virtual void spill(const std::shared_ptr<SpillFile>& file) { (void)file; }

private:
    QString m_caption;
};

} // namespace kestrova
