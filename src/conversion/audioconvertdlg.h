// The options of a conversion run: output format and bit rate.
#pragma once

#include "framework/ui/combobox.h"
#include "framework/ui/dialog.h"
#include "host/waveconverter.h"

class CAudioConvertDlg : public CDialog {
public:
    enum { IDD = 11574 };

    explicit CAudioConvertDlg(CWnd* pParent = nullptr);

    // Set by OK from the combos' selection. Until then they hold what the preselected
    // entries stand for, so a combo without a usable selection still leaves a defined choice.
    int m_nFormat = CONVERT_FORMAT_AAC;
    int m_nBitrate = 96;

    CComboBox m_comboFormat;
    CComboBox m_comboBitrate;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
