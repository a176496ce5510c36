// The host's send targets: folders that take copies of episode files, offered by name in
// the panel's send-to menu (WM_HOST_GET_TARGETS) and handed files by name
// (WM_HOST_SEND_FILES). "Phone" is the phone's storage, GetAppPath() + "Phone/"; "Music
// folder" is GetAppPath() + "Music/".
#pragma once

#include "targetfolder.h"

#include "store/podcastdefs.h"

#include <vector>

class CSendTargets {
public:
    // The first string of the target list, which the panel skips.
    static const QString& Header();
    static const QString& PhoneName();
    static const QString& MusicName();

    // appPath: the host's data folder, ending in "/" (CGlobalFunc::GetAppPath()).
    explicit CSendTargets(const QString& appPath);

    // The header, then every target's name. The list is the same whatever files are about
    // to be sent, so a target keeps its position between the menu and the send command.
    void GetTargets(CStringList& list) const;

    // The target of that exact name; nullptr when there is none.
    CTargetFolder* Find(const QString& name);
    CTargetFolder& GetPhone() { return m_targets[0]; }
    CTargetFolder& GetMusic() { return m_targets[1]; }

private:
    std::vector<CTargetFolder> m_targets; // the phone first
};
