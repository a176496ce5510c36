// The host's side of the panel's transfer messages: which targets there are, whether the
// phone takes files, where a dragged episode would land, and the hand-over of file lists to
// the phone and the other targets. The main window passes the messages on unchanged
// (HandleMessage) and stays free of the details.
//
// Parameters as the panel sends them (the lists belong to the sender and are read during
// the call only):
//   WM_HOST_CAN_SEND       wParam int* flag (1 on entry; left at 1: the phone takes files)
//   WM_HOST_GET_TARGETS    wParam CStringList* to fill; lParam 1 all audio, else 0
//   WM_HOST_MIXED_MEDIA    -
//   WM_HOST_SEND_FILES     wParam const QString* target name, or 0 for the default target
//                          (the phone); lParam const CStringList* paths
//   WM_HOST_QUERY_PHONE    answer 1: send with WM_HOST_SEND_TO_PHONE
//   WM_HOST_SEND_TO_PHONE  wParam const CStringList* paths
//   WM_HOST_DROP_QUERY     wParam const CPoint* screen point; lParam char16_t buffer of
//                          HOST_DROP_TARGET_CHARS for a target name
//   WM_HOST_SEND_FILES_TO  wParam target code; lParam const CStringList* paths
//
// Drop targets (the answers to WM_HOST_DROP_QUERY):
//   point over                          answer                  files then arrive as
//   the phone view's music-folder zone  1, name "Music folder"  WM_HOST_SEND_FILES
//   the rest of the phone view          7 (HOST_DROP_PHONE)     WM_HOST_SEND_FILES_TO 7
//   anywhere else                       0                       nothing
// Target codes of WM_HOST_SEND_FILES_TO: 0 (the panel's to-phone command) and 7 (a drop on
// the phone view) both mean the phone; any other code is not a target of this host.
#pragma once

#include "targetfolder.h"

#include "framework/core/types.h"
#include "store/podcastdefs.h"

#include <QString>
#include <functional>

class CPhoneView;
class CSendTargets;

constexpr LRESULT HOST_DROP_NONE = 0;
constexpr LRESULT HOST_DROP_NAMED = 1;
constexpr LRESULT HOST_DROP_PHONE = 7;
constexpr int HOST_TARGET_PHONE = 0;

class CHostTransfer {
public:
    // phoneView may be null (no view: the phone still takes files, nothing is a drop
    // target). Both must outlive this object.
    CHostTransfer(CSendTargets& targets, CPhoneView* phoneView);

    // Handles one of the messages above: true with *result set; false for any other.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    LRESULT OnCanSend(int* flag);
    LRESULT OnQueryPhone();
    void OnGetTargets(CStringList* list, BOOL allAudio);
    void OnMixedMedia();
    void OnSendFiles(const QString* target, const CStringList* paths);
    void OnSendToPhone(const CStringList* paths);
    void OnSendFilesTo(int code, const CStringList* paths);
    LRESULT OnDropQuery(const CPoint* screenPoint, char16_t* name);

    // Every report of a transfer (also shown in the phone view).
    void SetReportHandler(std::function<void(const QString&)> handler) { m_fnReport = std::move(handler); }
    QString GetLastReport() const { return m_strLastReport; }
    // The names that sent files get in a target (the panel's GetSentFileName); none: their
    // own names.
    void SetNameRule(CTargetFolder::CNameRule rule) { m_fnNameRule = std::move(rule); }

private:
    void SendTo(CTargetFolder& target, const CStringList* paths);
    void Report(const QString& text);

    CSendTargets& m_targets;
    CPhoneView* m_pPhoneView;
    std::function<void(const QString&)> m_fnReport;
    CTargetFolder::CNameRule m_fnNameRule;
    QString m_strLastReport;
    // WM_HOST_MIXED_MEDIA came before the next hand-over.
    bool m_bMixedMedia = false;
};
