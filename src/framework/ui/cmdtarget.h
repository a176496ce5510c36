// Message maps: a small static table per class that routes custom messages, commands,
// command update requests and notifications to member handlers. A class's table is
// searched first, then its base class's, up to CCmdTarget.
//
//   class CPodcastPanel : public CWnd {
//       ...
//       void OnPodcastGet();
//       void OnUpdatePodcastGet(CCmdUI* pCmdUI);
//       void OnLvnItemchanged(NMHDR* pNMHDR, LRESULT* pResult);
//       LRESULT OnPodcastOpenSetting(WPARAM wParam, LPARAM lParam);
//       DECLARE_MESSAGE_MAP()
//   };
//
//   BEGIN_MESSAGE_MAP(CPodcastPanel, CWnd)
//       ON_COMMAND(ID_PODCAST_GET, OnPodcastGet)
//       ON_UPDATE_COMMAND_UI(ID_PODCAST_GET, OnUpdatePodcastGet)
//       ON_NOTIFY(LVN_ITEMCHANGED, 11501, OnLvnItemchanged)
//       ON_MESSAGE(WM_PODCAST_OPEN_SETTING, OnPodcastOpenSetting)
//   END_MESSAGE_MAP()
//
// Handlers are named without class qualification and checked by the compiler. Standard
// window messages (WM_CREATE, WM_PAINT, mouse, keys...) need no entry: they go to the
// virtual handlers of CWnd (OnCreate, OnPaint...), which a class overrides, calling the
// base class's handler for the default handling. An ON_MESSAGE entry for a standard message
// takes it before the virtual handler.
//
// Entry kinds and handler signatures:
//   ON_COMMAND(id, fn)                         void fn()
//   ON_COMMAND_RANGE(first, last, fn)          void fn(UINT nID)
//   ON_CONTROL(code, id, fn)                   void fn()            WM_COMMAND with a notification code
//   ON_BN_CLICKED(id, fn)                      void fn()
//   ON_UPDATE_COMMAND_UI(id, fn)               void fn(CCmdUI*)
//   ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) void fn(CCmdUI*)
//   ON_NOTIFY(code, id, fn)                    void fn(NMHDR*, LRESULT*)
//   ON_NOTIFY_RANGE(code, first, last, fn)     void fn(UINT nID, NMHDR*, LRESULT*)
//   ON_NOTIFY_REFLECT(code, fn)                void fn(NMHDR*, LRESULT*)  in the sending control; the parent sees nothing
//   ON_NOTIFY_REFLECT_EX(code, fn)             BOOL fn(NMHDR*, LRESULT*)  FALSE: the parent handles it too
//   ON_MESSAGE(message, fn)                    LRESULT fn(WPARAM, LPARAM)
#pragma once

#include "framework/core/export.h"
#include "framework/ui/uidefs.h"

#include <cstddef>

class CCmdTarget;
class CCmdUI;

// What a handler entry is called with.
struct CMsgCall {
    UINT nMessage = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;              // command or control id
    void* pExtra = nullptr;    // CCmdUI* for update requests, NMHDR* for notifications
    LRESULT* pResult = nullptr; // result of ON_MESSAGE and ON_NOTIFY handlers
};

// Kinds of entries besides plain messages (nMessage of an entry).
constexpr UINT CN_UPDATE_COMMAND_UI = 0xFFFF0001u; // update request for a command id
constexpr UINT CN_REFLECT_NOTIFY = 0xFFFF0002u;    // WM_NOTIFY reflected to the sending control
// nCode passed to OnCmdMsg: an update request, a notification.
constexpr int CN_UPDATE = -1;
constexpr int CN_NOTIFY = static_cast<int>(MAKELONG(0, WM_NOTIFY));

struct CMsgMapEntry {
    UINT nMessage; // message number, WM_COMMAND, WM_NOTIFY, CN_UPDATE_COMMAND_UI, CN_REFLECT_NOTIFY
    UINT nCode;    // notification code (WM_COMMAND and WM_NOTIFY)
    UINT nID;      // first command / control id
    UINT nLastID;  // last command / control id
    // Calls the handler; FALSE means "not handled, keep looking" (ON_NOTIFY_REFLECT_EX).
    BOOL (*pfn)(CCmdTarget* pTarget, CMsgCall& call);
};

struct CMessageMap {
    const CMessageMap* (*pfnGetBaseMap)(); // nullptr at CCmdTarget
    const CMsgMapEntry* pEntries;          // ends with an entry whose pfn is nullptr
};

// The root of everything that receives commands.
class PODCAST_API CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Routes a command (nCode 0 or a control notification code), an update request
    // (nCode CN_UPDATE, pExtra the CCmdUI) or a notification (nCode CN_NOTIFY, pExtra
    // the NMHDR, pResult its result). TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult);

    // Whether the map has a command handler for the id (for update requests that disable
    // commands without a handler).
    BOOL HasCommandHandler(UINT nID) const;

protected:
    static const CMessageMap* GetThisMessageMap();
    virtual const CMessageMap* GetMessageMap() const;

    // Looks up the first matching entry along the map chain and calls it; the entry's answer
    // decides whether the search goes on.
    BOOL DispatchEntry(UINT nMessage, UINT nCode, UINT nID, CMsgCall& call);
};

#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const CMessageMap* GetThisMessageMap();        \
    const CMessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                               \
    const CMessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }      \
    const CMessageMap* theClass::GetThisMessageMap()                                         \
    {                                                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                         \
        using TheBaseClass = baseClass;                                                      \
        static const CMsgMapEntry s_entries[] = {

#define END_MESSAGE_MAP()                                                                    \
            {0, 0, 0, 0, nullptr}};                                                          \
        static const CMessageMap s_map = {&TheBaseClass::GetThisMessageMap, s_entries};      \
        return &s_map;                                                                       \
    }

#define PODUI_THIS(t) static_cast<ThisClass*>(t)

#define ON_COMMAND(id, memberFxn)                                                            \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id),                            \
     [](CCmdTarget* t, CMsgCall&) -> BOOL { PODUI_THIS(t)->memberFxn(); return TRUE; }},

#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)                                         \
    {WM_COMMAND, 0, static_cast<UINT>(idFirst), static_cast<UINT>(idLast),                   \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL { PODUI_THIS(t)->memberFxn(c.nID); return TRUE; }},

#define ON_CONTROL(wNotifyCode, id, memberFxn)                                               \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* t, CMsgCall&) -> BOOL { PODUI_THIS(t)->memberFxn(); return TRUE; }},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                  \
    {CN_UPDATE_COMMAND_UI, 0, static_cast<UINT>(id), static_cast<UINT>(id),                  \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         PODUI_THIS(t)->memberFxn(static_cast<CCmdUI*>(c.pExtra));                           \
         return TRUE;                                                                        \
     }},

#define ON_UPDATE_COMMAND_UI_RANGE(idFirst, idLast, memberFxn)                               \
    {CN_UPDATE_COMMAND_UI, 0, static_cast<UINT>(idFirst), static_cast<UINT>(idLast),         \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         PODUI_THIS(t)->memberFxn(static_cast<CCmdUI*>(c.pExtra));                           \
         return TRUE;                                                                        \
     }},

#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         PODUI_THIS(t)->memberFxn(static_cast<NMHDR*>(c.pExtra), c.pResult);                 \
         return TRUE;                                                                        \
     }},

#define ON_NOTIFY_RANGE(wNotifyCode, idFirst, idLast, memberFxn)                             \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(idFirst), static_cast<UINT>(idLast), \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         PODUI_THIS(t)->memberFxn(c.nID, static_cast<NMHDR*>(c.pExtra), c.pResult);          \
         return TRUE;                                                                        \
     }},

#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                            \
    {CN_REFLECT_NOTIFY, static_cast<UINT>(wNotifyCode), 0, 0xFFFFFFFFu,                      \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         PODUI_THIS(t)->memberFxn(static_cast<NMHDR*>(c.pExtra), c.pResult);                 \
         return TRUE;                                                                        \
     }},

#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                         \
    {CN_REFLECT_NOTIFY, static_cast<UINT>(wNotifyCode), 0, 0xFFFFFFFFu,                      \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         return PODUI_THIS(t)->memberFxn(static_cast<NMHDR*>(c.pExtra), c.pResult);          \
     }},

#define ON_MESSAGE(message, memberFxn)                                                       \
    {static_cast<UINT>(message), 0, 0, 0xFFFFFFFFu,                                          \
     [](CCmdTarget* t, CMsgCall& c) -> BOOL {                                                \
         *c.pResult = PODUI_THIS(t)->memberFxn(c.wParam, c.lParam);                          \
         return TRUE;                                                                        \
     }},
