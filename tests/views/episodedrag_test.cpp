// Dragging episodes out of a real episode list with synthetic mouse input: the drag
// picture, the host's drop query at every move with its cursors, the hand-over at release
// by answer, the immediate drop of answer 4, cancel mode, and selections that start no drag.
#include "episodecommandsfixture.h"

#include "framework/ui/cursor.h"
#include "framework/ui/headerctrl.h"

#include <QColor>
#include <QFileInfo>

namespace {

// What the test host answers to the drop query, and the name it writes for answer 1.
struct CDropAnswer {
    LRESULT nAnswer = 0;
    QString strName;
};

} // namespace

class EpisodeDragTest : public EpisodeCommandsTest {
protected:
    void SetUp() override
    {
        EpisodeCommandsTest::SetUp();
        m_host.SetAnswer(WM_HOST_DROP_QUERY, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
            m_queryPoints.push_back(*reinterpret_cast<const CPoint*>(wParam));
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            const QString& name = m_answer.strName;
            std::copy(name.utf16(), name.utf16() + std::min<qsizetype>(name.size(), HOST_DROP_TARGET_CHARS), buffer);
            return m_answer.nAnswer;
        });
    }

    // The middle of row nRow's place, whether or not the row exists.
    QPoint RowPoint(int nRow) const
    {
        return QPoint(120, m_list.GetHeaderHeight() + nRow * m_list.m_nRowHeight + m_list.m_nRowHeight / 2);
    }
    QWidget* ListWidget() const { return m_list.GetWidget(); }

    // Presses the button on a selected row and moves past the drag distance with it held.
    void StartDrag(int nRow = 0)
    {
        const QPoint start = RowPoint(nRow);
        uitest::SendMouse(ListWidget(), QEvent::MouseButtonPress, Qt::LeftButton, start);
        uitest::MoveMouse(ListWidget(), start + QPoint(30, 0), Qt::LeftButton);
    }
    void DragTo(QPoint point) { uitest::MoveMouse(ListWidget(), point, Qt::LeftButton); }
    void Release(QPoint point)
    {
        uitest::SendMouse(ListWidget(), QEvent::MouseButtonRelease, Qt::LeftButton, point);
    }
    // A point of the list's client area that lies outside the host's main window.
    QPoint Outside() const
    {
        const QRect frame = m_wndMain.GetWidget()->window()->frameGeometry();
        return ListWidget()->mapFromGlobal(frame.bottomRight() + QPoint(200, 200));
    }
    int Handovers() const { return m_host.Count(WM_HOST_SEND_FILES) + m_host.Count(WM_HOST_SEND_FILES_TO); }

    CDropAnswer m_answer;
    std::vector<CPoint> m_queryPoints;
};

TEST_F(EpisodeDragTest, ReleaseHandsTheFilesOverByTheHostsLastAnswer)
{
    struct Case {
        const char* name;
        CDropAnswer answer;
        UINT nMessage; // 0: nothing handed over
    };
    const std::vector<Case> cases = {
        {"no target", {0, {}}, 0},
        {"a named target", {1, QStringLiteral("Phone & Card")}, WM_HOST_SEND_FILES},
        {"a target code", {7, {}}, WM_HOST_SEND_FILES_TO},
    };
    const CEpisodeState audio{EPISODE_DOWNLOADED, MEDIA_AUDIO, true};
    const CEpisodeState missing{EPISODE_DOWNLOADED, MEDIA_AUDIO, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_answer = c.answer;
        m_queryPoints.clear();
        QString strNamed;
        m_host.SetAnswer(WM_HOST_SEND_FILES, [&](WPARAM wParam, LPARAM) -> LRESULT {
            strNamed = *reinterpret_cast<const QString*>(wParam);
            return 0;
        });
        m_seam.m_answers = {IDCANCEL}; // the missing file is given up
        auto episodes = Show({audio, missing, audio}, {0, 1, 2});
        StartDrag();
        ASSERT_TRUE(m_list.m_bDragging);
        EXPECT_EQ(CWnd::GetCapture(), &m_list);

        const QPoint over = RowPoint(3);
        DragTo(over);
        ASSERT_EQ(m_queryPoints.size(), 1u);
        const QPoint screen = ListWidget()->mapToGlobal(over);
        EXPECT_EQ(m_queryPoints[0], (CPoint{screen.x(), screen.y()}));
        EXPECT_EQ(m_list.m_nDropTarget, static_cast<int>(c.answer.nAnswer));
        EXPECT_EQ(GetCursor(), c.answer.nAnswer ? m_list.m_hCursorCopy : m_list.m_hCursorNo);
        EXPECT_TRUE(m_list.m_dragImage.IsShown()) << "over the main window the picture stays visible";
        EXPECT_EQ(Handovers(), 0) << "nothing before the release";

        Release(over);
        EXPECT_FALSE(m_list.m_bDragging);
        EXPECT_FALSE(m_list.m_dragImage.IsShown());
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(m_list.m_nDropTarget, 0);
        ASSERT_EQ(Handovers(), c.nMessage ? 1 : 0);
        if (!c.nMessage)
            continue;
        const CTestHost::Message& sent = m_host.Messages().back();
        EXPECT_EQ(sent.message, c.nMessage);
        EXPECT_EQ(sent.strings, (QStringList{Path(episodes[0]), Path(episodes[2])}));
        if (c.nMessage == WM_HOST_SEND_FILES) {
            EXPECT_EQ(strNamed, c.answer.strName);
        } else {
            EXPECT_EQ(sent.wParam, static_cast<WPARAM>(c.answer.nAnswer));
        }
    }
}

TEST_F(EpisodeDragTest, AnswerFourDropsAtOnceAndOnlyOnce)
{
    m_answer = {4, {}};
    auto episodes = Show({{EPISODE_DOWNLOADED, MEDIA_AUDIO, true}}, {0});
    StartDrag();
    DragTo(RowPoint(2));
    ASSERT_EQ(m_host.Count(WM_HOST_SEND_FILES_TO), 1);
    const auto sent = m_host.Received(WM_HOST_SEND_FILES_TO)[0];
    EXPECT_EQ(sent.wParam, 4u);
    EXPECT_EQ(sent.strings, QStringList{Path(episodes[0])});
    EXPECT_FALSE(m_list.m_bDragging);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // The button still held, then released: the drag is over, nothing more goes.
    DragTo(RowPoint(3));
    Release(RowPoint(3));
    EXPECT_EQ(Handovers(), 1);
}

TEST_F(EpisodeDragTest, OutsideTheMainWindowTheArrowShowsAndNothingIsDropped)
{
    m_answer = {1, QStringLiteral("Phone")};
    Show({{EPISODE_DOWNLOADED, MEDIA_AUDIO, true}}, {0});
    StartDrag();
    DragTo(RowPoint(2));
    EXPECT_EQ(m_list.m_nDropTarget, 1);
    DragTo(Outside());
    EXPECT_EQ(m_queryPoints.size(), 1u) << "the host is asked only over its main window";
    EXPECT_EQ(m_list.m_nDropTarget, 0);
    EXPECT_EQ(GetCursor(), m_list.m_hCursorArrow);
    EXPECT_FALSE(m_list.m_dragImage.IsShown());
    // Back over the main window the picture follows the mouse again.
    DragTo(RowPoint(1));
    EXPECT_TRUE(m_list.m_dragImage.IsShown());
    DragTo(Outside());
    Release(Outside());
    EXPECT_EQ(Handovers(), 0);
}

TEST_F(EpisodeDragTest, CancelModeHandsNothingOverAlsoNotAtALaterClick)
{
    m_answer = {7, {}};
    Show({{EPISODE_DOWNLOADED, MEDIA_AUDIO, true}}, {0});
    StartDrag();
    DragTo(RowPoint(2));
    ASSERT_EQ(m_list.m_nDropTarget, 7);
    m_list.SendMessage(WM_CANCELMODE, 0, 0);
    EXPECT_FALSE(m_list.m_bDragging);
    EXPECT_EQ(m_list.m_nDropTarget, 0);
    EXPECT_FALSE(m_list.m_dragImage.IsShown());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    Release(RowPoint(2));
    uitest::Click(ListWidget(), RowPoint(0));
    EXPECT_EQ(Handovers(), 0);
}

TEST_F(EpisodeDragTest, ASelectionWithAnEpisodeThatIsNotThereStartsNoDrag)
{
    m_answer = {7, {}};
    for (const int nStatus : {EPISODE_WAITING, EPISODE_FAILED, EPISODE_DOWNLOADING, EPISODE_NONE}) {
        SCOPED_TRACE(nStatus);
        Reset();
        Show({{EPISODE_DOWNLOADED, MEDIA_AUDIO, true}, {nStatus, MEDIA_AUDIO, false}}, {0, 1});
        StartDrag();
        DragTo(RowPoint(3));
        Release(RowPoint(3));
        EXPECT_FALSE(m_list.m_dragImage.IsActive());
        EXPECT_EQ(m_host.Count(WM_HOST_DROP_QUERY), 0);
        EXPECT_EQ(Handovers(), 0);
    }
}

TEST_F(EpisodeDragTest, ThePictureListsTheDraggedTitlesInATitleColumnWideBox)
{
    std::vector<CEpisodeState> states(12, CEpisodeState{EPISODE_DOWNLOADED, MEDIA_AUDIO, true});
    CRect rcTitle;
    ASSERT_TRUE(m_list.GetHeaderCtrl()->GetItemRect(CEpisodeList::COLUMN_TITLE, &rcTitle));
    CRect rcRow;
    struct Case {
        std::vector<int> rows;
        int nLines;
    };
    for (const Case& c : {Case{{0, 1, 2}, 3}, Case{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 10}}) {
        SCOPED_TRACE(c.nLines);
        Reset();
        Show(states, c.rows);
        ASSERT_TRUE(m_list.GetItemRect(0, &rcRow, LVIR_BOUNDS));
        const QPoint start = RowPoint(0);
        StartDrag(0);
        ASSERT_TRUE(m_list.m_dragImage.IsActive());
        const QImage& image = m_list.m_dragImage.GetImage();
        ASSERT_EQ(image.width(), rcTitle.Width());
        ASSERT_EQ(image.height(), rcRow.Height() * c.nLines);
        // Black outline, white inside, dark text on the lines.
        EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(image.width() - 1, image.height() - 1)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(2, image.height() / 2)), QColor(Qt::white));
        for (int line = 0; line < c.nLines; ++line) {
            bool bInk = false;
            for (int x = 5; x < image.width() / 2 && !bInk; ++x)
                for (int y = line * rcRow.Height() + 2; y < (line + 1) * rcRow.Height() - 2 && !bInk; ++y)
                    bInk = QColor(image.pixel(x, y)).lightness() < 128;
            EXPECT_TRUE(bInk) << "line " << line;
        }
        // Centred on the point where the button went down, in screen coordinates.
        const QPoint screen = ListWidget()->mapToGlobal(start);
        const CRect& rc = m_list.m_dragImage.GetImageRect();
        EXPECT_EQ(rc.left, screen.x() - image.width() / 2);
        EXPECT_EQ(rc.top, screen.y() - image.height() / 2);
        Release(start);
    }
}

TEST_F(EpisodeDragTest, TwelveDraggedShowNineTitlesAndTheMoreTextOnTheTenthLine)
{
    // Thirteen episodes: the twelve dragged ones, and one titled with the "more" text, whose
    // picture shows what the tenth line must look like.
    std::vector<CEpisodeState> states(13, CEpisodeState{EPISODE_DOWNLOADED, MEDIA_AUDIO, true});
    const auto episodes = Show(states, {});
    episodes[12]->m_strTitle = LoadResourceString(11676);
    ASSERT_FALSE(episodes[12]->m_strTitle.isEmpty());
    ASSERT_TRUE(m_list.RefreshEpisodeCell(episodes[12], CEpisodeList::COLUMN_TITLE));

    // The picture of a drag of these rows.
    const auto dragOf = [&](const std::vector<int>& rows) {
        Select(rows);
        StartDrag(rows.front());
        const QImage image = m_list.m_dragImage.GetImage().convertToFormat(QImage::Format_RGB32);
        Release(RowPoint(rows.front()));
        return image;
    };
    const QImage twelve = dragOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const int h = twelve.height() / 10;
    ASSERT_EQ(twelve.height(), h * 10);
    // Line k of the big picture against a one-line picture, inside the outline.
    const auto sameLine = [&](int line, const QImage& single) {
        if (single.size() != QSize(twelve.width(), h))
            return false;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < twelve.width() - 1; ++x)
                if (twelve.pixel(x, line * h + y) != single.pixel(x, y))
                    return false;
        return true;
    };
    for (int line = 0; line < 9; ++line)
        EXPECT_TRUE(sameLine(line, dragOf({line}))) << "line " << line << " shows the title of row " << line;
    EXPECT_TRUE(sameLine(9, dragOf({12}))) << "the tenth line shows the more text";
    EXPECT_FALSE(sameLine(9, dragOf({9}))) << "not the tenth title";
}
