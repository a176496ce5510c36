// The resource chain: modules searched in order (the host module first, then the library)
// for resources by numeric id. A module is a folder, normally inside a Qt resource file
// (":/host", ":/podcast"), laid out as:
//   strings.json            {"11502": "text", ...}
//   menus/<id>.json         menu resources (framework/ui/menu.h reads them)
//   dialogs/<id>.ui         dialog templates (Qt Designer; objectName = control id)
//   bitmaps/<id>.png        bitmaps
//   cursors/<id>.png        cursors, hot spot in cursors/<id>.json {"x": 0, "y": 0}
// Named resources use the name in place of the id (cursors/IDC_PODCAST_POINTER_COPY.png).
#pragma once

#include "framework/core/export.h"
#include "framework/core/types.h"

#include <QString>
#include <QStringList>

// Adds a module at the end of the chain (or at the front) unless it is already there.
PODCAST_API void AfxAddResourceModule(const QString& folder, bool first = false);
void AfxRemoveResourceModule(const QString& folder);
QStringList AfxGetResourceModules();

// The string with this id from the first module that has it; empty when none has.
// Exported for the host, whose own texts (its menu bar) live in the chain too.
PODCAST_API QString LoadResourceString(UINT id);

// The path of the first module's file "<kind>/<name><suffix>" that exists; empty when none.
QString FindResourceFile(const QString& kind, const QString& name, const QString& suffix);
inline QString FindResourceFile(const QString& kind, UINT id, const QString& suffix)
{
    return FindResourceFile(kind, QString::number(id), suffix);
}
