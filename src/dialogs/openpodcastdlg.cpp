#include "dialogs/openpodcastdlg.h"

#include "dialogs/artworkimage.h"
#include "dialogs/dialogutil.h"
#include "feed/feedaddress.h"
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "store/settings.h"

#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>

#include <memory>

namespace {

// Pictures are fetched for the first results only: a list of 200 does not start 200
// transfers, and the user sees the first ones.
constexpr size_t kMaxArtworkFetches = 40;

enum { COLUMN_TITLE, COLUMN_AUTHOR, COLUMN_EPISODES };

struct CArtworkDone {
    size_t nIndex;
    QImage image;
};

// The search thread: the directories asked, the results posted, then the artwork fetched
// one picture after the other and posted as each arrives.
void RunSearch(HWND hWnd, WPARAM nSearch, const QString& strTerm, const CDirectorySettings& settings,
               const std::atomic<bool>* stop)
{
    auto done = std::make_unique<CDirectorySearchResult>(SearchDirectories(strTerm, settings, stop));
    QStringList artwork;
    for (const CDirectoryResult& result : done->results)
        artwork << result.strArtworkUrl;
    PostMessage(hWnd, COpenPodcastDlg::WM_DIRECTORY_SEARCHED, nSearch, std::move(done));
    for (size_t i = 0; i < static_cast<size_t>(artwork.size()) && i < kMaxArtworkFetches && !stop->load(); ++i) {
        if (artwork[static_cast<qsizetype>(i)].isEmpty())
            continue;
        QImage image = FetchArtwork(artwork[static_cast<qsizetype>(i)], COpenPodcastDlg::kArtworkSide, settings.network, stop);
        if (!image.isNull())
            PostMessage(hWnd, COpenPodcastDlg::WM_DIRECTORY_ARTWORK, nSearch,
                        std::make_unique<CArtworkDone>(CArtworkDone{i, std::move(image)}));
    }
}

} // namespace

BEGIN_MESSAGE_MAP(COpenPodcastDlg, CDialog)
    ON_BN_CLICKED(IDC_SEARCH, OnSearch)
    ON_CONTROL(CBN_EDITCHANGE, IDC_PODCAST_URL, OnUrlEditChange)
    ON_MESSAGE(WM_DIRECTORY_SEARCHED, OnSearched)
    ON_MESSAGE(WM_DIRECTORY_ARTWORK, OnArtwork)
END_MESSAGE_MAP()

COpenPodcastDlg::COpenPodcastDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

// The window's teardown has stopped the search already; this covers a window that was
// never torn down.
COpenPodcastDlg::~COpenPodcastDlg() { StopSearch(); }

void COpenPodcastDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void COpenPodcastDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PODCAST_URL, m_comboUrl);
}

BOOL COpenPodcastDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The restored text already stands in the field or selects its entry.
    m_comboUrl.LoadEntries(SECTION_PODCAST_URL, ENTRY_HISTORY_ITEM, TRUE);
    UpdateData(FALSE);
    if (QTreeWidget* list = ResultList()) {
        list->setHeaderLabels(LoadResourceString(IDS_SEARCH_COLUMNS).split(QLatin1Char(';')));
        list->setIconSize(QSize(kArtworkSide, kArtworkSide));
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(COLUMN_TITLE, QHeaderView::Stretch);
        list->header()->setSectionResizeMode(COLUMN_AUTHOR, QHeaderView::Interactive);
        list->header()->setSectionResizeMode(COLUMN_EPISODES, QHeaderView::ResizeToContents);
        list->setColumnWidth(COLUMN_AUTHOR, 160);
        // A double click or Enter on a result chooses it.
        QObject::connect(list, &QTreeWidget::itemActivated, list, [this] { OnOK(); });
    }
    m_comboUrl.SetFocus();
    // Typing replaces the restored address instead of adding to it.
    m_comboUrl.SetEditSel(0, -1);
    return FALSE;
}

QTreeWidget* COpenPodcastDlg::ResultList() const
{
    CWnd* pItem = GetDlgItem(IDC_SEARCH_RESULTS);
    return pItem ? qobject_cast<QTreeWidget*>(pItem->GetWidget()) : nullptr;
}

void COpenPodcastDlg::SetStatus(const QString& strText)
{
    if (CWnd* pItem = GetDlgItem(IDC_SEARCH_STATUS))
        pItem->SetWindowText(strText);
}

void COpenPodcastDlg::OnOK()
{
    QTreeWidget* list = ResultList();
    QTreeWidgetItem* chosen = list ? list->currentItem() : nullptr;
    if (chosen && chosen->isSelected()) {
        const size_t index = chosen->data(COLUMN_TITLE, Qt::UserRole).toULongLong();
        if (index < m_arrResults.size()) {
            // Remembered and subscribed to as if the address had been typed.
            m_comboUrl.SetWindowText(m_arrResults[index].strFeedUrl);
            m_comboUrl.StoreEntries(TRUE);
            m_strUrl = m_comboUrl.GetWindowText();
            CDialog::OnOK();
            return;
        }
    }
    const QString strText = CHistoryCombo::TrimBlanks(m_comboUrl.GetWindowText());
    if (IsDirectorySearchTerm(strText)) {
        StartSearch(strText);
        return;
    }
    // The history saves the text without blanks at its ends; that is what is subscribed to.
    // A podcast link of a web page ("itpc://...") names the feed it is subscribed to.
    if (ClassifyFeedAddress(FeedAddressFromLink(strText)) == CFeedAddressKind::Invalid) {
        AfxMessageBox(LoadResourceString(IDS_ADDRESS_REFUSED), MB_OK | MB_ICONWARNING);
        m_comboUrl.SetFocus();
        m_comboUrl.SetEditSel(0, -1);
        return;
    }
    m_comboUrl.StoreEntries(TRUE);
    m_strUrl = m_comboUrl.GetWindowText();
    CDialog::OnOK();
}

void COpenPodcastDlg::OnSearch()
{
    const QString strText = CHistoryCombo::TrimBlanks(m_comboUrl.GetWindowText());
    if (!strText.isEmpty())
        StartSearch(strText);
}

void COpenPodcastDlg::OnUrlEditChange()
{
    // A changed text is what OK acts on next, not a result chosen before.
    if (QTreeWidget* list = ResultList())
        list->clearSelection();
}

void COpenPodcastDlg::OnDestroy()
{
    StopSearch();
    CDialog::OnDestroy();
}

void COpenPodcastDlg::StartSearch(const QString& strTerm)
{
    StopSearch();
    ++m_nSearch;
    m_bSearching = true;
    m_strTerm = strTerm;
    m_arrResults.clear();
    if (QTreeWidget* list = ResultList())
        list->clear();
    SetStatus(LoadResourceString(IDS_SEARCHING).arg(strTerm));
    // The settings are read here, on the thread that owns the profile.
    const CDirectorySettings settings = ReadDirectorySettings();
    const HWND hWnd = GetSafeHwnd();
    const WPARAM nSearch = m_nSearch;
    m_searchThread.Start([hWnd, nSearch, strTerm, settings, this] { RunSearch(hWnd, nSearch, strTerm, settings, &m_bStopSearch); });
}

void COpenPodcastDlg::StopSearch()
{
    m_bStopSearch = true;
    m_searchThread.Join();
    m_bStopSearch = false;
    m_bSearching = false;
}

LRESULT COpenPodcastDlg::OnSearched(WPARAM wParam, LPARAM lParam)
{
    const std::unique_ptr<CDirectorySearchResult> pSearch(reinterpret_cast<CDirectorySearchResult*>(lParam));
    if (wParam != m_nSearch || !pSearch)
        return 0;
    m_bSearching = false;
    m_arrResults = pSearch->results;
    QTreeWidget* list = ResultList();
    if (list) {
        list->clear();
        // Titles line up whether a picture came or not.
        QPixmap blank(kArtworkSide, kArtworkSide);
        blank.fill(Qt::transparent);
        const QIcon placeholder(blank);
        for (size_t i = 0; i < m_arrResults.size(); ++i) {
            const CDirectoryResult& result = m_arrResults[i];
            auto* item = new QTreeWidgetItem(list);
            item->setText(COLUMN_TITLE, result.strTitle);
            item->setIcon(COLUMN_TITLE, placeholder);
            item->setText(COLUMN_AUTHOR, result.strAuthor);
            if (result.nEpisodeCount >= 0)
                item->setText(COLUMN_EPISODES, QString::number(result.nEpisodeCount));
            item->setTextAlignment(COLUMN_EPISODES, Qt::AlignRight | Qt::AlignVCenter);
            item->setData(COLUMN_TITLE, Qt::UserRole, static_cast<qulonglong>(i));
            item->setToolTip(COLUMN_TITLE, result.strFeedUrl);
        }
    }
    QStringList lines;
    if (!m_arrResults.empty())
        lines << LoadResourceString(IDS_SEARCH_FOUND).arg(m_arrResults.size());
    else if (pSearch->AllFailed())
        lines << LoadResourceString(IDS_SEARCH_FAILED_ALL);
    else
        lines << LoadResourceString(IDS_SEARCH_NOTHING).arg(m_strTerm);
    for (const CDirectoryFailure& failure : pSearch->failures)
        lines << LoadResourceString(IDS_SEARCH_FAILED_ONE).arg(failure.strDirectory, failure.strReason);
    SetStatus(lines.join(QLatin1Char('\n')));
    return 0;
}

LRESULT COpenPodcastDlg::OnArtwork(WPARAM wParam, LPARAM lParam)
{
    const std::unique_ptr<CArtworkDone> pArtwork(reinterpret_cast<CArtworkDone*>(lParam));
    QTreeWidget* list = ResultList();
    if (wParam != m_nSearch || !pArtwork || !list || pArtwork->nIndex >= static_cast<size_t>(list->topLevelItemCount()))
        return 0;
    list->topLevelItem(static_cast<int>(pArtwork->nIndex))->setIcon(COLUMN_TITLE, QIcon(QPixmap::fromImage(pArtwork->image)));
    return 0;
}
