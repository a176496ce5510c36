// The one seam between the UI and the user that tests replace: message boxes and the
// file-open dialog (IUserPrompt of framework/core/userprompt.h), popup menu tracking, the
// clipboard, opening an address in the user's browser, and a call once a modal dialog is on
// the screen.
//
// The real seam (CQtUiSeam) uses QMessageBox, QFileDialog, QMenu::exec, QClipboard and
// QDesktopServices.
// Tests install a scripted one (tests/support/ui/scriptedseam.h) that records what was
// asked and answers as the test says.
#pragma once

#include "framework/core/export.h"
#include "framework/core/userprompt.h"
#include "framework/ui/uidefs.h"

class QApplication;
class QUrl;
class CDialog;
class CMenu;
class CWnd;

class IUiSeam : public IUserPrompt {
public:
    // Lets the user choose from the popup menu at the screen point; returns the chosen
    // command id, 0 when nothing was chosen. nFlags are the TPM_* flags of TrackPopupMenu.
    virtual UINT TrackPopupMenu(const CMenu& menu, UINT nFlags, CPoint ptScreen, CWnd* pWnd) = 0;
    // Lets the user name a file to write, starting with strFileName; an empty text when
    // cancelled. filter as for GetOpenFileName. Without a dialog of its own, nothing is chosen.
    virtual QString GetSaveFileName(const QString& filter, const QString& strFileName)
    {
        (void)filter;
        (void)strFileName;
        return {};
    }
    virtual void SetClipboardText(const QString& strText) = 0;
    virtual QString GetClipboardText() = 0;
    // Hands the address to the desktop (the user's browser or mail program); FALSE when
    // nothing took it. Without a desktop of its own, nothing is opened.
    virtual BOOL OpenUrl(const QUrl& url)
    {
        (void)url;
        return FALSE;
    }
    // Called from inside the modal loop once the dialog shows (after OnInitDialog).
    virtual void OnModalDialogShown(CDialog* pDialog) { (void)pDialog; }
};

// Never null: the Qt seam while none is installed.
IUiSeam* AfxGetUiSeam();
// The installed seam, nullptr when none is (for putting a previous one back).
IUiSeam* AfxGetInstalledUiSeam();
// Installs the seam, also as the user prompt; nullptr goes back to the Qt seam (and to the
// core's silent prompt for message boxes).
void AfxSetUiSeam(IUiSeam* pSeam);

// The file-save dialog through the seam.
PODCAST_API QString AfxGetSaveFileName(const QString& filter, const QString& strFileName);

// The clipboard's text through the seam.
BOOL AfxSetClipboardText(const QString& strText);
QString AfxGetClipboardText();

// Opens the address outside the application through the seam.
BOOL AfxOpenUrl(const QUrl& url);

class CQtUiSeam : public IUiSeam {
public:
    int MessageBox(const QString& text, UINT type) override;
    QString GetOpenFileName(const QString& filter) override;
    QString GetSaveFileName(const QString& filter, const QString& strFileName) override;
    UINT TrackPopupMenu(const CMenu& menu, UINT nFlags, CPoint ptScreen, CWnd* pWnd) override;
    void SetClipboardText(const QString& strText) override;
    QString GetClipboardText() override;
    BOOL OpenUrl(const QUrl& url) override;

    // "Sound Files (*.mp3, *.wma)|*.mp3;*.wma|" -> "Sound Files (*.mp3 *.wma)", one Qt filter
    // per description|patterns pair.
    static QString ToQtFilter(const QString& filter);
};

// Installs the Qt seam and hands the application's layout direction to setRightToLeft (the
// host's right-to-left flag, CGlobalFunc::SetRTLReading), now and at every later change.
// Call once after creating the application object.
PODCAST_API void InitUiPlatform(QApplication& app, void (*setRightToLeft)(bool rightToLeft));
