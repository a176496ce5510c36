// What the dialog tests share: the host's and the panel's resource modules, a temporary INI
// profile as the application profile, the scripted UI seam that drives modal dialogs, and
// the media folder of the host tests for generated media.
#pragma once

#include "../host/hosttestutil.h"
#include "ui/scriptedseam.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "host/globalfunc.h"

#include <memory>

// Tags written with the host's own writer, as any other tagger would leave them.
constexpr const char* kTestArtist = "The Editors";
constexpr const char* kTestAlbum = "Café Stories";  // UTF-8 on the way in and out
constexpr const char* kTestYear = "2023";
constexpr const char* kTestComment = "What it is about";
constexpr int kTestTrack = 7;
inline bool WriteTestTags(const QString& path, const QString& title, const char* genre)
{
    BrellinMetaInfo meta;
    meta.m_strTitle = title.toUtf8();
    meta.m_strArtist = kTestArtist;
    meta.m_strAlbum = kTestAlbum;
    meta.m_strYear = kTestYear;
    meta.m_strGenre = genre;
    meta.m_strComment = kTestComment;
    meta.m_nTrack = kTestTrack;
    return CGlobalFunc::ChangeMediaMetaInfo(path, meta) == 0;
}

class DialogTest : public MediaFolderTest {
protected:
    DialogTest()
    {
        AfxAddResourceModule(QStringLiteral(":/host"));
        AfxAddResourceModule(QStringLiteral(":/podcast"));
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("mediahost.ini")));
        AfxSetProfile(m_pProfile.get());
    }
    ~DialogTest() override { AfxSetProfile(nullptr); }

    IAppProfile& Profile() { return *m_pProfile; }
    // A profile text, or "<absent>" when the key is not there.
    QString Entry(const QString& section, const QString& key)
    {
        return m_pProfile->GetProfileString(section, key, QStringLiteral("<absent>"));
    }

    CScriptedUiSeam m_seam;

private:
    std::unique_ptr<CIniProfile> m_pProfile;
};
