#include "dialogs/descriptiondlg.h"

#include "dialogs/artworkimage.h"
#include "dialogs/dialogutil.h"
#include "dialogs/notesdocument.h"
#include "download/artworkcache.h"
#include "feed/shownotes.h"
#include "framework/core/resources.h"
#include "framework/ui/uiseam.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr UINT kLeftMargin = 7;
constexpr UINT kRightMargin = 5;
// Between the text field and the Close button (the template's button row margin).
constexpr int kButtonRowGap = 6;

// Around the notes' text, as the plain text field's margins.
constexpr qreal kNotesMargin = 6;

// The picture thread: the notes' pictures fetched one after the other, each posted as it
// arrives (or fails), never larger than they are and shrunk to the dialog's bound.
void LoadNotesImages(HWND hWnd, const QStringList& images, const CNetworkSettings& settings,
                     const std::atomic<bool>* stop)
{
    for (qsizetype i = 0; i < images.size() && !stop->load(); ++i) {
        QImage image = FetchArtwork(images[i], CDescriptionDlg::kNotesImageSide, settings, stop, false);
        std::unique_ptr<QImage> posted;
        if (!image.isNull())
            posted = std::make_unique<QImage>(std::move(image));
        PostMessage(hWnd, CDescriptionDlg::WM_NOTES_IMAGE, static_cast<WPARAM>(i), std::move(posted));
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CDescriptionDlg, CDialog)
    ON_BN_CLICKED(IDC_LOAD_IMAGES, OnLoadImages)
    ON_MESSAGE(WM_NOTES_IMAGE, OnNotesImage)
    ON_MESSAGE(WM_PODCAST_ARTWORK_READY, OnArtworkReady)
END_MESSAGE_MAP()

CDescriptionDlg::CDescriptionDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

// The window's teardown has stopped the picture thread already; this covers a window that
// was never torn down.
CDescriptionDlg::~CDescriptionDlg() { StopImages(); }

void CDescriptionDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void CDescriptionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LABEL1, m_wndLabel1);
    DDX_Control(pDX, IDC_DESCRIPTION, m_editDescription);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
    DDX_Text(pDX, IDC_LABEL1, m_strLabel1);
    DDX_Text(pDX, IDC_VALUE1, m_strValue1);
    DDX_Text(pDX, IDC_LABEL2, m_strLabel2);
    DDX_Text(pDX, IDC_VALUE2, m_strValue2);
}

BOOL CDescriptionDlg::PreTranslateMessage(MSG* pMsg)
{
    // Escape closes, as in any window that only shows something; Enter, Tab, arrows and
    // shortcuts do nothing here, and keys with Alt arrive as system keys and keep their
    // default effect.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam != VK_ESCAPE)
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

int CDescriptionDlg::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDialog::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_brushWhite.CreateSolidBrush(RGB(255, 255, 255));
    return 0;
}

BOOL CDescriptionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    ShowNotes();
    if (m_wndFocusSink.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect{0, 0, 0, 0}, this, 0)) {
        // Right after the first label in the tab order, where it keeps the focus.
        m_wndFocusSink.SetWindowPos(&m_wndLabel1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        m_wndFocusSink.SetFocus();
    }
    // The artwork goes beside the value lines, at the far end of their grid.
    QWidget* widget = GetWidget();
    auto* values = widget ? widget->findChild<QGridLayout*>(QStringLiteral("layout_values")) : nullptr;
    if (values && !m_arrArtwork.isEmpty()) {
        m_pArtwork = new QLabel(widget);
        m_pArtwork->setObjectName(QLatin1String(kArtworkName));
        m_pArtwork->setFixedSize(kArtworkSide, kArtworkSide);
        m_pArtwork->setAlignment(Qt::AlignCenter);
        m_pArtwork->hide();
        values->addWidget(m_pArtwork, 0, 2, 2, 1, Qt::AlignTop);
        GetArtworkCache().AddListener(GetSafeHwnd());
        ShowArtwork();
    }
    return FALSE;
}

void CDescriptionDlg::ShowArtwork()
{
    if (!m_pArtwork)
        return;
    const QImage image = CachedArtwork(m_arrArtwork, kArtworkSide);
    if (image.isNull())
        return;
    m_pArtwork->setPixmap(QPixmap::fromImage(image));
    m_pArtwork->show();
    // The value lines end before the picture now.
    CRect rect;
    GetClientRect(&rect);
    OnSize(SIZE_RESTORED, rect.Width(), rect.Height());
}

LRESULT CDescriptionDlg::OnArtworkReady(WPARAM, LPARAM)
{
    ShowArtwork();
    return 0;
}

HBRUSH CDescriptionDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    return m_brushWhite;
}

void CDescriptionDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    CWnd* pValue1 = GetDlgItem(IDC_VALUE1);
    CWnd* pValue2 = GetDlgItem(IDC_VALUE2);
    CWnd* pSeparator = GetDlgItem(IDC_SEPARATOR);
    CWnd* pText = GetDlgItem(IDC_DESCRIPTION);
    // Called during creation too, before the controls exist.
    if (!pValue1 || !pValue2 || !pSeparator || !pText)
        return;
    // The far edge is the left one when the layout runs right to left.
    const bool bMirrored = GetExStyle() & WS_EX_LAYOUTRTL;
    auto reachEdge = [&](CWnd* pWnd, int nBottom) {
        CRect rect;
        pWnd->GetWindowRect(&rect);
        ScreenToClient(&rect);
        if (bMirrored)
            rect.left = 0;
        else
            rect.right = cx;
        if (nBottom > 0)
            rect.bottom = nBottom;
        pWnd->MoveWindow(rect, TRUE);
    };
    for (CWnd* pWnd : {pValue1, pValue2})
        reachEdge(pWnd, 0);
    if (m_pArtwork && m_pArtwork->isVisible()) {
        // The value lines stop before the picture at the far edge.
        for (CWnd* pWnd : {pValue1, pValue2}) {
            CRect rect;
            pWnd->GetWindowRect(&rect);
            ScreenToClient(&rect);
            const int nReserved = kArtworkSide + kRightMargin + kLeftMargin;
            if (bMirrored)
                rect.left = std::min(rect.right, nReserved);
            else
                rect.right = std::max(rect.left, cx - nReserved);
            pWnd->MoveWindow(rect, TRUE);
        }
    }
    reachEdge(pSeparator, 0);
    reachEdge(pText, TextBottom(cy));
}

int CDescriptionDlg::TextBottom(int cy)
{
    // The Close button's row stays below the text field.
    CWnd* pClose = GetDlgItem(IDCANCEL);
    if (!pClose || !pClose->IsWindowVisible())
        return cy;
    CRect rect;
    pClose->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect.top - kButtonRowGap;
}

void CDescriptionDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    // Only a first activation other than by a click sets the margins.
    if (nState != WA_ACTIVE || m_bActivated)
        return;
    m_bActivated = TRUE;
    m_editDescription.SetMargins(kLeftMargin, kRightMargin);
    m_editDescription.SetSel(-1, 0);
    m_editDescription.ScrollCaret();
}

QTextBrowser* CDescriptionDlg::NotesBrowser() const
{
    CWnd* pItem = GetDlgItem(IDC_NOTES);
    return pItem ? qobject_cast<QTextBrowser*>(pItem->GetWidget()) : nullptr;
}

void CDescriptionDlg::ShowNotes()
{
    QTextBrowser* browser = NotesBrowser();
    if (!browser || m_strNotes.isEmpty())
        return;
    CShowNotes notes = SanitizeShowNotes(m_strNotes);
    if (notes.strHtml.isEmpty())
        return;
    // Links go to the user's browser, never to this one, whatever the template says.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    m_pNotesDocument = new CNotesDocument(browser);
    m_pNotesDocument->setDocumentMargin(kNotesMargin);
    browser->setDocument(m_pNotesDocument);
    m_pNotesDocument->setHtml(notes.strHtml);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, &CDescriptionDlg::OpenNotesLink);
    m_arrImages = std::move(notes.arrImages);
    if (m_arrImages.size() > kMaxNotesImages)
        m_arrImages.resize(kMaxNotesImages);
    GetDlgItem(IDC_DESCRIPTION)->ShowWindow(SW_HIDE);
    browser->show();
    if (CWnd* pLoad = GetDlgItem(IDC_LOAD_IMAGES); pLoad && !m_arrImages.isEmpty())
        pLoad->ShowWindow(SW_SHOW);
}

void CDescriptionDlg::OpenNotesLink(const QUrl& url)
{
    // The sanitizer let only these through; a link is checked again where it leaves.
    if (const QString address = ShowNotesLinkAddress(url.toString(QUrl::FullyEncoded)); !address.isEmpty())
        AfxOpenUrl(QUrl(address, QUrl::StrictMode));
}

void CDescriptionDlg::OnLoadImages()
{
    if (m_arrImages.isEmpty() || m_imageThread.IsRunning() || m_nImagesDone > 0)
        return;
    if (CWnd* pLoad = GetDlgItem(IDC_LOAD_IMAGES)) {
        pLoad->EnableWindow(FALSE);
        pLoad->SetWindowText(LoadResourceString(IDS_LOADING_IMAGES));
    }
    // The settings are read here, on the thread that owns the profile.
    const CNetworkSettings settings = ReadNetworkSettings();
    const HWND hWnd = GetSafeHwnd();
    const QStringList images = m_arrImages;
    m_imageThread.Start([hWnd, images, settings, this] { LoadNotesImages(hWnd, images, settings, &m_bStopImages); });
}

LRESULT CDescriptionDlg::OnNotesImage(WPARAM wParam, LPARAM lParam)
{
    const std::unique_ptr<QImage> pImage(reinterpret_cast<QImage*>(lParam));
    if (wParam >= static_cast<WPARAM>(m_arrImages.size()) || !m_pNotesDocument)
        return 0;
    ++m_nImagesDone;
    if (pImage) {
        ++m_nImagesLoaded;
        m_pNotesDocument->SetImage(m_arrImages[static_cast<qsizetype>(wParam)], *pImage);
    }
    if (m_nImagesDone == m_arrImages.size())
        if (CWnd* pLoad = GetDlgItem(IDC_LOAD_IMAGES))
            pLoad->SetWindowText(LoadResourceString(IDS_IMAGES_LOADED).arg(m_nImagesLoaded).arg(m_arrImages.size()));
    return 0;
}

void CDescriptionDlg::OnDestroy()
{
    GetArtworkCache().RemoveListener(GetSafeHwnd());
    StopImages();
    CDialog::OnDestroy();
}

void CDescriptionDlg::StopImages()
{
    m_bStopImages = true;
    m_imageThread.Join();
    m_bStopImages = false;
}
