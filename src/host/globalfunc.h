// The host product's shared utility functions, as the system calls them.
#pragma once

#include <QString>

class CGlobalFunc {
public:
    // The host's per-user data folder, ending in "/": $MEDIAHOST_HOME when set, else the
    // XDG data folder ~/.local/share/mediahost/.
    static QString GetAppPath();
};
