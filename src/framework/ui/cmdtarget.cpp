/*
 * Finds the handler for a command, update request or notification in static per-class tables.
 * OnCmdMsg turns its arguments into a message, code and id, and DispatchEntry walks the tables
 * from the object's own class up to the root. HasCommandHandler makes the same walk without
 * calling anything.
 */
#include "framework/ui/cmdtarget.h"

namespace {

bool Matches(const CMsgMapEntry& e, UINT nMessage, UINT nCode, UINT nID)
{
    return e.nMessage == nMessage && e.nCode == nCode && nID >= e.nID && nID <= e.nLastID;
}

} // namespace

const CMessageMap* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null handler ends the table scan, and the null base function in the map
    // ends the climb through the classes.
    static const CMsgMapEntry s_entries[] = {{0, 0, 0, 0, nullptr}};
    static const CMessageMap s_map = {nullptr, s_entries};
    return &s_map;
}

const CMessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchEntry(UINT nMessage, UINT nCode, UINT nID, CMsgCall& call)
{
    for (const CMessageMap* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const CMsgMapEntry* e = map->pEntries; e->pfn; ++e) {
            // A handler that answers FALSE does not stop the search: later entries and the base
            // classes' tables still get their turn.
            if (Matches(*e, nMessage, nCode, nID) && e->pfn(this, call))
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult)
{
    LRESULT scratch = 0;
    CMsgCall call;
    call.nID = nID;
    call.pExtra = pExtra;
    // Handlers write through this pointer without checking it, so it must point somewhere even
    // when the caller wants no result.
    call.pResult = pResult ? pResult : &scratch;
    if (nCode == CN_UPDATE) {
        call.nMessage = CN_UPDATE_COMMAND_UI;
        return DispatchEntry(CN_UPDATE_COMMAND_UI, 0, nID, call);
    }
    const UINT code = static_cast<UINT>(nCode);
    // CN_NOTIFY carries WM_NOTIFY in its high word, while a plain command, code 0, has 0 there and
    // goes on to the WM_COMMAND lookup.
    if (HIWORD(code) == WM_NOTIFY) {
        // The notification code itself is in the NMHDR (it does not fit the low word).
        const auto* hdr = static_cast<const NMHDR*>(pExtra);
        call.nMessage = WM_NOTIFY;
        return hdr && DispatchEntry(WM_NOTIFY, hdr->code, nID, call);
    }
    call.nMessage = WM_COMMAND;
    return DispatchEntry(WM_COMMAND, code, nID, call);
}

BOOL CCmdTarget::HasCommandHandler(UINT nID) const
{
    for (const CMessageMap* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const CMsgMapEntry* e = map->pEntries; e->pfn; ++e) {
            // Looks for code 0 only, so a handler for another control notification code does not
            // count as a command handler.
            if (Matches(*e, WM_COMMAND, 0, nID))
                return TRUE;
        }
    }
    return FALSE;
}
