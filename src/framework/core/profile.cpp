/*
 * Keeps profile entries in one of two stores behind the same interface: a map in memory, or an INI
 * file through QSettings. AfxGetProfile hands out the installed profile, or the map when none is
 * set. Both stores address an entry by one joined key, hold integers as text and guard their
 * values with a mutex of their own.
 */
#include "framework/core/profile.h"

#include <QMap>
#include <QSettings>
#include <mutex>

namespace {

// "Network" and "Proxy" give "Network/Proxy"; QSettings takes the part before the slash as the
// group.
QString Key(const QString& section, const QString& entry) { return section + u'/' + entry; }

// Used until the host installs its profile, so that nothing ever dereferences null.
class CMemoryProfile : public IAppProfile {
public:
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(Key(section, entry));
        if (it == m_values.end())
            return defaultValue;
        // Text that is not a whole number, such as "12x", gives the default, just as a missing
        // entry does.
        bool ok = false;
        int v = it->toInt(&ok);
        return ok ? v : defaultValue;
    }
    QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue) override
    {
        std::lock_guard lock(m_mutex);
        return m_values.value(Key(section, entry), defaultValue);
    }
    bool WriteProfileInt(const QString& section, const QString& entry, int value) override
    {
        // Takes no lock here: WriteProfileString locks the same mutex, which is not recursive.
        return WriteProfileString(section, entry, QString::number(value));
    }
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value) override
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(Key(section, entry), value);
        return true;
    }
    bool DeleteProfileEntry(const QString& section, const QString& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_values.remove(Key(section, entry));
        return true;
    }

private:
    std::mutex m_mutex;
    QMap<QString, QString> m_values;
};

CMemoryProfile g_memoryProfile;
IAppProfile* g_pProfile = nullptr;

} // namespace

IAppProfile* AfxGetProfile() { return g_pProfile ? g_pProfile : &g_memoryProfile; }
void AfxSetProfile(IAppProfile* profile) { g_pProfile = profile; }

struct CIniProfile::Impl {
    explicit Impl(const QString& fileName) : settings(fileName, QSettings::IniFormat) {}
    // Writes go to the file now, or at the end of the batch when one is open.
    bool Sync()
    {
        // The caller holds the mutex. Inside a batch the result tells only whether QSettings has
        // met an error so far, not that this write reached the file.
        if (nBatches == 0)
            settings.sync();
        return settings.status() == QSettings::NoError;
    }
    std::mutex mutex;
    QSettings settings;
    int nBatches = 0;
};

CIniProfile::CIniProfile(const QString& fileName) : m_impl(std::make_unique<Impl>(fileName)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
CIniProfile::~CIniProfile() = default;

QString CIniProfile::FileName() const { return m_impl->settings.fileName(); }

int CIniProfile::GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    std::lock_guard lock(m_impl->mutex);
    // Read without a default, so that a missing entry comes back as an invalid QVariant.
    QVariant v = m_impl->settings.value(Key(section, entry));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // " 42 " reads as 42, while an empty text fails to convert and gives the default.
    int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

QString CIniProfile::GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    std::lock_guard lock(m_impl->mutex);
    QVariant v = m_impl->settings.value(Key(section, entry));
    // An entry stored as an empty text is returned empty; the default stands in only for a missing
    // one.
    return v.isValid() ? v.toString() : defaultValue;
}

bool CIniProfile::WriteProfileInt(const QString& section, const QString& entry, int value)
{
    return WriteProfileString(section, entry, QString::number(value));
}

bool CIniProfile::WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->settings.setValue(Key(section, entry), value);
    return m_impl->Sync();
}

bool CIniProfile::DeleteProfileEntry(const QString& section, const QString& entry)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->settings.remove(Key(section, entry));
    return m_impl->Sync();
}

void CIniProfile::BeginWriteBatch()
{
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->nBatches;
}

void CIniProfile::EndWriteBatch()
{
    std::lock_guard lock(m_impl->mutex);
    // After two nested begins the first end leaves 1 and writes nothing; the second reaches 0 and
    // syncs. An end without a begin leaves the count at 0 and simply syncs.
    if (m_impl->nBatches > 0)
        --m_impl->nBatches;
    m_impl->Sync();
}
