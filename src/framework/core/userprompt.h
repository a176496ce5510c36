// The seam for everything that asks the user: message boxes and the file-open dialog.
// The UI side installs the real (Qt) implementation; tests install scripted answers.
// A prompt asked for from a worker thread is run on the UI thread and waited for.
#pragma once

#include "framework/core/export.h"
#include "framework/core/types.h"

#include <QString>

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const QString& text, UINT type) = 0;
    // Returns the chosen path, or an empty text when cancelled. filter is a list of
    // "description|patterns" pairs as the system writes it.
    virtual QString GetOpenFileName(const QString& filter) = 0;
};

// Never null: without an installed prompt, message boxes answer their default (IDOK, or
// IDCANCEL for questions) and the file dialog is cancelled.
IUserPrompt* AfxGetUserPrompt();
void AfxSetUserPrompt(IUserPrompt* prompt);

// Marshalled to the UI thread when called from another thread.
PODCAST_API int AfxMessageBox(const QString& text, UINT type = MB_OK);
PODCAST_API QString AfxGetOpenFileName(const QString& filter);
