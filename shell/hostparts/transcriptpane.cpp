/*
 * Shows an episode's transcript as a list that follows playback. SetLinks resets the pane for
 * another episode, Open starts the load once, and Show puts the outcome into the list and the
 * status label. SetPosition then selects the row for the playing time, while a click on a row goes
 * the other way, through the seek handler.
 */
#include "transcriptpane.h"

#include "clocktext.h"
#include "framework/core/resources.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr UINT IDS_TRANSCRIPT_LOADING = 11933;
constexpr UINT IDS_TRANSCRIPT_FAILED = 11934;
constexpr UINT IDS_TRANSCRIPT_EMPTY = 11935;

// A negative start means that the cue has no time; 0 is a real time and is shown.
QString CueRowText(const CTranscriptCue& cue)
{
    QString text;
    if (cue.nStartMs >= 0)
        text += u'[' + ClockText(cue.nStartMs) + QStringLiteral("] ");
    if (!cue.strSpeaker.isEmpty())
        text += cue.strSpeaker + QStringLiteral(": ");
    return text + cue.strText;
}

} // namespace

CTranscriptPane::CTranscriptPane(QWidget* parent) : QWidget(parent)
{
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QLatin1String(kStatusName));
    // Keeps error text from being read as markup.
    m_pStatus->setTextFormat(Qt::PlainText);
    m_pStatus->setWordWrap(true);
    m_pStatus->hide();
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QLatin1String(kListName));
    m_pList->setWordWrap(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setMinimumWidth(200);
    connect(m_pList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row serves as the cue's index because Show adds one item per cue, in order.
        const int row = m_pList->row(item);
        if (row >= 0 && row < m_transcript.arrCues.size() && m_transcript.bTimed && m_fnSeek)
            m_fnSeek(m_transcript.arrCues[row].nStartMs);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pList, 1);
    hide();
}

CTranscriptPane::~CTranscriptPane() = default;

void CTranscriptPane::SetLinks(QList<CTranscriptLink> links)
{
    // Setting equal links again keeps the open pane and its loaded transcript.
    if (links == m_arrLinks)
        return;
    Close();
    m_load.Cancel();
    m_arrLinks = std::move(links);
    // Must come before Show, which would otherwise report an empty transcript instead of hiding
    // the status.
    m_bRequested = false;
    Show({});
}

void CTranscriptPane::Open()
{
    if (m_arrLinks.isEmpty())
        return;
    show();
    // Reopening shows the earlier outcome, a failure included; a new load needs other links.
    if (m_bRequested)
        return;
    m_bRequested = true;
    m_pStatus->setText(LoadResourceString(IDS_TRANSCRIPT_LOADING));
    m_pStatus->show();
    const CTranscriptLink link = m_arrLinks[PreferredTranscript(m_arrLinks)];
    // The loading function works on its own copy of the link and touches no member; the widgets
    // change in the second function.
    m_load.Start(
        [link](const std::atomic<bool>* abort) {
            CLoaded loaded;
            loaded.transcript = LoadTranscript(link, abort, &loaded.strError);
            return loaded;
        },
        [this](CLoaded loaded) { Show(std::move(loaded)); });
}

void CTranscriptPane::Close() { hide(); }

void CTranscriptPane::Show(CLoaded loaded)
{
    m_transcript = std::move(loaded.transcript);
    m_nCurrent = -1;
    m_pList->clear();
    for (const CTranscriptCue& cue : m_transcript.arrCues)
        new QListWidgetItem(CueRowText(cue), m_pList);
    if (!m_bRequested) {
        m_pStatus->hide();
    } else if (m_transcript.arrCues.isEmpty()) {
        m_pStatus->setText(loaded.strError.isEmpty()
                               ? LoadResourceString(IDS_TRANSCRIPT_EMPTY)
                               : LoadResourceString(IDS_TRANSCRIPT_FAILED).arg(loaded.strError));
        m_pStatus->show();
    } else {
        m_pStatus->hide();
    }
    // Applies the position last reported, which may have moved on during the load.
    SetPosition(m_nPositionMs);
}

// Asks about visibility relative to the pane, so the text is also returned while the pane itself
// is hidden.
QString CTranscriptPane::StatusText() const { return m_pStatus->isVisibleTo(this) ? m_pStatus->text() : QString(); }

void CTranscriptPane::SetPosition(qint64 positionMs)
{
    m_nPositionMs = positionMs;
    const int current = int(CueAt(m_transcript, positionMs));
    // Without this, each position report within one cue would scroll the list back while the
    // listener browses.
    if (current == m_nCurrent)
        return;
    m_nCurrent = current;
    // An index outside the list gives null, and then no row stays selected.
    if (QListWidgetItem* item = m_pList->item(current)) {
        m_pList->setCurrentItem(item);
        m_pList->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    } else {
        m_pList->clearSelection();
    }
}
