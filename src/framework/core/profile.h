// The application profile: sections of integer and text entries that the host's application
// object offers. The system reads and writes it through AfxGetProfile(); the host (or a
// test) installs the store.
#pragma once

#include "framework/core/export.h"

#include <QString>
#include <memory>

class IAppProfile {
public:
    virtual ~IAppProfile() = default;
    virtual int GetProfileInt(const QString& section, const QString& entry, int defaultValue) = 0;
    virtual QString GetProfileString(const QString& section, const QString& entry,
                                     const QString& defaultValue = {}) = 0;
    virtual bool WriteProfileInt(const QString& section, const QString& entry, int value) = 0;
    virtual bool WriteProfileString(const QString& section, const QString& entry, const QString& value) = 0;
    virtual bool DeleteProfileEntry(const QString& section, const QString& entry) = 0;
};

// The profile of the current application; never null (an in-memory profile until one is set).
PODCAST_API IAppProfile* AfxGetProfile();
// Installs a profile; the caller keeps ownership and must outlive its use. nullptr restores
// the in-memory profile.
PODCAST_API void AfxSetProfile(IAppProfile* profile);

// A profile kept in an INI file (QSettings).
class PODCAST_API CIniProfile : public IAppProfile {
public:
    explicit CIniProfile(const QString& fileName);
    ~CIniProfile() override;
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) override;
    QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue) override;
    bool WriteProfileInt(const QString& section, const QString& entry, int value) override;
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value) override;
    bool DeleteProfileEntry(const QString& section, const QString& entry) override;
    QString FileName() const;
    // Each write goes to the file at once, except between these two calls: the writes in
    // between (a run of them in a row, such as every window's layout at exit) go to the file
    // together at the end, in one write instead of one each. Calls nest.
    void BeginWriteBatch();
    void EndWriteBatch();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
