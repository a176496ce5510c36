// One podcast's own rules, on template 11770: what a check's new episodes get, how many
// downloads are kept, and how long played downloads stay, each "as the global setting" or
// the podcast's own; and how much its downloads take on the disk. The caller fills the
// members from the podcast and, on OK, takes them back.
#pragma once

#include "framework/ui/dialog.h"

#include <QString>

class CPodcastSettingDlg : public CDialog {
public:
    enum { IDD = 11770 };
    static constexpr int IDC_DOWNLOAD_RULE = 11771;
    static constexpr int IDC_KEEP_CHOICE = 11772;
    static constexpr int IDC_KEEP_COUNT = 11773;
    static constexpr int IDC_PLAYED_CHOICE = 11774;
    static constexpr int IDC_PLAYED_DAYS = 11775;
    static constexpr int IDC_DISK_USE = 11776;
    static constexpr int IDC_TITLE = 11778;

    explicit CPodcastSettingDlg(CWnd* pParentWnd = nullptr);

    // As CPodcast keeps them: -1 as the global setting; DOWNLOAD_* for the rule, and for the
    // clean-up the number (0: no limit).
    int m_nCheckDownload = -1;
    int m_nCleanupKeep = -1;
    int m_nCleanupPlayedDays = -1;
    QString m_strTitle;
    QString m_strDiskUse;

protected:
    void PreSubclassWindow() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
