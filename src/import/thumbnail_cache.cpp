/*
 * Builds strip thumbnails on a thread pool and keeps them in a most-recently-used list bounded by
 * count and by bytes. Keys carry path, size and modification time, so a changed file misses and is
 * built again, and storing it drops the older version. One mutex guards the list, its index, the
 * per-key state map and the pending queue. Workers take keys from the front of the queue, mark
 * them Running, build outside the lock, store the result and post thumbnailReady to the owner's
 * thread. A failed build is stored as a null image, so it is not retried and failed() reports it.
 */
#include "import/thumbnail_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace kestrova {

namespace {
// Thumbnails asked for while painting, beyond request()'s order, are kept up to this many.
constexpr std::size_t kMaxPending = 4000;
} // namespace

// A missing file gets size -1 and time 0, a key that differs from that of any existing version of
// the path.
ThumbnailKey ThumbnailKey::ofFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {path, -1, 0};
    return {path, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

size_t qHash(const ThumbnailKey& key, size_t seed) {
    return qHashMulti(seed, key.path, key.size, key.modifiedMs);
}

ThumbnailCache::ThumbnailCache(int capacity, QObject* parent, int threads)
    : QObject(parent), m_capacity(std::max(1, capacity)) {
    // A thread count of zero or below means the ideal thread count, at least 1.
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
}

ThumbnailCache::~ThumbnailCache() {
    {
        // Clearing the queue under the lock makes each worker return at its next check;
        // waitForDone then waits only for builds already in progress.
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_pending.clear();
        m_state.clear();
    }
    m_pool.waitForDone();
}

const ThumbnailCache::Entry* ThumbnailCache::findLocked(const ThumbnailKey& key) const {
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return nullptr;
    // A hit moves to the front, so trimming, which takes from the back, drops the least recently
    // used first.
    m_entries.splice(m_entries.begin(), m_entries, *it); // most recently used
    return &**it;
}

// Returns a null image until the thumbnail is cached. A key already Queued is pushed to the front
// again, so the queue may hold copies of it and the last painted wish is built first; a Running
// key is not queued again.
QImage ThumbnailCache::thumbnail(const ThumbnailKey& key) {
    QMutexLocker lock(&m_mutex);
    if (const Entry* e = findLocked(key))
        return e->image;
    const auto state = m_state.constFind(key);
    if (state != m_state.constEnd() && *state == State::Running)
        return {};
    m_pending.push_front(key);
    m_state.insert(key, State::Queued);
    while (m_pending.size() > kMaxPending) {
        // The oldest wish goes; it is asked for again when it is painted again.
        const ThumbnailKey dropped = m_pending.back();
        m_pending.pop_back();
        // The dropped key keeps its Queued state while another copy of it is still in the queue.
        if (std::find(m_pending.begin(), m_pending.end(), dropped) == m_pending.end())
            m_state.remove(dropped);
    }
    startWorkersLocked();
    return {};
}

QImage ThumbnailCache::thumbnail(const QString& path) {
    return thumbnail(ThumbnailKey::ofFile(path));
}

QImage ThumbnailCache::cached(const ThumbnailKey& key) const {
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.constFind(key);
    return it != m_index.constEnd() ? (*it)->image : QImage();
}

bool ThumbnailCache::failed(const ThumbnailKey& key) const {
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.constFind(key);
    return it != m_index.constEnd() && (*it)->image.isNull();
}

bool ThumbnailCache::failed(const QString& path) const {
    return failed(ThumbnailKey::ofFile(path));
}

// Replaces the queue: Queued wishes not in keys are forgotten, while Running builds go on. Keys
// already cached or already Queued or Running are skipped; the rest are built in the order given.
void ThumbnailCache::request(const QList<ThumbnailKey>& keys) {
    QMutexLocker lock(&m_mutex);
    for (const ThumbnailKey& k : m_pending)
        if (m_state.value(k) == State::Queued)
            m_state.remove(k);
    m_pending.clear();
    for (const ThumbnailKey& key : keys) {
        if (m_index.contains(key) || m_state.contains(key))
            continue;
        m_pending.push_back(key);
        m_state.insert(key, State::Queued);
    }
    startWorkersLocked();
}

// Builds already Running go on and still store their thumbnails.
void ThumbnailCache::cancelPending() {
    QMutexLocker lock(&m_mutex);
    for (const ThumbnailKey& k : m_pending)
        if (m_state.value(k) == State::Queued)
            m_state.remove(k);
    m_pending.clear();
}

// After the pool is done, events already posted to this object are delivered, so thumbnailReady of
// every finished build has been emitted when this is called on the cache's thread.
void ThumbnailCache::waitForIdle() {
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void ThumbnailCache::setByteBudget(qint64 bytes) {
    QMutexLocker lock(&m_mutex);
    // A negative budget becomes 0; trimming still keeps the newest entry.
    m_byteBudget = std::max<qint64>(0, bytes);
    trimLocked();
}

int ThumbnailCache::cachedCount() const {
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

qint64 ThumbnailCache::cachedBytes() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

int ThumbnailCache::pendingCount() const {
    QMutexLocker lock(&m_mutex);
    // Counts states, not queue places, so a key queued twice counts once.
    return int(std::count_if(m_state.cbegin(), m_state.cend(), [](State s) { return s == State::Queued; }));
}

int ThumbnailCache::madeCount() const {
    QMutexLocker lock(&m_mutex);
    return m_made;
}

int ThumbnailCache::embeddedCount() const {
    QMutexLocker lock(&m_mutex);
    return m_embedded;
}

void ThumbnailCache::startWorkersLocked() {
    // At most one worker per pending key, up to the pool's limit; m_running is raised before each
    // start, so later calls under the lock see it.
    while (!m_stopping && m_running < m_pool.maxThreadCount() && std::size_t(m_running) < m_pending.size()) {
        ++m_running;
        m_pool.start([this] { work(); });
    }
}

void ThumbnailCache::work() {
    // A worker keeps taking keys until the queue is empty or the cache stops, so one worker may
    // build many thumbnails.
    for (;;) {
        ThumbnailKey key;
        {
            QMutexLocker lock(&m_mutex);
            for (;;) {
                if (m_pending.empty() || m_stopping) {
                    --m_running;
                    return;
                }
                key = std::move(m_pending.front());
                m_pending.pop_front();
                // Taken already through an earlier place in the queue, or cancelled.
                const auto it = m_state.find(key);
                if (it == m_state.end() || *it != State::Queued)
                    continue;
                // Cached meanwhile, for instance from a copy of this key taken earlier.
                if (m_index.contains(key)) {
                    m_state.erase(it);
                    continue;
                }
                *it = State::Running;
                break;
            }
        }
        // Built without the lock, so painting and requests are not held up while files are read.
        const StripThumbnail made = makeStripThumbnail(key.path, kThumbnailSide);
        {
            QMutexLocker lock(&m_mutex);
            m_state.remove(key);
            ++m_made;
            if (made.source == ThumbnailSource::Embedded)
                ++m_embedded;
            storeLocked(key, made.image);
        }
        // Queued to the owner's thread; dropped with the cache when it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, path = key.path] { emit thumbnailReady(path); }, Qt::QueuedConnection);
    }
}

// The size counted is the image bytes plus the entry and two bytes per path character; for example
// a 100 x 100 image of 4 bytes per pixel counts 40000 plus the rest.
void ThumbnailCache::storeLocked(const ThumbnailKey& key, const QImage& image) {
    // One version per file: a thumbnail of the file as it was before is of no more use.
    if (const auto old = m_keyOfPath.constFind(key.path); old != m_keyOfPath.constEnd() && !(*old == key)) {
        if (const auto it = m_index.constFind(*old); it != m_index.constEnd()) {
            m_bytes -= (*it)->bytes;
            m_entries.erase(*it);
            m_index.erase(it);
        }
    }
    // Replacing an entry of the same key first takes its bytes off, so m_bytes stays the sum over
    // the list.
    if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
        m_bytes -= (*it)->bytes;
        m_entries.erase(*it);
        m_index.erase(it);
    }
    const qint64 bytes = image.sizeInBytes() + qint64(sizeof(Entry)) + key.path.size() * 2;
    m_entries.push_front({key, image, bytes});
    m_index.insert(key, m_entries.begin());
    m_keyOfPath.insert(key.path, key);
    m_bytes += bytes;
    trimLocked();
}

void ThumbnailCache::trimLocked() {
    // Never removes the last entry, so one thumbnail larger than the budget still stays. The
    // path's newest key is forgotten only when it is the key removed.
    while (m_entries.size() > 1 && (int(m_entries.size()) > m_capacity || m_bytes > m_byteBudget)) {
        const Entry& last = m_entries.back();
        m_bytes -= last.bytes;
        m_index.remove(last.key);
        if (m_keyOfPath.value(last.key.path) == last.key)
            m_keyOfPath.remove(last.key.path);
        m_entries.pop_back();
    }
}

// Builds at once on the calling thread and neither reads nor fills the cache.
QImage ThumbnailCache::makeThumbnail(const QString& path, int side) {
    return makeStripThumbnail(path, side).image;
}

} // namespace kestrova
