/*
 * Hands out episode paths and podcast folder names, adding a number when the wanted one is taken.
 * CLocalPaths keeps two maps that mirror each other, path key to owners and episode to key, and
 * RegisterLocked and ReleaseLocked change both together. Register only queues; the other locking
 * methods index that queue before they look at the maps. The Locked helpers expect the caller to
 * hold m_mutex.
 */
#include "store/localpaths.h"

#include <QDir>

#include <algorithm>

namespace {

// NAME_MAX of the usual Linux file systems, in bytes of the UTF-8 name.
constexpr qsizetype kMaxFileNameBytes = 255;
constexpr int kFirstNumber = 2;

// Whether cleaning would leave the path as it is: no empty, "." or ".." segment and no
// trailing "/". Stored and generated paths nearly always are clean, and this check costs
// no copy.
bool IsCleanPath(const QString& path)
{
    if (path.isEmpty() || (path.size() > 1 && path.endsWith(u'/')))
        return false;
    qsizetype segmentStart = 0;
    // Runs one step past the end so that the last segment is checked too, as in "a/..".
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/')
            continue;
        const qsizetype length = i - segmentStart;
        const QStringView segment = QStringView(path).mid(segmentStart, length);
        // The empty segment before a leading "/" is allowed; in "a//b" the empty one ends at i = 2
        // and fails.
        const bool leadingRoot = i == 0;
        if ((length == 0 && !leadingRoot) || segment == u"." || segment == u"..")
            return false;
        segmentStart = i + 1;
    }
    return true;
}

// Paths are compared as the file system resolves them: "a//b" and "a/./b" are one file.
QString KeyOf(const QString& path) { return IsCleanPath(path) ? path : QDir::cleanPath(path); }

} // namespace

void ChopCodePoint(QString& text)
{
    // On empty text the std::min below turns this 1 into 0.
    const qsizetype n = text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate() ? 2 : 1;
    text.chop(std::min(n, text.size()));
}

QString CLocalPaths::NumberedName(const QString& fileName, int number, CNameKind kind)
{
    const QString tag = QStringLiteral(" (%1)").arg(number);
    // Only a dot after the first character starts an extension, so ".profile" becomes ".profile
    // (2)".
    const qsizetype dot = kind == CNameKind::File ? fileName.lastIndexOf(u'.') : -1;
    QString stem = dot > 0 ? fileName.left(dot) : fileName;
    QString extension = dot > 0 ? fileName.mid(dot) : QString();
    const qsizetype fixedBytes = tag.toUtf8().size() + extension.toUtf8().size();
    if (fixedBytes >= kMaxFileNameBytes) {
        // An extension too long to keep: the whole name is shortened instead.
        stem = fileName;
        extension.clear();
    }
    // Measured in UTF-8 bytes, not characters. With " (2)" and ".mp3" taking 8 bytes, the stem is
    // cut to at most 247.
    while (!stem.isEmpty() && (stem + tag + extension).toUtf8().size() > kMaxFileNameBytes)
        ChopCodePoint(stem);
    return stem + tag + extension;
}

QString CLocalPaths::Claim(const CEpisode* episode, const QString& desired)
{
    std::lock_guard lock(m_mutex);
    IndexQueuedLocked();
    if (desired.isEmpty()) {
        ReleaseLocked(episode);
        return {};
    }
    const QString desiredKey = KeyOf(desired);
    const auto takenByOther = [&](const QString& key) { return TakenByOtherLocked(episode, key); };
    // The episode's own registration does not count, so claiming its present path again returns it
    // unchanged.
    if (!takenByOther(desiredKey)) {
        // The plain name is free again: so, most likely, are the numbered ones.
        m_mapNextNumber.remove(desiredKey);
        RegisterLocked(episode, desiredKey);
        return desired;
    }

    // Without a separator lastIndexOf gives -1, so cut is 0 and the folder is empty.
    const qsizetype cut = std::max(desired.lastIndexOf(u'/'), desired.lastIndexOf(u'\\')) + 1;
    const QString folder = desired.left(cut);
    const QString fileName = desired.mid(cut);
    // A new entry starts at 0, which std::max raises to 2. The reference stays valid because
    // RegisterLocked changes only the other two maps.
    int& next = m_mapNextNumber[desiredKey];
    for (int number = std::max(next, kFirstNumber);; ++number) {
        const QString candidate = folder + NumberedName(fileName, number);
        const QString key = KeyOf(candidate);
        // Still tested, since a stored path may already hold this number.
        if (takenByOther(key))
            continue;
        // With "audio.mp3" taken, the next episode gets "audio (2).mp3" and the one after starts
        // at 3.
        next = number + 1;
        RegisterLocked(episode, key);
        return candidate;
    }
}

bool CLocalPaths::ClaimIfFree(const CEpisode* episode, const QString& path)
{
    std::lock_guard lock(m_mutex);
    IndexQueuedLocked();
    const QString key = KeyOf(path);
    if (TakenByOtherLocked(episode, key))
        return false;
    RegisterLocked(episode, key);
    return true;
}

bool CLocalPaths::TakenByOtherLocked(const CEpisode* episode, const QString& key) const
{
    auto it = m_mapOwners.constFind(key);
    if (it == m_mapOwners.constEnd())
        return false;
    return std::any_of(it->begin(), it->end(), [episode](const CEpisode* owner) { return owner != episode; });
}

void CLocalPaths::Register(const CEpisode* episode, const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_arrQueued.emplace_back(episode, path);
}

void CLocalPaths::Release(const CEpisode* episode)
{
    std::lock_guard lock(m_mutex);
    // Indexed first: the queue must never keep a record that is going.
    IndexQueuedLocked();
    ReleaseLocked(episode);
}

int CLocalPaths::Owners(const QString& path)
{
    std::lock_guard lock(m_mutex);
    IndexQueuedLocked();
    auto it = m_mapOwners.constFind(KeyOf(path));
    return it == m_mapOwners.constEnd() ? 0 : static_cast<int>(it->size());
}

void CLocalPaths::IndexQueuedLocked()
{
    if (m_arrQueued.empty())
        return;
    m_mapOwners.reserve(m_mapOwners.size() + static_cast<qsizetype>(m_arrQueued.size()));
    m_mapPathOf.reserve(m_mapPathOf.size() + static_cast<qsizetype>(m_arrQueued.size()));
    // Order matters: a later entry for the same episode replaces the earlier one.
    for (const auto& [episode, path] : m_arrQueued) {
        if (path.isEmpty())
            ReleaseLocked(episode);
        else
            RegisterLocked(episode, KeyOf(path));
    }
    m_arrQueued.clear();
    m_arrQueued.shrink_to_fit();
}

void CLocalPaths::RegisterLocked(const CEpisode* episode, const QString& key)
{
    auto known = m_mapPathOf.constFind(episode);
    if (known != m_mapPathOf.constEnd()) {
        // Returning here keeps an episode from being listed twice, so Owners counts right and one
        // removeOne is enough.
        if (*known == key)
            return;
        ReleaseLocked(episode);
    }
    m_mapPathOf.insert(episode, key);
    m_mapOwners[key].append(episode);
}

void CLocalPaths::ReleaseLocked(const CEpisode* episode)
{
    auto known = m_mapPathOf.find(episode);
    if (known == m_mapPathOf.end())
        return;
    // Looked up before m_mapPathOf drops its entry, because known supplies the key.
    auto owners = m_mapOwners.find(*known);
    if (owners != m_mapOwners.end()) {
        owners->removeOne(episode);
        if (owners->isEmpty())
            m_mapOwners.erase(owners);
    }
    m_mapPathOf.erase(known);
}

QString CPodcastFolderNames::Claim(const QString& base, const QSet<QString>& blocked)
{
    std::lock_guard lock(m_mutex);
    QString name = base;
    // Numbers are added to base, not to the last try: "Show (2)" is followed by "Show (3)".
    // Entries of blocked must already be case-folded to match.
    for (int number = 2; m_mapTaken.contains(name.toCaseFolded()) || blocked.contains(name.toCaseFolded()); ++number)
        name = CLocalPaths::NumberedName(base, number, CLocalPaths::CNameKind::Folder);
    ++m_mapTaken[name.toCaseFolded()];
    return name;
}

void CPodcastFolderNames::Reserve(const QString& name)
{
    if (name.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // Counted rather than just marked, as two loaded podcasts may bring the same name; it becomes
    // free after the last Release.
    ++m_mapTaken[name.toCaseFolded()];
}

void CPodcastFolderNames::Release(const QString& name)
{
    if (name.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    const auto it = m_mapTaken.find(name.toCaseFolded());
    if (it != m_mapTaken.end() && --it.value() <= 0)
        m_mapTaken.erase(it);
}

CPodcastFolderNames& GetPodcastFolderNames()
{
    // Built at the first call; C++ runs this initializer once even when threads arrive together.
    static CPodcastFolderNames* const names = new CPodcastFolderNames;
    return *names;
}

CLocalPaths& GetLocalPaths()
{
    static CLocalPaths* const registry = new CLocalPaths;
    return *registry;
}
