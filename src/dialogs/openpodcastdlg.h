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

    // After OK: the address as the history saved it, without blanks at its ends. It is not
    // checked; an empty field gives an empty text.
    QString m_strUrl;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Saves the history (the typed text on top), then reads the address back from the field.
    void OnOK() override;

    CHistoryCombo m_comboUrl;
};
