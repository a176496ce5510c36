/*
 * Fills a list with an episode's chapters and turns row clicks and the two arrow buttons into
 * seeks. Open empties the pane and starts a load on a worker thread; the result comes back to Show
 * on the pane's own thread, and Show ends in SetPosition to mark the playing row. A row's number
 * is also its index in m_arrChapters, which clicks and marking rely on, so the list and the array
 * must change together.
 */
#include "chapterpane.h"

#include "clocktext.h"
#include "framework/core/resources.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr UINT IDS_CHAPTERS = 11930;
constexpr UINT IDS_PREVIOUS_CHAPTER = 11936;
constexpr UINT IDS_NEXT_CHAPTER = 11937;

// How far into a chapter "previous" goes back to its own start rather than the one before.
constexpr qint64 kRestartChapterMs = 3000;

} // namespace

CChapterPane::CChapterPane(QWidget* parent) : QWidget(parent)
{
    m_pTitle = new QLabel(LoadResourceString(IDS_CHAPTERS), this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QLatin1String(kListName));
    m_pList->setSelectionMode(QAbstractItemView::NoSelection);
    m_pList->setMinimumHeight(60);
    connect(m_pList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Rows and m_arrChapters share their numbering, so the row is enough to find the start.
        const int row = m_pList->row(item);
        if (row >= 0 && row < m_arrChapters.size() && m_fnSeek)
            m_fnSeek(m_arrChapters[row].nStartMs);
    });
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_pTitle, 1);
    for (const bool forward : {false, true}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(forward ? kNextName : kPreviousName));
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(forward ? QStyle::SP_ArrowRight : QStyle::SP_ArrowLeft));
        button->setToolTip(LoadResourceString(forward ? IDS_NEXT_CHAPTER : IDS_PREVIOUS_CHAPTER));
        connect(button, &QToolButton::clicked, this, [this, forward] {
            // Only a negative start means there is no chapter to go to; 0 is a valid start.
            if (const qint64 start = ChapterStartFrom(m_nPositionMs, forward); start >= 0 && m_fnSeek)
                m_fnSeek(start);
        });
        header->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(m_pList, 1);
    hide();
}

// m_load is the last member and so is destroyed first: its thread is aborted and joined while the
// other members still exist.
CChapterPane::~CChapterPane() = default;

void CChapterPane::Open(const CEpisodeDocuments& documents)
{
    Clear();
    if (documents.strChaptersUrl.isEmpty() && documents.arrFeedChapters.isEmpty() && documents.strFile.isEmpty())
        return;
    // The documents are captured by copy, as the thread may still read them after the caller's
    // reference is gone.
    m_load.Start([documents](const std::atomic<bool>* abort) { return LoadChapters(documents, abort, nullptr); },
                 [this](CChapterList chapters) { Show(std::move(chapters)); });
}

void CChapterPane::Clear()
{
    // Cancel joins the worker, so this call blocks until the load notices the abort flag.
    m_load.Cancel();
    m_nPositionMs = 0;
    Show({});
}

void CChapterPane::Show(CChapterList chapters)
{
    m_arrChapters.clear();
    for (CChapter& chapter : chapters)
        if (chapter.bToc)
            m_arrChapters.append(std::move(chapter));
    // Reset before SetPosition runs below: with the old number kept, an equal row in the new list
    // would count as already marked and stay plain.
    m_nCurrent = -1;
    m_pList->clear();
    for (const CChapter& chapter : m_arrChapters) {
        // Given the list as parent, the item appends itself and is owned by it. A start of 3725000
        // ms reads "1:02:05".
        auto* item = new QListWidgetItem(ClockText(chapter.nStartMs) + QStringLiteral("  ") + chapter.strTitle, m_pList);
        if (!chapter.strUrl.isEmpty())
            // Rich text always, escaped: the feed's address must not become markup.
            item->setToolTip(QStringLiteral("<qt>") + chapter.strUrl.toHtmlEscaped() + QStringLiteral("</qt>"));
    }
    setVisible(!m_arrChapters.isEmpty());
    // Playback may have moved while the chapters loaded, so the last reported position is applied
    // to the new rows.
    SetPosition(m_nPositionMs);
}

void CChapterPane::SetPosition(qint64 positionMs)
{
    m_nPositionMs = positionMs;
    const int current = int(ChapterAt(m_arrChapters, positionMs));
    if (current == m_nCurrent)
        return;
    // Unmarks the old row and marks the new one. Either may be -1, for which item() returns null.
    for (int row : {m_nCurrent, current})
        if (QListWidgetItem* item = m_pList->item(row)) {
            QFont font = item->font();
            font.setBold(row == current);
            item->setFont(font);
        }
    m_nCurrent = current;
    if (QListWidgetItem* item = m_pList->item(current))
        m_pList->scrollToItem(item);
}

// With chapters at 0, 60000 and 120000 ms and the second one playing, forward gives 120000. Back
// gives 0 at 62000 (2000 ms in) but 60000 at 64000 (4000 ms in). With no current chapter (-1),
// forward lands on row 0 and back finds nothing.
qint64 CChapterPane::ChapterStartFrom(qint64 positionMs, bool forward) const
{
    const qsizetype current = ChapterAt(m_arrChapters, positionMs);
    if (forward)
        return current + 1 < m_arrChapters.size() ? m_arrChapters[current + 1].nStartMs : -1;
    if (current < 0)
        return -1;
    if (positionMs - m_arrChapters[current].nStartMs > kRestartChapterMs || current == 0)
        return m_arrChapters[current].nStartMs;
    return m_arrChapters[current - 1].nStartMs;
}
