/*
 * Keeps menus as trees of items in shared data, builds them from JSON, and edits, queries and
 * shows them. A CMenu is a handle on one CMenuData; a popup item holds a further CMenu on its
 * submenu's data, so changes through either handle reach the same items. Lookups go through
 * FindItem, by position or by command id, and insertions all end in the first InsertMenu. Showing
 * a menu first runs the window's update handlers over the tree, then hands the menu to the UI seam
 * and delivers the chosen command.
 */
#include "framework/ui/menu.h"

#include "framework/core/resources.h"
#include "framework/ui/cmdui.h"
#include "framework/ui/uiseam.h"
#include "framework/ui/wnd.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

// One entry of a menu. The unique_ptr makes it move-only, so items are moved into and within the
// vector, never copied. A set pSub marks a popup, whose nID stays 0.
struct CMenuItem {
    QString strText;
    UINT nID = 0;
    UINT nState = 0; // MF_GRAYED | MF_DISABLED | MF_CHECKED
    bool bSeparator = false;
    std::unique_ptr<CMenu> pSub; // wraps the submenu's data
};

// The item list that CMenu handles share. It must be owned by a shared_ptr, since InsertMenu gets
// from a raw HMENU back to shared ownership through shared_from_this.
class CMenuData : public std::enable_shared_from_this<CMenuData> {
public:
    std::vector<CMenuItem> m_items;

    // The caller owns the returned object; InsertMenu puts it straight into the item's pSub.
    static CMenu* Wrap(std::shared_ptr<CMenuData> data) { return new CMenu(std::move(data)); }
};

namespace {

// The bits nState may hold. Popup and separator are kept in pSub and bSeparator instead, and
// GetMenuState adds their flags back.
constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// Also serves AppendMenu as a position past any end, which InsertMenu clamps to the item count.
constexpr UINT kNotFound = 0xFFFFFFFFu;

// The item by position, or the first item with the command id (searched depth first).
CMenuItem* FindItem(CMenuData* data, UINT nID, UINT nFlags, CMenuData** owner = nullptr, size_t* index = nullptr)
{
    if (!data)
        return nullptr;
    // Positions count within this menu only; submenus are not entered. The result points into the
    // vector, so inserting or erasing items can invalidate it.
    if (nFlags & MF_BYPOSITION) {
        if (nID >= data->m_items.size())
            return nullptr;
        if (owner)
            *owner = data;
        if (index)
            *index = nID;
        return &data->m_items[nID];
    }
    for (size_t i = 0; i < data->m_items.size(); ++i) {
        CMenuItem& item = data->m_items[i];
        // Separators and popups are passed over because their nID is 0 and names no command; a
        // popup can be reached by position only.
        if (!item.bSeparator && !item.pSub && item.nID == nID) {
            if (owner)
                *owner = data;
            if (index)
                *index = i;
            return &item;
        }
        if (item.pSub) {
            // The recursion fills owner and index for the submenu that really holds the item, so
            // callers can insert or erase there.
            if (CMenuItem* found = FindItem(item.pSub->GetSafeHmenu(), nID, nFlags, owner, index))
                return found;
        }
    }
    return nullptr;
}

// Every item with the command id, submenus included.
template <typename Fn>
void ForEachCommand(CMenuData* data, UINT nID, Fn&& fn)
{
    if (!data)
        return;
    for (CMenuItem& item : data->m_items) {
        // fn is passed on as an lvalue, not forwarded, because it is called once for each match
        // and must keep its state between calls.
        if (item.pSub)
            ForEachCommand(item.pSub->GetSafeHmenu(), nID, fn);
        else if (!item.bSeparator && item.nID == nID)
            fn(item);
    }
}

// Appends the array's items to menu, recursing for nested "items". A false result can leave menu
// partly filled, so callers build into a local menu and drop it on failure.
bool ParseItems(const QJsonArray& array, CMenu& menu)
{
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return false;
        const QJsonObject o = v.toObject();
        UINT state = 0;
        if (o.value(QStringLiteral("grayed")).toBool())
            state |= MF_GRAYED;
        if (o.value(QStringLiteral("checked")).toBool())
            state |= MF_CHECKED;
        const QString text = o.value(QStringLiteral("text")).toString();
        if (o.value(QStringLiteral("separator")).toBool()) {
            menu.AppendMenu(MF_SEPARATOR);
        } else if (o.contains(QStringLiteral("items"))) {
            // sub is only a temporary handle: AppendMenu makes the item share its data, which
            // therefore outlives this block.
            CMenu sub;
            sub.CreatePopupMenu();
            if (!ParseItems(o.value(QStringLiteral("items")).toArray(), sub))
                return false;
            menu.AppendMenu(MF_POPUP | state, sub, text);
        } else {
            // A missing or non-integer id becomes -1 and fails the load. 0 is refused too, since
            // GetMenuItemID returns 0 for separators.
            const int id = o.value(QStringLiteral("id")).toInt(-1);
            if (id <= 0)
                return false;
            menu.AppendMenu(MF_STRING | state, static_cast<UINT_PTR>(id), text);
        }
    }
    return true;
}

// Offers every command item to the window's update handlers (submenus first-level order).
void RunUpdateHandlers(CMenu* menu, CWnd* pWnd)
{
    const int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        if (CMenu* sub = menu->GetSubMenu(i)) {
            RunUpdateHandlers(sub, pWnd);
            continue;
        }
        const UINT id = menu->GetMenuItemID(i);
        // Separators give 0; kNotFound means there is no command at this position.
        if (id == 0 || id == kNotFound)
            continue;
        CCmdUI state;
        state.m_nID = id;
        // The index counts within the submenu being walked, so it belongs together with m_pMenu,
        // not with the menu that was opened.
        state.m_nIndex = static_cast<UINT>(i);
        state.m_pMenu = menu;
        state.DoUpdate(pWnd, FALSE);
    }
}

} // namespace

CMenu::CMenu() = default;
CMenu::CMenu(std::shared_ptr<CMenuData> data) : m_pData(std::move(data)) {}
CMenu::~CMenu() = default;

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const QString path = FindResourceFile(QStringLiteral("menus"), nIDResource, QStringLiteral(".json"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return FALSE;
    return LoadMenuFromJson(file.readAll());
}

// Replaces this menu only when the whole text parses; after any failure the old items are still in
// place. An object without "popups" gives an empty bar.
BOOL CMenu::LoadMenuFromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return FALSE;
    CMenu bar;
    bar.CreateMenu();
    const QJsonArray popups = doc.object().value(QStringLiteral("popups")).toArray();
    for (const QJsonValue& v : popups) {
        const QJsonObject o = v.toObject();
        CMenu popup;
        popup.CreatePopupMenu();
        if (!ParseItems(o.value(QStringLiteral("items")).toArray(), popup))
            return FALSE;
        bar.AppendMenu(MF_POPUP, popup, o.value(QStringLiteral("text")).toString());
    }
    // Other handles on the former data keep it; only this object switches to the new tree.
    m_pData = std::move(bar.m_pData);
    return TRUE;
}

BOOL CMenu::CreateMenu()
{
    m_pData = std::make_shared<CMenuData>();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

// Drops this handle's reference only. Data that a popup item or another CMenu still shares lives
// on. Returns FALSE when there was no menu.
BOOL CMenu::DestroyMenu()
{
    const BOOL had = m_pData != nullptr;
    m_pData.reset();
    return had;
}

// A borrowed pointer: it holds no reference and is valid only while some handle keeps the data.
HMENU CMenu::GetSafeHmenu() const { return m_pData.get(); }

int CMenu::GetMenuItemCount() const { return m_pData ? static_cast<int>(m_pData->m_items.size()) : -1; }

// Returns 0 for a separator, and 0xFFFFFFFF for a popup or a position out of range. Negative
// positions are stopped before the cast to UINT.
UINT CMenu::GetMenuItemID(int nPos) const
{
    const CMenuItem* item = nPos >= 0 ? FindItem(m_pData.get(), static_cast<UINT>(nPos), MF_BYPOSITION) : nullptr;
    if (!item || item->pSub)
        return kNotFound;
    return item->bSeparator ? 0 : item->nID;
}

// The returned menu belongs to the item and goes with it; callers must not delete it.
CMenu* CMenu::GetSubMenu(int nPos) const
{
    const CMenuItem* item = nPos >= 0 ? FindItem(m_pData.get(), static_cast<UINT>(nPos), MF_BYPOSITION) : nullptr;
    return item ? item->pSub.get() : nullptr;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const CMenuItem* item = FindItem(m_pData.get(), nID, nFlags);
    if (!item)
        return kNotFound;
    return item->nState | (item->pSub ? MF_POPUP : 0) | (item->bSeparator ? MF_SEPARATOR : 0);
}

// An item that isn't found gives an empty string and 0, the same as a separator.
int CMenu::GetMenuString(UINT nIDItem, QString& rString, UINT nFlags) const
{
    const CMenuItem* item = FindItem(m_pData.get(), nIDItem, nFlags);
    rString = item ? item->strText : QString();
    return static_cast<int>(rString.size());
}

QString CMenu::GetMenuString(UINT nIDItem, UINT nFlags) const
{
    QString s;
    GetMenuString(nIDItem, s, nFlags);
    return s;
}

// Sets the bits of `mask` to those of `bits` on the item by position, or on every item with
// the command; returns the first item's bits before, 0xFFFFFFFF when there is none.
static UINT ChangeItemState(CMenuData* data, UINT nID, UINT nFlags, UINT mask, UINT bits)
{
    UINT previous = kNotFound;
    auto apply = [&](CMenuItem& item) {
        // Only the first match sets previous: masked bits can never equal kNotFound. Example:
        // graying a checked item (state 8, mask 3, bits 1) returns 0 and leaves 9, so the check
        // mark survives.
        if (previous == kNotFound)
            previous = item.nState & mask;
        item.nState = (item.nState & ~mask) | (bits & mask);
    };
    if (nFlags & MF_BYPOSITION) {
        if (CMenuItem* item = FindItem(data, nID, MF_BYPOSITION))
            apply(*item);
    } else {
        ForEachCommand(data, nID, apply);
    }
    return previous;
}

// nEnable carries both the lookup flag and the new state; with neither MF_GRAYED nor MF_DISABLED
// in it, both bits are cleared.
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return ChangeItemState(m_pData.get(), nIDEnableItem, nEnable, MF_GRAYED | MF_DISABLED, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return ChangeItemState(m_pData.get(), nIDCheckItem, nCheck, MF_CHECKED, nCheck);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    CMenuData* owner = nullptr;
    size_t index = 0;
    if (!FindItem(m_pData.get(), nPosition, nFlags, &owner, &index))
        return FALSE;
    // Erasing a popup item releases its share of the submenu; the submenu's data goes too unless
    // another handle holds it.
    owner->m_items.erase(owner->m_items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const QString& strNewItem)
{
    if (!m_pData)
        return FALSE;
    CMenuItem item;
    item.strText = strNewItem;
    item.nState = nFlags & kStateMask;
    if (nFlags & MF_SEPARATOR) {
        item.bSeparator = true;
        item.strText.clear();
    } else if (nFlags & MF_POPUP) {
        // For a popup, nIDNewItem carries the submenu's HMENU, which is a CMenuData pointer here.
        auto* sub = reinterpret_cast<CMenuData*>(nIDNewItem);
        // A menu placed directly in itself would make the recursive walks endless, and its data
        // would hold a reference to itself.
        if (!sub || sub == m_pData.get())
            return FALSE;
        item.pSub.reset(CMenuData::Wrap(sub->shared_from_this()));
    } else {
        item.nID = static_cast<UINT>(nIDNewItem);
    }

    CMenuData* owner = m_pData.get();
    size_t index = owner->m_items.size();
    if (nFlags & MF_BYPOSITION) {
        // Clamping makes any position past the end an append: position 9 in a menu of 3 items
        // inserts at 3.
        index = std::min<size_t>(nPosition, owner->m_items.size());
    } else if (!FindItem(m_pData.get(), nPosition, MF_BYCOMMAND, &owner, &index)) {
        owner = m_pData.get();
        index = owner->m_items.size();
    }
    owner->m_items.insert(owner->m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, const CMenu& popup, const QString& strNewItem)
{
    if (!popup.m_pData)
        return FALSE;
    return InsertMenu(nPosition, nFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(popup.m_pData.get()), strNewItem);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const QString& strNewItem)
{
    return InsertMenu(kNotFound, (nFlags & ~MF_BYCOMMAND) | MF_BYPOSITION, nIDNewItem, strNewItem);
}

BOOL CMenu::AppendMenu(UINT nFlags, const CMenu& popup, const QString& strNewItem)
{
    return InsertMenu(kNotFound, nFlags | MF_BYPOSITION, popup, strNewItem);
}

// Replaces text and state bits but not the kind of item: a popup keeps its submenu and ignores
// nIDNewItem, and a separator is refused. State bits absent from nFlags are cleared.
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const QString& strNewItem)
{
    CMenuItem* item = FindItem(m_pData.get(), nPosition, nFlags);
    if (!item || item->bSeparator)
        return FALSE;
    item->strText = strNewItem;
    if (!item->pSub)
        item->nID = static_cast<UINT>(nIDNewItem);
    item->nState = (item->nState & ~kStateMask) | (nFlags & kStateMask);
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const CRect*)
{
    if (!m_pData || !pWnd)
        return FALSE;
    // Must come before the menu is shown, so that it appears with the states the handlers have
    // just set.
    RunUpdateHandlers(this, pWnd);
    const UINT command = AfxGetUiSeam()->TrackPopupMenu(*this, nFlags, CPoint{x, y}, pWnd);
    // With TPM_RETURNCMD the caller gets the command id and no WM_COMMAND is sent.
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    // 0 means nothing was chosen. SendMessage returns only after the window has handled the
    // command, and the zero high word marks it as coming from a menu.
    if (command != 0)
        pWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    return command != 0;
}
