// What the dialog tests share: the host's and the panel's resource modules, a temporary INI
// profile as the application profile, the scripted UI seam that drives modal dialogs, and
// the media folder of the host tests for generated media.
#pragma once

#include "../host/hosttestutil.h"
#include "ui/scriptedseam.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"

#include <memory>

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
