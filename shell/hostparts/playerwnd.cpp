/*
 * Drives one QMediaPlayer and turns its signals into a single player state, m_nState, from which
 * the buttons, status line, host reports and observer calls follow. Commands such as SetMediaFile,
 * MediaPlay and Seek mostly just instruct the backend; the matching state arrives later through
 * OnMediaStatusChanged, OnPlaybackStateChanged or OnError and is stored by SetState. A position
 * travels from m_nPendingPos (asked for before the file is loaded) to m_nSeekPos (asked of the
 * backend, not yet reached) to the backend's own value, and PositionMs reads them in that order.
 * Work that must wait until a signal or a caller has returned is queued with a zero timer, and
 * m_nGeneration tells such work whether its medium is still the current one. A caller sets the
 * file first and then its position, because SetMediaFile drops a position given earlier.
 */
#include "playerwnd.h"

#include "chapterpane.h"
#include "clocktext.h"
#include "playerhost.h"
#include "transcriptpane.h"

#include "framework/core/profile.h"
#include "dialogs/artworkimage.h"
#include "framework/core/resources.h"
#include "store/podcastdefs.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString kProfileSection = QStringLiteral("Player");
// The value stored under this key is the index in the play-mode box, which doubles as the PLAY_
// constant.
const QString kProfileMode = QStringLiteral("PlayMode");

// The host's texts of the player's own controls.
constexpr UINT IDS_TRANSCRIPT = 11931;
constexpr UINT IDS_TRANSCRIPT_TIP = 11932;
constexpr UINT IDS_SKIP_BACK = 11710;
constexpr UINT IDS_SKIP_FORWARD = 11711;
constexpr UINT IDS_SPEED = 11712;
constexpr UINT IDS_SLEEP_TIMER = 11715;
constexpr UINT IDS_SLEEP_OFF = 11716;
constexpr UINT IDS_SLEEP_MINUTES = 11717;
constexpr UINT IDS_SLEEP_END = 11718;
constexpr UINT IDS_SLEEP_AT = 11719;
constexpr UINT IDS_SKIP_BACK_SHORT = 11720;
constexpr UINT IDS_SKIP_FORWARD_SHORT = 11721;
constexpr UINT IDS_SPEED_FACTOR = 11722;

// A reported position this close to a seek's target means that the seek has landed.
constexpr qint64 kSeekLandedMs = 1500;
// Limits in per cent that ApplySpeed clamps to. They equal the first and last entries of kSpeeds,
// so a clamped value at either end has an entry in the speed box.
constexpr int kMinSpeed = 50;
constexpr int kMaxSpeed = 300;

// The text serves as both label and tooltip; a button that needs a longer tip replaces it
// afterwards, as the two skip buttons do. The parent owns the button.
QToolButton* MakeButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setText(text);
    button->setToolTip(text);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// A variable that is set but empty counts as not chosen, so it is overwritten too.
void CPlayerWnd::SelectMediaBackend()
{
    // Qt's GStreamer backend fails without its plugins (and may crash); the FFmpeg backend
    // only needs the libraries the host links anyway.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// Builds everything in a fixed order: the backend choice before the first multimedia object, the
// timers before the controls, the controls before the audio output, and the player's signals last,
// since their handlers use all of these. The objects are children of this window and are deleted
// with it.
CPlayerWnd::CPlayerWnd(QWidget* parent) : QWidget(parent)
{
    SelectMediaBackend();
    setWindowTitle(QStringLiteral("Player"));

    m_pPlayer = new QMediaPlayer(this);
    m_pDevices = new QMediaDevices(this);
    m_pReportTimer = new QTimer(this);
    m_pReportTimer->setInterval(kPositionReportMs);
    connect(m_pReportTimer, &QTimer::timeout, this, [this] { ReportPosition(); });
    // Needed before CreateControls, which ends up in ShowSleepChoice and asks this timer whether
    // it is running.
    m_pSleepTimer = new QTimer(this);
    m_pSleepTimer->setSingleShot(true);
    connect(m_pSleepTimer, &QTimer::timeout, this, [this] { OnSleepTimeout(); });
    CreateControls();
    m_pPlayer->setVideoOutput(m_pVideo);
    // Runs after CreateControls because it refreshes the buttons and may write the status line.
    UpdateAudioOutput();

    connect(m_pDevices, &QMediaDevices::audioOutputsChanged, this, [this] { UpdateAudioOutput(); });
    connect(m_pPlayer, &QMediaPlayer::mediaStatusChanged, this, [this] { OnMediaStatusChanged(); });
    connect(m_pPlayer, &QMediaPlayer::playbackStateChanged, this, [this] { OnPlaybackStateChanged(); });
    connect(m_pPlayer, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { OnError(text); });
    connect(m_pPlayer, &QMediaPlayer::seekableChanged, this, [this] {
        UpdateControls();
        Notify(EChange::State);
    });
    connect(m_pPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts in int, so longer media are cut at INT_MAX: 2,147,483,647 ms, a little
        // under 25 days. An unknown duration of 0 leaves the range empty.
        m_pPosition->setRange(0, int(qBound<qint64>(0, duration, qint64(INT_MAX))));
        UpdateTimeText();
        Notify(EChange::Media);
    });
    // Runs for each position the backend reports. After a seek to 60000, a report of 5000 is still
    // the old place and m_nSeekPos stays; a report of 59000 is 1000 ms away, below kSeekLandedMs,
    // and clears it, so PositionMs trusts the backend again.
    connect(m_pPlayer, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // The backend reports its old position until a seek has landed.
        if (m_nSeekPos >= 0 && std::abs(position - m_nSeekPos) < kSeekLandedMs)
            m_nSeekPos = -1;
        // A handle the listener is dragging is left alone, or playback would pull it away. Setting
        // the value from here causes no seek, because the slider's seeks hang on sliderReleased
        // and actionTriggered, which setValue does not emit.
        if (!m_pPosition->isSliderDown())
            m_pPosition->setValue(int(qBound<qint64>(0, position, qint64(INT_MAX))));
        UpdateTimeText();
        m_pChapters->SetPosition(position);
        m_pTranscript->SetPosition(position);
        Notify(EChange::Position);
    });
    connect(m_pPlayer, &QMediaPlayer::playbackRateChanged, this, [this] { Notify(EChange::Rate); });
    UpdateControls();
}

CPlayerWnd::~CPlayerWnd()
{
    // Nothing may call the host or the observer while the window goes away.
    m_pHost = nullptr;
    m_fnObserver = nullptr;
    // The handlers this may trigger still find their controls, since child widgets are deleted
    // later, by the QWidget base.
    m_pPlayer->stop();
}

void CPlayerWnd::CreateControls()
{
    m_pVideo = new QVideoWidget(this);
    m_pVideo->setMinimumSize(160, 90);
    m_pVideo->hide();

    m_pBtnPrev = MakeButton(this, kPrevName, QStyle::SP_MediaSkipBackward, QStringLiteral("Previous"));
    m_pBtnPlay = MakeButton(this, kPlayName, QStyle::SP_MediaPlay, QStringLiteral("Play"));
    m_pBtnPause = MakeButton(this, kPauseName, QStyle::SP_MediaPause, QStringLiteral("Pause"));
    m_pBtnStop = MakeButton(this, kStopName, QStyle::SP_MediaStop, QStringLiteral("Stop"));
    m_pBtnNext = MakeButton(this, kNextName, QStyle::SP_MediaSkipForward, QStringLiteral("Next"));
    connect(m_pBtnPlay, &QToolButton::clicked, this, [this] { OnPlayClicked(); });
    connect(m_pBtnPause, &QToolButton::clicked, this, [this] { MediaPause(); });
    connect(m_pBtnStop, &QToolButton::clicked, this, [this] { OnStopClicked(); });
    connect(m_pBtnPrev, &QToolButton::clicked, this, [this] { OnSkipClicked(false); });
    connect(m_pBtnNext, &QToolButton::clicked, this, [this] { OnSkipClicked(true); });
    m_pBtnSkipBack = MakeButton(this, kSkipBackName, QStyle::SP_MediaSeekBackward, LoadResourceString(IDS_SKIP_BACK_SHORT));
    m_pBtnSkipBack->setToolTip(LoadResourceString(IDS_SKIP_BACK));
    m_pBtnSkipForward =
        MakeButton(this, kSkipForwardName, QStyle::SP_MediaSeekForward, LoadResourceString(IDS_SKIP_FORWARD_SHORT));
    m_pBtnSkipForward->setToolTip(LoadResourceString(IDS_SKIP_FORWARD));
    for (QToolButton* skip : {m_pBtnSkipBack, m_pBtnSkipForward})
        skip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_pBtnSkipBack, &QToolButton::clicked, this, [this] { SkipBy(kSkipBackMs); });
    connect(m_pBtnSkipForward, &QToolButton::clicked, this, [this] { SkipBy(kSkipForwardMs); });

    m_pSpeed = new QComboBox(this);
    m_pSpeed->setObjectName(QLatin1String(kSpeedName));
    m_pSpeed->setToolTip(LoadResourceString(IDS_SPEED));
    for (int percent : kSpeeds)
        m_pSpeed->addItem(SpeedText(percent), percent);
    // 100 is an entry of kSpeeds and the initial m_nSpeed, so box and player agree from the start.
    m_pSpeed->setCurrentIndex(m_pSpeed->findData(100));
    // Only the listener's own choice is the podcast's speed; the panel's is applied silently.
    connect(m_pSpeed, &QComboBox::activated, this,
            [this](int index) { SetPlaybackRate(m_pSpeed->itemData(index).toInt() / 100.0); });

    m_pSleep = new QComboBox(this);
    m_pSleep->setObjectName(QLatin1String(kSleepName));
    // Each entry carries its minutes as item data, including the two special values 0 (off) and -1
    // (end of the medium), so the handler can pass the data on unchanged.
    for (int minutes : kSleepChoices)
        m_pSleep->addItem(SleepChoiceText(minutes), minutes);
    // activated is also sent when the listener picks the entry already shown, so choosing 30
    // minutes again starts the 30 minutes afresh. It is not sent for setCurrentIndex, so
    // ShowSleepChoice cannot loop back into SetSleepTimer.
    connect(m_pSleep, &QComboBox::activated, this,
            [this](int index) { SetSleepTimer(m_pSleep->itemData(index).toInt()); });
    ShowSleepChoice();

    m_pMode = new QComboBox(this);
    m_pMode->setObjectName(QLatin1String(kModeName));
    m_pMode->setToolTip(QStringLiteral("Play mode"));
    // Index = play mode.
    m_pMode->addItem(QStringLiteral("Repeat all"), PLAY_REPEAT_ALL);
    m_pMode->addItem(QStringLiteral("Normal"), PLAY_NORMAL);
    m_pMode->addItem(QStringLiteral("Repeat one"), PLAY_REPEAT_ONE);
    m_pMode->addItem(QStringLiteral("Shuffle"), PLAY_SHUFFLE);
    const int stored = AfxGetProfile()->GetProfileInt(kProfileSection, kProfileMode, PLAY_NORMAL);
    // A stored number outside the known modes falls back to normal play. The index is set before
    // the handler below is connected, so restoring a mode does not write it back.
    m_pMode->setCurrentIndex(stored >= PLAY_REPEAT_ALL && stored <= PLAY_SHUFFLE ? stored : PLAY_NORMAL);
    // Unlike activated, this signal also follows changes made by code, so a mode set through
    // SetPlayMode is stored as well. An index of -1 would mean that nothing is selected and is not
    // stored.
    connect(m_pMode, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index >= 0)
            AfxGetProfile()->WriteProfileInt(kProfileSection, kProfileMode, index);
    });

    m_pPosition = new QSlider(Qt::Horizontal, this);
    m_pPosition->setObjectName(QLatin1String(kPositionName));
    m_pPosition->setRange(0, 0);
    // Seek when the user lets go or steps with keys or page clicks, not on every move.
    connect(m_pPosition, &QSlider::sliderReleased, this, [this] { Seek(m_pPosition->value()); });
    // Qt emits actionTriggered before the slider has taken over its new value, so the seek waits
    // one turn of the event loop and then reads it. Drags are left out here; they seek once, on
    // release.
    connect(m_pPosition, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && !m_pPosition->isSliderDown())
            QTimer::singleShot(0, this, [this] { Seek(m_pPosition->value()); });
    });

    m_pTime = new QLabel(this);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QLatin1String(kStatusName));
    m_pStatus->setTextFormat(Qt::PlainText);
    m_pStatus->setMinimumWidth(80);
    // The label's own text width is ignored, so a long file name or error text does not widen the
    // window.
    m_pStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_pArtwork = new QLabel(this);
    m_pArtwork->setObjectName(QLatin1String(kArtworkName));
    m_pArtwork->setFixedSize(kArtworkSide, kArtworkSide);
    m_pArtwork->setAlignment(Qt::AlignCenter);
    m_pArtwork->hide();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* button : {m_pBtnPrev, m_pBtnSkipBack, m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnSkipForward,
                                m_pBtnNext})
        buttons->addWidget(button);
    buttons->addWidget(m_pPosition, 1);
    buttons->addWidget(m_pTime);
    buttons->addWidget(m_pSpeed);
    buttons->addWidget(m_pSleep);
    buttons->addWidget(m_pMode);

    m_pChapters = new CChapterPane(this);
    m_pTranscript = new CTranscriptPane(this);
    for (auto* pane : {static_cast<QWidget*>(m_pChapters), static_cast<QWidget*>(m_pTranscript)})
        pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Clicks in both panes go through SeekTo and so obey the same rules as SetCurrentPos: refused
    // without a usable medium, kept for later while it loads.
    m_pChapters->SetSeekHandler([this](qint64 ms) { SeekTo(ms); });
    m_pTranscript->SetSeekHandler([this](qint64 ms) { SeekTo(ms); });
    m_pBtnTranscript = new QToolButton(this);
    m_pBtnTranscript->setObjectName(QLatin1String(kTranscriptName));
    m_pBtnTranscript->setText(LoadResourceString(IDS_TRANSCRIPT));
    m_pBtnTranscript->setToolTip(LoadResourceString(IDS_TRANSCRIPT_TIP));
    m_pBtnTranscript->setCheckable(true);
    // Stays disabled until OpenDocuments finds a transcript for the medium.
    m_pBtnTranscript->setEnabled(false);
    connect(m_pBtnTranscript, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            m_pTranscript->Open();
        else
            m_pTranscript->Close();
    });
    buttons->addWidget(m_pBtnTranscript);

    auto* documents = new QHBoxLayout;
    documents->setContentsMargins(0, 0, 0, 0);
    documents->addWidget(m_pVideo, 1);
    documents->addWidget(m_pChapters, 1);
    documents->addWidget(m_pTranscript, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(documents, 1);
    layout->addLayout(buttons);
    // The artwork before the status line, where it takes no width from the controls.
    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(m_pArtwork);
    status->addWidget(m_pStatus, 1);
    layout->addLayout(status);
}

// Fills the chapter and transcript panes for the current file. The source's answer counts only if
// it names that same file; otherwise whatever it filled in is thrown away, so the documents of one
// episode do not appear beside another.
void CPlayerWnd::OpenDocuments()
{
    CEpisodeDocuments documents;
    if (m_strFile.isEmpty() || !m_fnDocuments || !m_fnDocuments(documents) || documents.strFile != m_strFile) {
        // Nothing known of the episode: the file's own chapters still show.
        documents = CEpisodeDocuments{};
        documents.strFile = m_strFile;
    }
    m_pChapters->Open(documents);
    m_pTranscript->SetLinks(documents.arrTranscripts);
    m_pBtnTranscript->setEnabled(m_pTranscript->HasTranscript());
    // A transcript the listener left open carries over: the button is still checked, so the new
    // episode's transcript is opened at once, without a toggle.
    if (m_pBtnTranscript->isChecked() && m_pTranscript->HasTranscript())
        m_pTranscript->Open();
}

// Keeps m_pAudio in step with the machine's devices, at start and after each change. With a device
// present, the output is created or moved to the current default; with none left, it is taken from
// the player and deleted. A film keeps playing on its pictures.
void CPlayerWnd::UpdateAudioOutput()
{
    const bool haveDevice = !QMediaDevices::audioOutputs().isEmpty();
    if (haveDevice && !m_pAudio) {
        m_pAudio = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        m_pPlayer->setAudioOutput(m_pAudio);
    } else if (haveDevice) {
        m_pAudio->setDevice(QMediaDevices::defaultAudioOutput());
    } else if (m_pAudio) {
        // The backend must never render into a device that is gone: stop a sound first.
        if (m_pPlayer->playbackState() != QMediaPlayer::StoppedState && !m_pPlayer->hasVideo())
            m_pPlayer->stop();
        // Detached before the deletion, so the player holds no pointer to a deleted output.
        m_pPlayer->setAudioOutput(nullptr);
        delete m_pAudio;
        m_pAudio = nullptr;
    }
    // Checked after m_pAudio is cleared, because CanPresent reads it. A sound that was playing
    // when its device went away is stopped above, reaches Stopped through the state signal and
    // becomes NoAudioDevice here.
    if (!haveDevice && m_nState == EState::Stopped && !CanPresent())
        SetState(EState::NoAudioDevice);
    UpdateControls();
}

// The previous, next and stop buttons depend on there being a host, so they are refreshed at once.
void CPlayerWnd::SetPlayerHost(IPlayerHost* host)
{
    m_pHost = host;
    UpdateControls();
}

int CPlayerWnd::IsPlaying()
{
    // The backend stays in its playing state over a file it could not open.
    return m_nState != EState::Failed && m_pPlayer->playbackState() == QMediaPlayer::PlayingState ? 1 : 0;
}

// A file that is still loading or has failed keeps its state: Loading is resolved when the backend
// has finished, and Failed lasts until another medium is set. Going from Ended to Stopped also
// drops the queued request for the next medium, which requires Ended.
int CPlayerWnd::MediaStop()
{
    // Stopping rewinds the medium: its position is told first.
    ReportPosition();
    m_pPlayer->stop();
    m_nSeekPos = -1;
    if (!m_strFile.isEmpty() && m_nState != EState::Failed && m_nState != EState::Loading)
        SetState(EState::Stopped);
    return 1;
}

// Asks the backend to pause; the Paused state and the report to the host follow in
// OnPlaybackStateChanged. Returns 0 when nothing is playing.
int CPlayerWnd::MediaPause()
{
    if (!IsPlaying())
        return 0;
    m_pPlayer->pause();
    return 1;
}

// Replaces the medium and returns 1 once loading has begun, not once it has succeeded; a broken
// file shows up later through OnError or OnMediaStatusChanged. The old place has to be reported
// first, while m_strFile, m_nPendingPos and m_nSeekPos still belong to the old medium.
int CPlayerWnd::SetMediaFile(const QString& path, int type)
{
    // The medium that is replaced keeps its place.
    ReportPosition();
    // Raised before anything else changes, so work queued for the previous medium finds a
    // different number and does nothing.
    ++m_nGeneration;
    m_pPlayer->stop();
    m_nPendingPos = -1;
    m_nSeekPos = -1;
    m_nType = type;
    m_strFile = path;
    Notify(EChange::Media);
    // The host knows which episode this is once the call has returned: its artwork and its
    // documents are asked for after this call.
    QTimer::singleShot(0, this, [this, generation = m_nGeneration] {
        if (generation != m_nGeneration)
            return;
        RefreshArtwork();
        OpenDocuments();
    });
    // The picture area follows the type the caller gave, not the content of the file, which is not
    // known yet.
    m_pVideo->setVisible(type == PLAYER_MEDIA_VIDEO);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        // Release whatever was loaded before, so no stale medium plays on.
        m_pPlayer->setSource(QUrl());
        // m_strFile keeps the path despite the failure, so the status line can name the file that
        // is missing.
        SetState(EState::Failed, QStringLiteral("the file is missing"));
        return 0;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // No new load begins in this branch, so there is no LoadedMedia to wait for and the resting
    // state is set directly.
    if (m_pPlayer->source() == url && IsMediaLoaded() && m_nState != EState::Failed) {
        // Same file again (repeat one): it stays open, stopped at its start.
        SetState(CanPresent() ? EState::Stopped : EState::NoAudioDevice);
    } else {
        // The state first: the backend may report a broken file from within setSource.
        SetState(EState::Loading);
        m_pPlayer->setSource(url);
    }
    return 1;
}

// Returns 1 whether the position is applied now or kept for later. For example, 90000 given right
// after SetMediaFile waits in m_nPendingPos, and OnMediaStatusChanged seeks there once the file is
// loaded. Negative positions become 0.
int CPlayerWnd::SetCurrentPos(std::int64_t position)
{
    if (m_strFile.isEmpty() || m_nState == EState::Failed)
        return 0;
    if (IsMediaLoaded())
        Seek(qMax<std::int64_t>(0, position));
    else
        m_nPendingPos = qMax<std::int64_t>(0, position);
    return 1;
}

void CPlayerWnd::Notify(EChange change) const
{
    if (m_fnObserver)
        m_fnObserver(change);
}

// May be called while the file is still loading. CanPresent then goes by the declared type, and
// OnMediaStatusChanged checks again once the real content is known. A result of 1 means the
// backend was asked to play; the Playing state comes with its signal.
int CPlayerWnd::MediaPlay()
{
    if (m_strFile.isEmpty() || m_nState == EState::Failed)
        return 0;
    if (!CanPresent()) {
        SetState(EState::NoAudioDevice);
        return 0;
    }
    m_pPlayer->play();
    return 1;
}

// Closes the medium and returns the window to its empty look. The place is reported before the
// file name is cleared, since a report without a file is not sent.
int CPlayerWnd::CleanMedia()
{
    ReportPosition();
    ++m_nGeneration;
    m_pPlayer->stop();
    // An empty source closes the file, so that it can be deleted or replaced.
    m_pPlayer->setSource(QUrl());
    m_strFile.clear();
    m_nType = 0;
    m_nPendingPos = -1;
    m_nSeekPos = -1;
    m_pVideo->hide();
    m_pPosition->setRange(0, 0);
    m_pChapters->Clear();
    m_pTranscript->SetLinks({});
    m_pBtnTranscript->setEnabled(false);
    SetState(EState::NoMedia);
    Notify(EChange::Media);
    // Needs no generation check: if another file has been set by then, it simply asks for that
    // one's artwork.
    QTimer::singleShot(0, this, [this] { RefreshArtwork(); });
    return 1;
}

// m_strArtwork names the picture actually shown. It is compared by path, so an unchanged path
// costs no reading and no notification. A file that cannot be read leaves it empty, so the next
// call tries again, and the observer hears of it only if a picture disappeared.
void CPlayerWnd::RefreshArtwork()
{
    const QString path = m_fnArtwork && !m_strFile.isEmpty() ? m_fnArtwork() : QString();
    if (path == m_strArtwork)
        return;
    const QImage image = ReadArtworkFile(path, kArtworkSide);
    if (image.isNull() && m_strArtwork.isEmpty())
        return;
    m_strArtwork = image.isNull() ? QString() : path;
    m_pArtwork->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    m_pArtwork->setVisible(!image.isNull());
    Notify(EChange::Media);
}

// Turns per cent into a factor without trailing zeros: 100 gives 1, 150 gives 1.5 and 125 gives
// 1.25.
QString CPlayerWnd::SpeedText(int percent) { return LoadResourceString(IDS_SPEED_FACTOR).arg(percent / 100.0); }

QString CPlayerWnd::SleepChoiceText(int minutes)
{
    if (minutes == SLEEP_OFF)
        return LoadResourceString(IDS_SLEEP_OFF);
    if (minutes == SLEEP_END_OF_MEDIUM)
        return LoadResourceString(IDS_SLEEP_END);
    return LoadResourceString(IDS_SLEEP_MINUTES).arg(minutes);
}

// Goes straight to ApplySpeed, because SetPlaybackRate would report the panel's own choice back as
// if the listener had made it.
int CPlayerWnd::SetPlaySpeed(int nPercent)
{
    ApplySpeed(nPercent);
    return 1;
}

// The best known place of the medium. With a start at 90000 the answer is 90000 while the file
// loads, stays 90000 while the seek is under way, and follows the backend once that has come close
// enough.
qint64 CPlayerWnd::PositionMs() const
{
    if (m_strFile.isEmpty())
        return 0;
    // Until the backend has got to a position asked for, it still reports its old one (0
    // for a medium just opened): a report then would lose the listener's place.
    if (m_nPendingPos >= 0)
        return m_nPendingPos;
    return m_nSeekPos >= 0 ? m_nSeekPos : m_pPlayer->position();
}

void CPlayerWnd::Seek(qint64 position)
{
    // Set before setPosition, since the backend may report the new position from within that call
    // and the handler must already know the target to clear it.
    m_nSeekPos = position;
    m_pPlayer->setPosition(position);
    Notify(EChange::Seek);
}

qint64 CPlayerWnd::DurationMs() const { return m_strFile.isEmpty() ? 0 : std::max<qint64>(0, m_pPlayer->duration()); }

int CPlayerWnd::SeekTo(qint64 ms) { return SetCurrentPos(ms); }

// Counts from PositionMs rather than the backend's position, so quick presses add up: two forward
// skips from 60000 aim at 90000 and then 120000, even if the first has not landed. Going back
// 10000 from 4000 stops at 0; going forward 30000 from 3595000 in a medium of 3600000 stops at its
// end. An unknown duration sets no upper limit.
int CPlayerWnd::SkipBy(qint64 deltaMs)
{
    if (m_strFile.isEmpty() || m_nState == EState::Failed || !IsMediaLoaded() || !m_pPlayer->isSeekable())
        return 0;
    const qint64 duration = m_pPlayer->duration();
    const qint64 target = std::max<qint64>(0, PositionMs() + deltaMs);
    Seek(duration > 0 ? std::min(target, duration) : target);
    return 1;
}

double CPlayerWnd::PlaybackRate() const { return m_nSpeed / 100.0; }

// Rounded rather than cut off, because 1.15 * 100 comes out just below 115 in floating point. The
// host gets the clamped value: a rate of 5.0 is reported as 300.
void CPlayerWnd::SetPlaybackRate(double rate)
{
    ApplySpeed(int(std::lround(rate * 100)));
    if (m_pHost)
        m_pHost->OnPlayerSpeed(m_nSpeed);
}

// Relies on kSpeeds being in ascending order: upwards the first larger entry wins, downwards the
// last smaller one. From 110 the steps lead to 125 or 100. At 300, a faster step stays at 300.
void CPlayerWnd::StepPlaybackRate(bool faster)
{
    int next = m_nSpeed;
    for (int percent : kSpeeds) {
        if (faster && percent > m_nSpeed) {
            next = percent;
            break;
        }
        if (!faster && percent < m_nSpeed)
            next = percent;
    }
    SetPlaybackRate(next / 100.0);
}

// The one place that changes m_nSpeed; it brings the backend and the speed box in line with it.
// Selecting the entry from code does not emit activated, so the change is not taken for the
// listener's choice.
void CPlayerWnd::ApplySpeed(int nPercent)
{
    const int nOld = m_nSpeed;
    m_nSpeed = std::clamp(nPercent, kMinSpeed, kMaxSpeed);
    // Qt Multimedia's own playback rate: whether it keeps the pitch is the backend's (the
    // FFmpeg backend of Qt 6.4 resamples, so the pitch follows the speed).
    m_pPlayer->setPlaybackRate(m_nSpeed / 100.0);
    int index = m_pSpeed->findData(m_nSpeed);
    if (index < 0) {
        // A speed between the choices (a desktop player widget's): shown in its place.
        index = 0;
        // Finds the first entry that is not slower, which keeps the list in ascending order: 110
        // goes between 100 and 125. The added entry stays in the box for later use.
        while (index < m_pSpeed->count() && m_pSpeed->itemData(index).toInt() < m_nSpeed)
            ++index;
        m_pSpeed->insertItem(index, SpeedText(m_nSpeed), m_nSpeed);
    }
    m_pSpeed->setCurrentIndex(index);
    // Not every backend reports a rate it was given.
    if (m_nSpeed != nOld)
        Notify(EChange::Rate);
}

// Limited to Playing and Paused because a stopped medium has been rewound, and reporting its
// position would overwrite the listener's place with the start.
void CPlayerWnd::ReportPosition()
{
    if (m_nState == EState::Playing || m_nState == EState::Paused)
        ReportPositionToHost(false);
}

// Sends file and position together, so it must run before m_strFile or the remembered positions
// are changed. An unknown duration is sent as 0.
void CPlayerWnd::ReportPositionToHost(bool ended)
{
    if (m_pHost && !m_strFile.isEmpty())
        m_pHost->OnPlayerPosition(m_strFile, PositionMs(), std::max<qint64>(0, m_pPlayer->duration()), ended);
}

// Any earlier wait is cancelled first, so it cannot fire under the new choice. The end-of-medium
// choice starts no timer; OnMediaStatusChanged looks for it when a medium ends. Other negative
// values count as off.
void CPlayerWnd::SetSleepTimer(int nMinutes)
{
    m_pSleepTimer->stop();
    m_nSleepMinutes = nMinutes > 0 || nMinutes == SLEEP_END_OF_MEDIUM ? nMinutes : SLEEP_OFF;
    if (m_nSleepMinutes > 0)
        m_pSleepTimer->start(std::chrono::minutes(m_nSleepMinutes));
    ShowSleepChoice();
}

void CPlayerWnd::SetSleepAfter(std::chrono::milliseconds wait)
{
    // Whole minutes, rounded down but at least 1, since 0 would read as SLEEP_OFF: 90 seconds and
    // 30 seconds both give 1. The timer itself runs for the exact wait.
    m_nSleepMinutes = int(std::max<qint64>(1, std::chrono::duration_cast<std::chrono::minutes>(wait).count()));
    m_pSleepTimer->start(wait);
    ShowSleepChoice();
}

// The timer is single-shot and already inactive here, so the tooltip loses its time of day again.
// If nothing is playing, MediaPause does nothing and the choice just returns to off.
void CPlayerWnd::OnSleepTimeout()
{
    m_nSleepMinutes = SLEEP_OFF;
    ShowSleepChoice();
    // Pausing tells the host where the medium stands.
    MediaPause();
}

void CPlayerWnd::ShowSleepChoice()
{
    const int index = m_pSleep->findData(m_nSleepMinutes);
    // A wait that is none of the choices shows as off; the tip still says when it pauses.
    m_pSleep->setCurrentIndex(index >= 0 ? index : m_pSleep->findData(SLEEP_OFF));
    QString tip = LoadResourceString(IDS_SLEEP_TIMER);
    if (m_pSleepTimer->isActive()) {
        // The tip names a time of day instead of a countdown, so it stays right without updates:
        // 30 minutes left at 23:50 gives 00:20.
        const QDateTime at = QDateTime::currentDateTime().addMSecs(m_pSleepTimer->remainingTime());
        tip = LoadResourceString(IDS_SLEEP_AT).arg(QLocale().toString(at.time(), QLocale::ShortFormat));
    }
    m_pSleep->setToolTip(tip);
}

int CPlayerWnd::GetPlayMode() const
{
    return m_pMode->currentIndex();
}

// A mode outside the known range is ignored and the present one stays.
void CPlayerWnd::SetPlayMode(int mode)
{
    if (mode >= PLAY_REPEAT_ALL && mode <= PLAY_SHUFFLE)
        m_pMode->setCurrentIndex(mode);
}

// True once the backend has opened the file. A medium at its end still counts, so it can be sought
// in and played again.
bool CPlayerWnd::IsMediaLoaded() const
{
    switch (m_pPlayer->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::EndOfMedia:
        return true;
    default:
        return false;
    }
}

// Before loading, the declared type decides; afterwards, whether the file really has pictures. A
// sound file announced as video therefore passes at first and is held back once loaded.
bool CPlayerWnd::CanPresent() const
{
    if (m_pAudio)
        return true;
    // Without an audio output the backend's clock stands still for a medium without
    // pictures; a film plays on its pictures and leaves its sound out.
    return IsMediaLoaded() ? m_pPlayer->hasVideo() : m_nType == PLAYER_MEDIA_VIDEO;
}

void CPlayerWnd::OnMediaStatusChanged()
{
    // A failure stands until the next medium; the backend may still report the broken one
    // as loaded.
    if (m_nState == EState::Failed)
        return;
    switch (m_pPlayer->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
        // A new medium plays at the chosen speed too.
        m_pPlayer->setPlaybackRate(m_nSpeed / 100.0);
        // Seek stores the target in m_nSeekPos before the pending value is cleared, so PositionMs
        // at no moment falls back to the backend's old position.
        if (m_nPendingPos >= 0) {
            Seek(m_nPendingPos);
            m_nPendingPos = -1;
        }
        if (!CanPresent()) {
            m_pPlayer->stop();
            SetState(EState::NoAudioDevice);
        } else if (m_nState == EState::Loading) {
            // If MediaPlay was called during loading, the backend may already be playing;
            // otherwise the medium rests at Stopped. States other than Loading are left as they
            // are.
            SetState(m_pPlayer->playbackState() == QMediaPlayer::PlayingState ? EState::Playing : EState::Stopped);
        }
        break;
    case QMediaPlayer::EndOfMedia: {
        m_nSeekPos = -1;
        SetState(EState::Ended);
        // Called directly because the state is now Ended, which ReportPosition leaves out.
        ReportPositionToHost(true);
        // This choice holds for one medium: it switches itself off, and leaving here means that
        // the host is not asked for a next one.
        if (m_nSleepMinutes == SLEEP_END_OF_MEDIUM) {
            // The sleep timer ends playback here.
            SetSleepTimer(SLEEP_OFF);
            break;
        }
        // Asked for after the backend's signal has returned: the host answers by loading
        // the next file into this player.
        const quint64 generation = m_nGeneration;
        // Dropped if a newer medium was set, or this one was started again or stopped, before the
        // event loop got here. The play mode is read at that moment, so a late change still
        // counts.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_nGeneration && m_nState == EState::Ended && m_pHost)
                m_pHost->OnPlayerNext(GetPlayMode());
        });
        break;
    }
    case QMediaPlayer::InvalidMedia:
        if (m_nState != EState::Failed)
            SetState(EState::Failed, m_pPlayer->errorString());
        break;
    default:
        break;
    }
}

// Translates the backend's playback state into m_nState. After a failure only the controls are
// refreshed, so the stop that OnError queues does not replace Failed and its reason.
void CPlayerWnd::OnPlaybackStateChanged()
{
    if (m_strFile.isEmpty() || m_nState == EState::Failed)
        return UpdateControls();
    switch (m_pPlayer->playbackState()) {
    case QMediaPlayer::PlayingState:
        SetState(EState::Playing);
        break;
    case QMediaPlayer::PausedState:
        SetState(EState::Paused);
        // SetState has just stopped the report timer, so the place is sent now; otherwise up to 10
        // seconds of listening since the last report would be missing.
        ReportPosition();
        break;
    // The end comes out as Ended whichever signal arrives first: if the media status came earlier,
    // the state is no longer Playing and nothing happens here; if not, the status is asked for.
    case QMediaPlayer::StoppedState:
        // The end of a medium and a missing audio device have their own states.
        if (m_nState == EState::Playing || m_nState == EState::Paused)
            SetState(m_pPlayer->mediaStatus() == QMediaPlayer::EndOfMedia ? EState::Ended : EState::Stopped);
        break;
    }
}

void CPlayerWnd::OnError(const QString& text)
{
    if (m_strFile.isEmpty())
        return;
    SetState(EState::Failed, text.isEmpty() ? QStringLiteral("the file cannot be played") : text);
    // Stopped once the backend's signal has returned, so the broken medium does not sit in
    // its playing state.
    const quint64 generation = m_nGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        // A newer medium set in the meantime must not be stopped for the old one's error.
        if (generation == m_nGeneration)
            m_pPlayer->stop();
    });
}

void CPlayerWnd::OnPlayClicked()
{
    if (m_pHost)
        m_pHost->OnPlayerPlay();
    else
        MediaPlay();
}

void CPlayerWnd::OnStopClicked()
{
    // Stopped first, so the host has the listener's place before it hears of the stop.
    MediaStop();
    if (m_pHost)
        m_pHost->OnPlayerStop();
}

void CPlayerWnd::OnSkipClicked(bool forward)
{
    if (!m_pHost)
        return;
    if (forward)
        m_pHost->OnPlayerNext(GetPlayMode());
    else
        m_pHost->OnPlayerPrev(GetPlayMode());
}

// All changes of m_nState go through here. The detail is replaced each time, so an old error text
// does not outlive its failure, and it is stored before GetStatusText reads it. The observer is
// called last, when state, text and controls agree, and only if the state differs.
void CPlayerWnd::SetState(EState state, const QString& detail)
{
    const bool changed = state != m_nState;
    m_nState = state;
    if (state != EState::Playing)
        m_pReportTimer->stop();
    else if (!m_pReportTimer->isActive())
        m_pReportTimer->start();
    m_strDetail = detail;
    m_pStatus->setText(GetStatusText());
    UpdateControls();
    if (changed)
        Notify(EChange::State);
}

QString CPlayerWnd::GetStatusText() const
{
    const QString name = QFileInfo(m_strFile).fileName();
    switch (m_nState) {
    case EState::NoMedia: return QStringLiteral("No medium");
    case EState::Loading: return QStringLiteral("Opening %1").arg(name);
    case EState::Stopped: return QStringLiteral("Stopped: %1").arg(name);
    case EState::Playing:
        return m_pAudio ? QStringLiteral("Playing %1").arg(name)
                        : QStringLiteral("Playing %1 without sound (no audio output device)").arg(name);
    case EState::Paused: return QStringLiteral("Paused: %1").arg(name);
    case EState::Ended: return QStringLiteral("Finished: %1").arg(name);
    case EState::NoAudioDevice: return QStringLiteral("%1 cannot be heard: no audio output device").arg(name);
    // Both texts go in with one call, so a file name that itself contains %2 is not mistaken for
    // the place of the detail.
    case EState::Failed: return QStringLiteral("Cannot play %1: %2").arg(name, m_strDetail);
    }
    return {};
}

// Derives the buttons and slider from the file, state, host and seekability, so it is called after
// a change to any of these. Stop stays available without a medium as long as there is a host,
// which is told of the click.
void CPlayerWnd::UpdateControls()
{
    const bool haveMedium = !m_strFile.isEmpty() && m_nState != EState::Failed;
    m_pBtnPause->setEnabled(IsPlaying() != 0);
    m_pBtnStop->setEnabled(haveMedium || m_pHost);
    m_pBtnPrev->setEnabled(m_pHost != nullptr);
    m_pBtnNext->setEnabled(m_pHost != nullptr);
    const bool canSkip = haveMedium && m_pPlayer->isSeekable();
    m_pBtnSkipBack->setEnabled(canSkip);
    m_pBtnSkipForward->setEnabled(canSkip);
    m_pPosition->setEnabled(haveMedium && m_pPlayer->isSeekable());
    UpdateTimeText();
}

// Empty without a file; otherwise the backend's position and duration, refreshed as either
// changes.
void CPlayerWnd::UpdateTimeText()
{
    m_pTime->setText(m_strFile.isEmpty() ? QString()
                                         : ClockText(m_pPlayer->position()) + QStringLiteral(" / ") +
                                               ClockText(m_pPlayer->duration()));
}
