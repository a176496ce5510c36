/*
 * Runs dialogs built from templates held in memory and drives them without a user. A template is
 * registered under its dialog number and a script is queued in the seam; DoModal then creates the
 * window, moves the members into the controls and hands the running dialog to the script, which
 * clicks, types or posts until the loop ends. Results are read from the dialog object afterwards,
 * because it outlives its window. The tests outside the fixture create controls directly on a host
 * window and need no modal loop.
 */
#include "framework/core/thread.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/dc.h"
#include "framework/ui/dialog.h"
#include "framework/ui/edit.h"
#include "framework/ui/listctrl.h"
#include "framework/ui/progressctrl.h"
#include "framework/ui/static.h"

#include "ui/scriptedseam.h"
#include "ui/uitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QLayout>
#include <gtest/gtest.h>

namespace {

// The template is found by this number: 900 goes with dialogs/900.ui, the name used in SetUp.
constexpr UINT IDD_TEST = 900;

// Object names serve as control IDs: 901 is the line edit, and 1 and 2 are IDOK and IDCANCEL.
// Widget 905 is a bare placeholder whose place the list control takes.
const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TestDialog</class>
 <widget class="QDialog" name="TestDialog">
  <property name="geometry"><rect><x>0</x><y>0</y><width>320</width><height>260</height></rect></property>
  <property name="windowTitle"><string>Test Dialog</string></property>
  <widget class="QLabel" name="prompt">
   <property name="geometry"><rect><x>10</x><y>10</y><width>200</width><height>16</height></rect></property>
   <property name="text"><string>Name:</string></property>
  </widget>
  <widget class="QLineEdit" name="901">
   <property name="geometry"><rect><x>10</x><y>30</y><width>200</width><height>22</height></rect></property>
  </widget>
  <widget class="QCheckBox" name="902">
   <property name="geometry"><rect><x>10</x><y>60</y><width>200</width><height>20</height></rect></property>
   <property name="text"><string>Do not ask again</string></property>
  </widget>
  <widget class="QComboBox" name="903">
   <property name="geometry"><rect><x>10</x><y>90</y><width>200</width><height>22</height></rect></property>
  </widget>
  <widget class="QGroupBox" name="group">
   <property name="geometry"><rect><x>10</x><y>120</y><width>300</width><height>50</height></rect></property>
   <widget class="QPlainTextEdit" name="904">
    <property name="geometry"><rect><x>5</x><y>15</y><width>290</width><height>30</height></rect></property>
    <property name="readOnly"><bool>true</bool></property>
   </widget>
  </widget>
  <widget class="QWidget" name="905">
   <property name="geometry"><rect><x>10</x><y>175</y><width>200</width><height>40</height></rect></property>
  </widget>
  <widget class="QProgressBar" name="906">
   <property name="geometry"><rect><x>220</x><y>175</y><width>90</width><height>20</height></rect></property>
  </widget>
  <widget class="QPushButton" name="1">
   <property name="geometry"><rect><x>150</x><y>225</y><width>75</width><height>25</height></rect></property>
   <property name="text"><string>OK</string></property>
   <property name="default"><bool>true</bool></property>
  </widget>
  <widget class="QPushButton" name="2">
   <property name="geometry"><rect><x>235</x><y>225</y><width>75</width><height>25</height></rect></property>
   <property name="text"><string>Cancel</string></property>
  </widget>
 </widget>
</ui>
)";

// Logs the order of its start-up steps and holds the members that the exchange fills. The two
// flags must be set before DoModal, as they are read while the window is being made.
class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(IDD_TEST) {}

    QString m_strName;
    int m_bNoQuery = 0;
    int m_nChoice = 0;
    CComboBox m_combo;
    CListCtrl m_list;
    CEdit m_text;
    CProgressCtrl m_progress;
    std::vector<std::string> m_log;
    bool m_bEndAtStart = false;
    bool m_bRightToLeft = false;
    // A member and not a local, because OnCtlColor returns its handle and the brush has to exist
    // for as long as the dialog paints with it.
    CBrush m_brush{RGB(244, 244, 244)};

protected:
    // Runs before OnCreate, as the log shows, so the right-to-left style is in place before the
    // controls are built.
    void PreSubclassWindow() override
    {
        m_log.push_back("attach");
        if (m_bRightToLeft)
            ModifyStyleEx(0, WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
    }
    int OnCreate(LPCREATESTRUCT cs) override
    {
        // Asks for a control to learn whether the children exist yet; the modal run test expects
        // plain "create", meaning they do not.
        m_log.push_back(GetDlgItem(901) ? "create with controls" : "create");
        return CDialog::OnCreate(cs);
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The same function serves both directions, chosen by pDX: made with FALSE it sends
        // members to the controls, with TRUE it fetches them. The combo reaches its DDX_Control
        // again after OnInitDialog has bound it, so a repeated binding must leave it as it is.
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, 903, m_combo);
        DDX_Control(pDX, 904, m_text);
        DDX_Control(pDX, 905, m_list);
        DDX_Control(pDX, 906, m_progress);
        DDX_Text(pDX, 901, m_strName);
        DDX_Check(pDX, 902, m_bNoQuery);
        DDX_CBIndex(pDX, 903, m_nChoice);
    }
    BOOL OnInitDialog() override
    {
        m_log.push_back("init");
        // The combo is bound by the exchange; fill it before the index goes in.
        CDataExchange bind(this, FALSE);
        DDX_Control(&bind, 903, m_combo);
        m_combo.AddString(QStringLiteral("AAC (.aac)"));
        m_combo.AddString(QStringLiteral("M4A (.m4a)"));
        // The base call runs the exchange. Index 1 can be selected only because both strings are
        // already in the combo; an empty one would have nothing to select.
        CDialog::OnInitDialog();
        // EndDialog does not leave this function, so "init done" is still logged after it.
        if (m_bEndAtStart)
            EndDialog(IDOK);
        m_log.push_back("init done");
        return TRUE;
    }
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) override
    {
        HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
        // Only the check box gets the brush; other controls keep the base's answer. Transparent
        // mode lets the brush show behind the label.
        if (pWnd->GetDlgCtrlID() == 902) {
            pDC->SetBkMode(TRANSPARENT);
            return m_brush;
        }
        return hbr;
    }
};

// Each test gets a fresh module and seam, with template 900 in place. The seam plays one queued
// script per dialog run and cancels a dialog that has none.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { module.Add(QStringLiteral("dialogs/900.ui"), kTemplate); }
    uitest::CTempResourceModule module;
    CScriptedUiSeam seam;
};

} // namespace

TEST_F(DialogTest, RunsModallyWithControlsFoundByIdAndDataExchange)
{
    CTestDlg dlg;
    dlg.m_strName = QStringLiteral("before");
    dlg.m_nChoice = 1;
    // Proves that the script ran; without it, the expectations inside could be skipped unnoticed.
    bool scripted = false;
    seam.m_dialogScripts.push_back([&](CDialog& d) {
        scripted = true;
        EXPECT_TRUE(d.IsModalLoopRunning());
        EXPECT_TRUE(d.GetWidget()->isVisible());
        EXPECT_EQ(d.GetWindowText(), QStringLiteral("Test Dialog"));
        // The members went to the controls.
        auto* name = qobject_cast<QLineEdit*>(d.GetDlgItem(901)->GetWidget());
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("before"));
        EXPECT_EQ(dlg.m_combo.GetCurSel(), 1);
        // A control inside a group box is found too; the list took its placeholder's place.
        EXPECT_EQ(d.GetDlgItem(904), &dlg.m_text);
        EXPECT_EQ(d.GetDlgItem(905), &dlg.m_list);
        EXPECT_EQ(dlg.m_list.GetWidget()->geometry(), QRect(10, 175, 200, 40));
        EXPECT_EQ(dlg.m_list.InsertColumn(0, QStringLiteral("Title"), LVCFMT_LEFT, 100), 0);
        EXPECT_EQ(dlg.m_list.InsertItem(0, QStringLiteral("row")), 0);
        // The range goes beyond 16 bits and has to arrive in full. SetPos answers with the former
        // position, 0.
        dlg.m_progress.SetRange(0, 100000);
        EXPECT_EQ(dlg.m_progress.SetPos(70000), 0);
        EXPECT_EQ(qobject_cast<QProgressBar*>(dlg.m_progress.GetWidget())->maximum(), 100000);
        // The first control took the focus (OnInitDialog answered TRUE).
        EXPECT_EQ(d.GetWidget()->focusWidget(), name);
        EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(901));
        // The user edits and confirms.
        name->setText(QStringLiteral("after"));
        qobject_cast<QCheckBox*>(d.GetDlgItem(902)->GetWidget())->setChecked(true);
        qobject_cast<QComboBox*>(dlg.m_combo.GetWidget())->setCurrentIndex(0);
        // OK ends the run through the saving exchange, which carries the edits into the members
        // checked below.
        EXPECT_TRUE(ClickDlgButton(d, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(scripted);
    EXPECT_EQ(seam.m_dialogsShown, (std::vector<UINT>{IDD_TEST}));
    EXPECT_EQ(dlg.m_strName, QStringLiteral("after"));
    EXPECT_EQ(dlg.m_bNoQuery, 1);
    EXPECT_EQ(dlg.m_nChoice, 0);
    EXPECT_EQ(dlg.m_log, (std::vector<std::string>{"attach", "create", "init", "init done"}));
    // The window is gone, the objects live on.
    EXPECT_EQ(dlg.GetSafeHwnd(), 0u);
    EXPECT_EQ(dlg.m_combo.GetSafeHwnd(), 0u);
}

TEST_F(DialogTest, CancelByButtonEscapeOrCloseBoxKeepsTheMembers)
{
    enum Way { Button, Escape, CloseBox };
    for (Way way : {Button, Escape, CloseBox}) {
        CTestDlg dlg;
        dlg.m_strName = QStringLiteral("kept");
        seam.m_dialogScripts.push_back([way](CDialog& d) {
            // The typed text differs from the member, so a saving exchange on a cancel path would
            // show.
            qobject_cast<QLineEdit*>(d.GetDlgItem(901)->GetWidget())->setText(QStringLiteral("typed"));
            // Escape is sent to the line edit and not to the dialog, so the key has to find its
            // way up from a child control.
            if (way == Button)
                ClickDlgButton(d, IDCANCEL);
            else if (way == Escape)
                uitest::Key(d.GetDlgItem(901)->GetWidget(), Qt::Key_Escape);
            else
                d.GetWidget()->close();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << way;
        EXPECT_EQ(dlg.m_strName, QStringLiteral("kept")) << way;
    }
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonUnlessTheListWantsIt)
{
    CTestDlg dlg;
    seam.m_dialogScripts.push_back([&](CDialog& d) {
        dlg.m_list.InsertColumn(0, QStringLiteral("Title"), LVCFMT_LEFT, 100);
        dlg.m_list.InsertItem(0, QStringLiteral("row"));
        dlg.m_list.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
        dlg.m_list.SetFocus();
        uitest::Key(dlg.m_list.GetWidget(), Qt::Key_Return); // the list's: the dialog stays
        EXPECT_TRUE(d.IsModalLoopRunning());
        // The line edit does not keep Return for itself, so the key presses button 1, the
        // template's default, and the result is IDOK.
        uitest::Key(d.GetDlgItem(901)->GetWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(DialogTest, EndingDuringStartUpNeverShowsTheDialog)
{
    CTestDlg dlg;
    dlg.m_bEndAtStart = true;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(seam.m_dialogsShown.empty());
    EXPECT_EQ(dlg.m_log.back(), "init done"); // the start-up still ran to its end
}

TEST_F(DialogTest, PostedMessagesKeepFlowingDuringTheModalLoop)
{
    CTestDlg dlg;
    CThread worker;
    seam.m_dialogScripts.push_back([&](CDialog& d) {
        // Fetched on the dialog's own thread and captured by value, so the worker uses only the
        // handle and not the window object.
        const HWND h = d.GetSafeHwnd();
        // As a conversion worker does when it is done.
        worker.Start([h] { PostMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); });
    });
    // Returns IDOK only if the modal loop also handles messages posted from another thread. The
    // posted command has IDOK in its low word and 0, the click notification, in its high word, so
    // it acts like a click on OK.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    worker.Join();
}

TEST_F(DialogTest, ControlColourHookAndRightToLeftAttachment)
{
    CTestDlg dlg;
    dlg.m_bRightToLeft = true;
    seam.m_dialogScripts.push_back([&](CDialog& d) {
        QWidget* box = d.GetDlgItem(902)->GetWidget();
        // The brush from OnCtlColor arrives as the Window colour together with background filling;
        // the line edit, which was given no brush of its own, is not filled.
        EXPECT_TRUE(box->autoFillBackground());
        EXPECT_EQ(box->palette().color(QPalette::Window), QColor(244, 244, 244));
        EXPECT_FALSE(d.GetDlgItem(901)->GetWidget()->autoFillBackground());
        EXPECT_TRUE(d.GetExStyle() & WS_EX_LAYOUTRTL);
        EXPECT_EQ(d.GetWidget()->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, AMissingTemplateFailsTheRun)
{
    // 901 is a control inside template 900, but no template has that number, so there is nothing
    // to build and DoModal answers -1.
    CDialog dlg(901);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(seam.m_dialogsShown.empty());
}

TEST(Controls, WrappersMadeByCreateBehaveLikeTemplateOnes)
{
    uitest::CHostWnd host;
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect{0, 0, 200, 24}, &host, 11506));
    // CBS_DROPDOWNLIST has both type bits set, so as a mask it isolates the combo type.
    EXPECT_EQ(combo.GetStyle() & CBS_DROPDOWNLIST, CBS_DROPDOWN);
    EXPECT_EQ(combo.AddString(QStringLiteral("http://b.example/feed")), 0);
    EXPECT_EQ(combo.InsertString(0, QStringLiteral("http://a.example/feed")), 0);
    // The answer is the place of the new entry: the insertion at 0 moved b to 1, so c lands at 2.
    EXPECT_EQ(combo.AddString(QStringLiteral("http://c.example/feed")), 2);
    combo.SetWindowText(QStringLiteral("typed"));
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("typed"));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    // Finding ignores letter case and wraps around from after the start.
    EXPECT_EQ(combo.FindStringExact(-1, QStringLiteral("HTTP://B.EXAMPLE/FEED")), 1);
    // The search starts behind entry 1, looks at c, wraps around and finds a at 0.
    EXPECT_EQ(combo.FindStringExact(1, QStringLiteral("http://a.example/feed")), 0);
    EXPECT_EQ(combo.FindStringExact(-1, QStringLiteral("http://b.example")), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    EXPECT_EQ(combo.GetWindowText(), QStringLiteral("http://c.example/feed"));
    // An index past the end is refused and leaves the selection at 2.
    EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), 2);
    // The answer is the number of entries left, and b moves up to index 0.
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetLBText(0), QStringLiteral("http://b.example/feed"));
    QString none;
    EXPECT_EQ(combo.GetLBText(7, none), CB_ERR);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);

    CButton check;
    ASSERT_TRUE(check.Create(QStringLiteral("Again"), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect{0, 30, 100, 50}, &host, 11670));
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);

    CStatic picture;
    ASSERT_TRUE(picture.Create(QString(), WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect{0, 60, 34, 95}, &host, 11672));
    CBitmap image;
    image.CreateBitmap(34, 35);
    EXPECT_EQ(picture.SetBitmap(image), nullptr);
    EXPECT_EQ(picture.GetBitmap(), static_cast<HBITMAP>(image));

    CEdit text;
    ASSERT_TRUE(text.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect{0, 100, 200, 160}, &host, 11652));
    text.SetWindowText(QStringLiteral("A description\nof two lines"));
    // The end is exclusive, so this selects characters 2, 3 and 4, counted from 0.
    text.SetSel(2, 5);
    int start = 0;
    int end = 0;
    text.GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    // A start of -1 drops the selection, which leaves both ends at one place.
    text.SetSel(-1, 0);
    text.GetSel(start, end);
    EXPECT_EQ(start, end);
    EXPECT_TRUE(text.IsReadOnly());
}

namespace {

// Counts the clicks that arrive through its message map. The ID in the map has to equal the one
// given to the button at Create, or the command would not find OnButton.
class CClickParent : public CWnd {
public:
    int m_nClicks = 0;
    void OnButton() { ++m_nClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClickParent, CWnd)
    ON_BN_CLICKED(11521, OnButton)
END_MESSAGE_MAP()

} // namespace

TEST(Controls, ButtonClicksBecomeCommandsOfTheParent)
{
    uitest::CHostWnd host;
    CClickParent parent;
    ASSERT_TRUE(parent.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 100}, &host, 1));
    CButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("Get"), WS_CHILD | WS_VISIBLE, CRect{0, 0, 60, 24}, &parent, 11521));
    // The click travels from the Qt button as a command to the parent window and is counted before
    // this call returns.
    button.GetButton()->click();
    EXPECT_EQ(parent.m_nClicks, 1);
    button.EnableWindow(FALSE);
    button.GetButton()->click(); // a disabled button does nothing
    EXPECT_EQ(parent.m_nClicks, 1);
}

TEST_F(DialogTest, ADialogTakesTheMouseFromTheWindowHoldingIt)
{
    struct CDragWnd : CWnd {
        int m_nCancelModes = 0;
        void OnCancelMode() override
        {
            ++m_nCancelModes;
            CWnd::OnCancelMode();
        }
    };
    uitest::CHostWnd host;
    CDragWnd list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100}, &host, 11501));
    // The window holds the mouse before the dialog opens, so starting the modal run has to send it
    // one cancel and end the capture.
    list.SetCapture();
    CTestDlg dlg;
    dlg.DoModal(); // cancelled by the seam at once
    EXPECT_EQ(list.m_nCancelModes, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(DialogTest, AListPlaceholderInALayoutIsReplacedInItsSlot)
{
    module.Add(QStringLiteral("dialogs/910.ui"), R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Laid</class>
 <widget class="QDialog" name="Laid">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  <property name="sizeGripEnabled"><bool>true</bool></property>
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QTreeWidget" name="11655"><property name="style"><number>8</number></property></widget></item>
   <item><widget class="QPlainTextEdit" name="11656"/></item>
   <item><widget class="QPushButton" name="1"><property name="text"><string>Close</string></property></widget></item>
  </layout>
 </widget>
</ui>
)");
    struct CLaidDlg : CDialog {
        CLaidDlg() : CDialog(910) {}
        CListCtrl m_list;
        void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 11655, m_list); }
    } dlg;
    seam.m_dialogScripts.push_back([&](CDialog& d) {
        QWidget* list = dlg.m_list.GetWidget();
        ASSERT_NE(list, nullptr);
        // An index of 0 or more means the layout manages the new list. The empty search for a
        // QTreeWidget shows that the placeholder is gone and not merely hidden.
        EXPECT_GE(d.GetWidget()->layout()->indexOf(list), 0);
        EXPECT_TRUE(d.GetWidget()->findChildren<QTreeWidget*>().isEmpty());
        // The style number 8 in the template is this flag, and it has to reach the list that
        // replaces the placeholder.
        EXPECT_TRUE(dlg.m_list.GetStyle() & LVS_SHOWSELALWAYS);
        EXPECT_NE(d.GetWidget()->minimumSize(), d.GetWidget()->maximumSize()); // resizable
        ClickDlgButton(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}
