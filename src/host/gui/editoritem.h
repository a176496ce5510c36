// One file handed to the host's movie or sound editor: its path and, for a film, a
// thumbnail. The caller owns the items (deleting an item deletes its thumbnail) and keeps
// them until the editor it handed them to has been closed; the editors copy what they show.
#pragma once

#include "host/gui/extimage.h"

#include <QString>
#include <memory>
#include <vector>

struct CEditorItem {
    QString m_strPath;
    std::unique_ptr<extImage> m_pThumbnail; // null: no thumbnail
};

using CEditorItemList = std::vector<CEditorItem>;
