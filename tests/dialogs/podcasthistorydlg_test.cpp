// The podcast history dialog on its template with a real list control: rows, check boxes,
// the popup menu through the seam, the clipboard, deletions and an entry replaced while the
// dialog runs.
#include "dialogs/podcasthistorydlg.h"

#include "dialogtest.h"
#include "eventloop.h"
#include "ui/uitest.h"

#include "framework/core/wnd.h"
#include "framework/ui/listctrl.h"
#include "store/podcastdefs.h"

#include <QPlainTextEdit>

namespace {

struct CHistoryRow {
    const char* url;
    const char* title;
    const char* description;
    CTimeValue added;
};

// The times lie 10,000,000 seconds apart, almost 116 days, so every row has a date of its own. The
// titles differ as well, which lets the tests find a row or an entry by its title.
const CHistoryRow kRows[] = {
    {"http://a.example/feed", "Alpha", "About alpha", 1700000000},   // 2023-11-14
    {"http://b.example/feed", "Beta", "About beta", 1710000000},     // 2024-03-09
    {"http://c.example/feed", "Gamma", "About gamma", 1720000000},   // 2024-07-03
    {"http://d.example/feed", "Delta", "About delta", 1730000000},   // 2024-10-27
};

// Fixture that owns the history and lends it to the dialog. Run opens the dialog on it and hands
// the script the live list control; what the dialog deletes is then missing from m_history.
class PodcastHistoryDlgTest : public DialogTest {
protected:
    // The map key repeats the address stored in the item, and the map owns the item, so erasing or
    // replacing an entry destroys it.
    PodcastHistoryDlgTest()
    {
        for (const CHistoryRow& def : kRows)
            m_history[QString::fromLatin1(def.url)] = Item(def.url, def.title, def.description, def.added);
    }
    static std::unique_ptr<CHistoryItem> Item(const char* url, const char* title, const char* description,
                                              CTimeValue added)
    {
        auto item = std::make_unique<CHistoryItem>();
        item->m_strUrl = QString::fromLatin1(url);
        item->m_strTitle = QString::fromLatin1(title);
        item->m_strDescription = QString::fromLatin1(description);
        item->m_timeAdded = added;
        return item;
    }

    // Runs the dialog with the script, then closes it with its button.
    void Run(const std::function<void(CDialog&, CListCtrl&)>& script)
    {
        // The script is copied into the queued function; the dialog is closed for it, so a script
        // must not press the button itself.
        m_seam.m_dialogScripts.push_back([&, script](CDialog& d) {
            auto* list = dynamic_cast<CListCtrl*>(d.GetDlgItem(CPodcastHistoryDlg::IDC_HISTORY_LIST));
            ASSERT_NE(list, nullptr);
            script(d, *list);
            ClickDlgButton(d, IDOK);
        });
        CPodcastHistoryDlg dlg;
        // A pointer and not a copy: the dialog works on the fixture's map while it runs.
        dlg.m_pHistory = &m_history;
        dlg.DoModal();
    }
    static QString Text(CDialog& d)
    {
        return qobject_cast<QPlainTextEdit*>(d.GetDlgItem(CPodcastHistoryDlg::IDC_HISTORY_TEXT)->GetWidget())
            ->toPlainText();
    }
    // Finds a row by its title, so that tests need not assume an order of the rows. Gives -1 when
    // there is none, which the deletion tests use as proof.
    static int RowOf(CListCtrl& list, const QString& title)
    {
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (list.GetItemText(i, 0) == title)
                return i;
        return -1;
    }
    static void Select(CListCtrl& list, std::initializer_list<int> rows)
    {
        // Row -1 addresses every row, so an earlier selection never adds to the new one. An empty
        // list of rows just clears the selection.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // A right click on the list: on a row, or below the rows.
    static void RightClick(CListCtrl& list, int row)
    {
        CRect rc;
        // Near the bottom edge of the list, which is below the rows as long as these few do not
        // fill it.
        QPoint point(20, list.GetWidget()->height() - 5);
        // With a row given, the click goes to its vertical middle, 30 pixels in from the left.
        if (row >= 0 && list.GetItemRect(row, &rc, LVIR_BOUNDS))
            point = QPoint(rc.left + 30, (rc.top + rc.bottom) / 2);
        uitest::Click(list.GetWidget(), point, Qt::NoModifier, Qt::RightButton);
    }
    QStringList Urls() const
    {
        QStringList out;
        for (const auto& [url, item] : m_history)
            out << url;
        return out;
    }

    CHistoryMap m_history;
};

} // namespace

TEST_F(PodcastHistoryDlgTest, StartsWithOneUntickedRowPerEntryAndAnEmptyText)
{
    Run([&](CDialog& d, CListCtrl& list) {
        EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);
        EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
        ASSERT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
        ASSERT_EQ(list.GetItemCount(), 4);
        for (const CHistoryRow& def : kRows) {
            const int row = RowOf(list, QString::fromLatin1(def.title));
            ASSERT_GE(row, 0) << def.title;
            // Compared through the same formatting function, so the literal date further down is
            // needed to notice a mistake in that function itself.
            EXPECT_EQ(list.GetItemText(row, 1), FormatLocalTime(def.added, "%Y-%m-%d"));
            EXPECT_FALSE(list.GetCheck(row));
        }
        EXPECT_EQ(list.GetItemText(RowOf(list, "Alpha"), 1), "2023-11-14");
        // No row has changed its state yet, so there is no description to show.
        EXPECT_EQ(Text(d), QString());
    });
    EXPECT_EQ(m_history.size(), 4u);
}

TEST_F(PodcastHistoryDlgTest, TheTextFollowsTheRowWhoseStateChangedLast)
{
    Run([&](CDialog& d, CListCtrl& list) {
        // Ticking alone is enough: the row does not have to be selected for its text to appear.
        list.SetCheck(RowOf(list, "Beta"), TRUE);
        EXPECT_EQ(Text(d), "About beta");
        Select(list, {RowOf(list, "Gamma")});
        EXPECT_EQ(Text(d), "About gamma");
        // A deselection shows the row that lost it.
        list.SetItemState(RowOf(list, "Gamma"), 0, LVIS_SELECTED);
        EXPECT_EQ(Text(d), "About gamma");
        list.SetItemState(RowOf(list, "Alpha"), LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(Text(d), "About alpha");

        // Double-click and Enter toggle the box of the row.
        const int delta = RowOf(list, "Delta");
        CRect rc;
        ASSERT_TRUE(list.GetItemRect(delta, &rc, LVIR_BOUNDS));
        // 40 pixels in, to the right of the check box, so that the double-click on the row does
        // the toggling and not a click on the box.
        uitest::DoubleClick(list.GetWidget(), QPoint(rc.left + 40, (rc.top + rc.bottom) / 2));
        EXPECT_TRUE(list.GetCheck(delta));
        // Enter goes to the list, not to the dialog's default button, once it has the focus.
        QApplication::setActiveWindow(d.GetWidget());
        // The window system may activate the window with a delay, and the focus set next only
        // takes effect in an active window.
        ASSERT_TRUE(PumpUntil([&] { return d.GetWidget()->isActiveWindow(); }));
        list.SetFocus();
        uitest::Key(list.GetWidget(), Qt::Key_Return);
        // Enter toggled the box back from its ticked state.
        EXPECT_FALSE(list.GetCheck(delta));
    });
    // Closing with ticked rows removes nothing.
    EXPECT_EQ(m_history.size(), 4u);
}

TEST_F(PodcastHistoryDlgTest, PopupMenuGreysTheRowCommandsWithoutASelection)
{
    Run([&](CDialog&, CListCtrl& list) {
        // No menu choice is queued in this test, so both menus are recorded and closed without a
        // command. The first is opened without a selection, the second with row 1 selected.
        Select(list, {});
        RightClick(list, -1);
        Select(list, {1});
        RightClick(list, 1);
    });
    ASSERT_EQ(m_seam.m_menus.size(), 2u);
    struct Row {
        UINT id;
        bool enabledWithout;
        bool enabledWith;
    };
    // Copy and delete act on a selected row and are greyed without one. The other two do not
    // depend on the selection and stay enabled, even though no row is ticked here.
    const Row rows[] = {
        {ID_HISTORY_COPY_URL, false, true},
        {ID_HISTORY_DELETE, false, true},
        {ID_HISTORY_DELETE_CHECKED, true, true},
        {ID_HISTORY_DELETE_ALL, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(m_seam.m_menus[0].Find(row.id), nullptr);
        EXPECT_EQ(m_seam.m_menus[0].Find(row.id)->bEnabled, row.enabledWithout);
        EXPECT_EQ(m_seam.m_menus[1].Find(row.id)->bEnabled, row.enabledWith);
    }
    EXPECT_TRUE(m_seam.m_menus[0].nFlags & TPM_RIGHTBUTTON);
    // Opening the menu by itself must not touch the clipboard.
    EXPECT_EQ(m_seam.m_nClipboardWrites, 0);
}

TEST_F(PodcastHistoryDlgTest, CopyPutsExactlyTheFirstSelectedAddressOnTheClipboard)
{
    QString strFirst;
    Run([&](CDialog&, CListCtrl& list) {
        // Two rows are selected and the command takes only the first, row 2.
        Select(list, {2, 3});
        // The list shows no address, so the expected one is looked up through the title.
        for (const auto& [url, item] : m_history)
            if (item->m_strTitle == list.GetItemText(2, 0))
                strFirst = url;
        // Queued before the click, because the menu takes its answer while the click is being
        // handled.
        m_seam.m_menuChoices.push_back(ID_HISTORY_COPY_URL);
        RightClick(list, 2);
        // Without a selection the command copies nothing.
        Select(list, {});
        m_seam.m_menuChoices.push_back(ID_HISTORY_COPY_URL);
        RightClick(list, -1);
    });
    // The command ran twice but wrote once; a second write would mean that it also acted without a
    // selection.
    EXPECT_EQ(m_seam.m_nClipboardWrites, 1);
    EXPECT_EQ(m_seam.m_strClipboard, strFirst);
    EXPECT_FALSE(m_seam.m_strClipboard.contains(u'\n'));
}

TEST_F(PodcastHistoryDlgTest, DeletionsRemoveAndDestroyTheirEntriesAtOnce)
{
    Run([&](CDialog& d, CListCtrl& list) {
        // Ticked rows 1 and 2: the second is found at the index the first left free.
        const QString second = list.GetItemText(2, 0);
        list.SetCheck(1, TRUE);
        list.SetCheck(2, TRUE);
        // The titles are kept because row numbers shift with every deletion: once row 1 is gone,
        // the former row 2 is row 1. A loop that simply moved on would skip it.
        const QString first = list.GetItemText(1, 0);
        m_seam.m_menuChoices.push_back(ID_HISTORY_DELETE_CHECKED);
        RightClick(list, -1);
        EXPECT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(RowOf(list, first), -1);
        EXPECT_EQ(RowOf(list, second), -1);
        EXPECT_EQ(m_history.size(), 2u);
        // The description shown belonged to a deleted entry and has to go with it.
        EXPECT_EQ(Text(d), QString());

        // Delete: the first selected row.
        Select(list, {1});
        const QString selected = list.GetItemText(1, 0);
        m_seam.m_menuChoices.push_back(ID_HISTORY_DELETE);
        RightClick(list, 1);
        EXPECT_EQ(list.GetItemCount(), 1);
        EXPECT_EQ(RowOf(list, selected), -1);
        ASSERT_EQ(m_history.size(), 1u);
        // The list and the map must have kept the same entry, not merely the same number of
        // entries.
        EXPECT_EQ(m_history.begin()->second->m_strTitle, list.GetItemText(0, 0));

        // Brings up a description first, so that the empty text after deleting everything proves
        // that it was cleared.
        list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_FALSE(Text(d).isEmpty());
        m_seam.m_menuChoices.push_back(ID_HISTORY_DELETE_ALL);
        RightClick(list, -1);
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_EQ(Text(d), QString());
    });
    EXPECT_TRUE(m_history.empty());
}

TEST_F(PodcastHistoryDlgTest, AnEntryReplacedWhileOpenIsTheOneTheRowShowsAndDeletes)
{
    // The podcast list replaces the entry of an address when its first fetch completes; it
    // does so from a posted message, which the dialog's modal loop delivers.
    CMessageWnd podcastList([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        // The assignment destroys the old item while the dialog is open. A row that had kept a
        // pointer to it would now refer to freed memory, so the dialog has to find the entry anew
        // by its address.
        if (message == WM_PODCAST_FETCHED)
            m_history["http://b.example/feed"] = Item("http://b.example/feed", "Beta", "Beta, fetched again", 1740000000);
        return 0;
    });
    Run([&](CDialog& d, CListCtrl& list) {
        const int beta = RowOf(list, "Beta");
        // Used only for comparison and never followed after the replacement. The new item is
        // created before the old one is freed, so the two addresses are sure to differ.
        const CHistoryItem* pBefore = m_history["http://b.example/feed"].get();
        // Posted and not sent, so the replacement happens from the message loop, between two
        // actions of the user.
        ASSERT_TRUE(PostMessage(podcastList.GetSafeHwnd(), WM_PODCAST_FETCHED, 0, 0));
        PumpUntil([&] { return m_history["http://b.example/feed"].get() != pBefore; });

        // The row was filled before the replacement; changing its state must fetch the description
        // of the new item.
        list.SetCheck(beta, TRUE);
        EXPECT_EQ(Text(d), "Beta, fetched again");
        Select(list, {beta});
        m_seam.m_menuChoices.push_back(ID_HISTORY_COPY_URL);
        RightClick(list, beta);
        EXPECT_EQ(m_seam.m_strClipboard, "http://b.example/feed");
        m_seam.m_menuChoices.push_back(ID_HISTORY_DELETE);
        RightClick(list, beta);
    });
    // Exactly the replaced entry is gone, and the others are untouched.
    EXPECT_EQ(Urls(), (QStringList{"http://a.example/feed", "http://c.example/feed", "http://d.example/feed"}));
}

TEST_F(PodcastHistoryDlgTest, AnEmptyHistoryShowsAnEmptyListAndItsCommandsDoNothing)
{
    // Drops the four entries of the constructor before the dialog is opened.
    m_history.clear();
    Run([&](CDialog& d, CListCtrl& list) {
        EXPECT_EQ(list.GetItemCount(), 0);
        // Both commands stay enabled without rows, so they can be chosen and have to cope with an
        // empty list.
        for (UINT id : {ID_HISTORY_DELETE_CHECKED, ID_HISTORY_DELETE_ALL}) {
            m_seam.m_menuChoices.push_back(id);
            RightClick(list, -1);
        }
        EXPECT_EQ(Text(d), QString());
    });
    ASSERT_EQ(m_seam.m_menus.size(), 2u);
    EXPECT_FALSE(m_seam.m_menus[0].Find(ID_HISTORY_COPY_URL)->bEnabled);
    EXPECT_TRUE(m_history.empty());
}
