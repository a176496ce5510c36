// Asks for the address of a podcast feed to subscribe to. The address field is a history
// combo box, so addresses entered before are offered, the most recent first, and survive
// between runs in the profile (section "Podcast URL", keys HistoryItem0..9 and HistoryItem).
#pragma once

#include "controls/historycombo.h"
#include "framework/ui/dialog.h"

class COpenPodcastDlg : public CDialog {
public:
    enum { IDD = 11504 };
    static constexpr int IDC_PODCAST_URL = 11506;

    explicit COpenPodcastDlg(CWnd* pParentWnd = nullptr);

    // Shown when OK is pressed on an address that cannot be subscribed to.
    static constexpr UINT IDS_ADDRESS_REFUSED = 11505;

    // After OK: the address as the history saved it, without blanks at its ends: an http,
    // https or ftp URL, or an existing local feed file. Any other text (an empty one too)
    // is refused with a message while the dialog stays open, and nothing is remembered.
    QString m_strUrl;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Refuses an address that cannot be subscribed to; else saves the history (the typed
    // text on top) and reads the address back from the field.
    void OnOK() override;

    CHistoryCombo m_comboUrl;
};
