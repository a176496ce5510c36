/*
 * Puts questions to the user through one replaceable prompt object, on the UI thread, and falls
 * back to a silent one while none is installed.
 */
#include "framework/core/userprompt.h"

#include "framework/core/wnd.h"

#include <atomic>

namespace {

class CSilentPrompt : public IUserPrompt {
public:
    int MessageBox(const QString&, UINT type) override
    {
        // The low four bits hold the button set, the rest the icon: 0x34 gives 4, MB_YESNO, and so
        // IDCANCEL.
        UINT buttons = type & 0xF;
        return buttons == MB_OK ? IDOK : IDCANCEL;
    }
    QString GetOpenFileName(const QString&) override { return {}; }
};

CSilentPrompt g_silentPrompt;
std::atomic<IUserPrompt*> g_pPrompt{nullptr};

} // namespace

IUserPrompt* AfxGetUserPrompt()
{
    IUserPrompt* p = g_pPrompt.load();
    return p ? p : &g_silentPrompt;
}

// Null brings the silent prompt back.
void AfxSetUserPrompt(IUserPrompt* prompt) { g_pPrompt = prompt; }

int AfxMessageBox(const QString& text, UINT type)
{
    int answer = IDCANCEL;
    RunOnUiThread([&] { answer = AfxGetUserPrompt()->MessageBox(text, type); });
    return answer;
}

QString AfxGetOpenFileName(const QString& filter)
{
    QString path;
    RunOnUiThread([&] { path = AfxGetUserPrompt()->GetOpenFileName(filter); });
    return path;
}
