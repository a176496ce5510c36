// The movie and music information dialogs and the information flow, on generated media.
#include "dialogs/mediainfo.h"
#include "dialogs/movieinfodlg.h"
#include "dialogs/musicinfodlg.h"

#include "dialogtest.h"

#include "host/globalfunc.h"
#include "store/podcastdefs.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using Pos = MUSIC_TAG_INFO::Position;

// The text a template control shows, whatever its kind.
QString ControlText(CDialog& d, int id)
{
    // The id must name a control the dialog really has, because the result of GetDlgItem is used
    // without a check. The four kinds tested below do not derive from one another, so at most one
    // cast succeeds and their order does not matter.
    QWidget* w = d.GetDlgItem(id)->GetWidget();
    // A label's window text: the whole text also where it shows it shortened.
    if (qobject_cast<QLabel*>(w))
        return d.GetDlgItem(id)->GetWindowText();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText();
    // For the genre combo this is the text of the selected entry, not the whole list.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    // A marker instead of an empty string, so that a control of another kind fails a comparison
    // even where the expected text is empty.
    return QStringLiteral("<unknown control>");
}

// Digest of a file's whole content. The tests take it before and after a dialog run; equal digests
// show that nothing in the file was rewritten, not even with the same tags in another layout.
QByteArray Hash(const QString& path)
{
    return QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256);
}

// Fixture for both information dialogs. A test queues a script with Expect, then starts the
// dialog, directly or through ShowMediaInfo or ShowMusicInfo, and checks the collected texts once
// the modal call has returned.
class MediaInfoDlgTest : public DialogTest {
protected:
    // Texts of the listed controls, read while the dialog shows; then the button.
    void Expect(std::vector<int> ids, std::map<int, QString>* texts, int nButton = IDOK,
                std::function<void(CDialog&)> more = {})
    {
        // The script runs only later, inside DoModal, so everything is captured by value. The map
        // is reached through a copied pointer and must therefore outlive the modal run. The texts
        // have to be read before the click, because the click ends the dialog.
        m_seam.m_dialogScripts.push_back([=](CDialog& d) {
            for (int id : ids)
                (*texts)[id] = ControlText(d, id);
            // Runs after the texts were read, so a change made here is not seen in them, and
            // before the button, so that the change is in place when the dialog ends.
            if (more)
                more(d);
            ClickDlgButton(d, nButton);
        });
    }
    // Reads the tags back from the file itself, independently of the dialog. The call also fills a
    // movie record, which is dropped. EXPECT and not ASSERT, since a function that returns a value
    // cannot use ASSERT; after a failure the caller still goes on with whatever the record holds.
    static BrellinMetaInfo ReadTags(const QString& path)
    {
        BrellinMovieInfo movie;
        BrellinMetaInfo meta;
        EXPECT_EQ(CGlobalFunc::GetMediaMetaInfo(path, &movie, &meta), 0);
        return meta;
    }
};

// Builds a probe record without any file. With 0 channels only the audio flag and the channel
// count say that there is no sound: codec and bitrate stay filled, so a dialog that looked at
// those fields alone would wrongly show an audio part.
BrellinMovieInfo MovieRecord(double videoMs, double audioMs, int channels)
{
    BrellinMovieInfo info;
    info.m_bUsable = 1;
    info.m_nKind = MEDIA_INFO_KIND_VIDEO;
    info.m_bHasVideo = 1;
    info.m_strVideoCodec = "h264";
    info.m_nWidth = 1280;
    info.m_nHeight = 720;
    info.m_dVideoDuration = videoMs;
    // Chosen to tell truncation from rounding: 2345678 / 1000 is shown as 2345, where rounding
    // would give 2346.
    info.m_nVideoBitrate = 2345678;
    // One decimal is shown and it is rounded, so 29.97 becomes "30.0 fps".
    info.m_dFrameRate = 29.97;
    info.m_bHasAudio = channels > 0;
    info.m_strAudioCodec = "aac";
    info.m_nChannels = channels;
    info.m_dAudioDuration = audioMs;
    // Again just below the next thousand: the dialog has to show 128, not 129.
    info.m_nAudioBitrate = 128999;
    return info;
}

const std::vector<int> kMovieControls = {
    CMovieInfoDlg::IDC_MOVIE_PATH,     CMovieInfoDlg::IDC_VIDEO_CODEC,     CMovieInfoDlg::IDC_VIDEO_SIZE,
    CMovieInfoDlg::IDC_VIDEO_DURATION, CMovieInfoDlg::IDC_VIDEO_BITRATE,   CMovieInfoDlg::IDC_VIDEO_FRAMERATE,
    CMovieInfoDlg::IDC_AUDIO_CODEC,    CMovieInfoDlg::IDC_AUDIO_BITRATE,   CMovieInfoDlg::IDC_AUDIO_DURATION,
    CMovieInfoDlg::IDC_AUDIO_CHANNELS,
};

} // namespace

TEST_F(MediaInfoDlgTest, MovieDialogFormatsTheProbeRecord)
{
    struct Row {
        double videoMs, audioMs;
        int channels;
        const char* videoDuration;
        const char* audioDuration;
        const char* channelText;  // "-": the template's text, no audio part
    };
    // Row 1: 3723 s is 1 h, 2 min and 3 s, while 3599 s stays under an hour and has no hour part.
    // Row 2: 90120 s loses its whole day (90120 - 86400 = 3720 s, thus 01:02:00), and exactly one
    // day leaves 00:00. Row 3: 59.999 s is cut to 59 s, and with 0 channels the audio controls
    // keep their "-".
    const Row rows[] = {
        {3723000.0, 3599000.0, 2, "01:02:03", "59:59", "Stereo"},
        {(25 * 3600 + 120) * 1000.0, 86400000.0, 1, "01:02:00", "00:00", "mono"},
        {59999.0, 0.0, 0, "00:59", "-", "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.videoDuration);
        const BrellinMovieInfo info = MovieRecord(row.videoMs, row.audioMs, row.channels);
        std::map<int, QString> texts;
        // Queued before DoModal, which blocks until the script has pressed the button.
        Expect(kMovieControls, &texts);
        CMovieInfoDlg dlg;
        dlg.m_strPath = "/home/u/Podcast/Show/clip.mp4";
        // The dialog gets a pointer to the record; the record lives until the end of this pass and
        // so outlasts the modal run.
        dlg.m_pInfo = &info;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_MOVIE_PATH], "/home/u/Podcast/Show/clip.mp4");
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_CODEC], "h264");
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_SIZE], "1280 x 720");
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_DURATION], row.videoDuration);
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_BITRATE], "2345 KBps");
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_FRAMERATE], "30.0 fps");
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_AUDIO_DURATION], row.audioDuration);
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_AUDIO_CHANNELS], row.channelText);
        // The record holds a bitrate and a codec in every row. That "-" still shows for 0 channels
        // proves that the whole audio part is skipped.
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_AUDIO_BITRATE], row.channels ? "128 KBps" : "-");
        EXPECT_EQ(texts[CMovieInfoDlg::IDC_AUDIO_CODEC], row.channels ? "aac" : "-");
    }
    // Without a record only the path shows.
    std::map<int, QString> texts;
    Expect(kMovieControls, &texts);
    // m_pInfo is left as the constructor set it, so the template's "-" must remain in the fields
    // that a record would fill.
    CMovieInfoDlg dlg;
    dlg.m_strPath = "/x/y.mp4";
    dlg.DoModal();
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_MOVIE_PATH], "/x/y.mp4");
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_SIZE], "-");
}

TEST_F(MediaInfoDlgTest, VideoEpisodesAreProbedOrRefusedWithAStopMessage)
{
    // 2.5 seconds, so that the truncated duration is 2 whatever the last frame's length.
    const QString video = m_dir.filePath("clip.mp4");
    // ASSERT, because every later check depends on this clip: 160 x 120 pixels, with sound.
    ASSERT_TRUE(WriteVideoFixture(video, 2.5, 160, 120, true));
    std::map<int, QString> texts;
    Expect(kMovieControls, &texts);
    ShowMediaInfo(video, MEDIA_VIDEO);
    // Exactly one dialog, and the movie one. Had none been shown, the map would be empty and the
    // text checks below would only report follow-up errors.
    ASSERT_EQ(m_seam.m_dialogsShown, std::vector<UINT>{CMovieInfoDlg::IDD});
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_MOVIE_PATH], video);
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_CODEC], "mpeg4");
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_SIZE], "160 x 120");
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_DURATION], "00:02");
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_VIDEO_FRAMERATE], "25.0 fps");
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_AUDIO_CODEC], "aac");
    EXPECT_EQ(texts[CMovieInfoDlg::IDC_AUDIO_CHANNELS], "Stereo");
    // The exact audio bitrate is up to the encoder, so only the unit is checked.
    EXPECT_TRUE(texts[CMovieInfoDlg::IDC_AUDIO_BITRATE].endsWith(" KBps"));
    EXPECT_TRUE(m_seam.m_prompts.empty());

    // Two ways to fail: bytes that are no media at all, and a well-formed subtitle text, which has
    // neither picture nor sound.
    for (const QString& bad : {Bytes("noise.mp4", QByteArray(4096, '\x33')), Bytes("t.srt", "1\n00:00:01,000 --> "
                                                                                            "00:00:02,000\nHi\n\n")}) {
        // Emptied for each file, so that the count of one below belongs to this file alone.
        m_seam.m_prompts.clear();
        ShowMediaInfo(bad, MEDIA_VIDEO);
        ASSERT_EQ(m_seam.m_prompts.size(), 1u);
        EXPECT_EQ(m_seam.m_prompts[0].strText, LoadResourceString(IDS_MEDIA_INFO_FAILED));
        // The mask 0xF0 cuts the icon out of the message box flags; the buttons are not compared.
        EXPECT_EQ(m_seam.m_prompts[0].nType & 0xF0, MB_ICONSTOP);
    }
    // Still the one dialog of the good clip: the refused files brought up a message and no dialog.
    EXPECT_EQ(m_seam.m_dialogsShown.size(), 1u);
}

TEST_F(MediaInfoDlgTest, MusicDialogShowsTheRecordWithItsUnitRules)
{
    struct Row {
        const char* bitrate;
        const char* bitrateShown;
        const char* samplerate;
        const char* samplerateShown;
    };
    // "Kbps" is appended unless the record already has it in exactly this spelling: "128" and "128
    // Kbps" both show "128 Kbps", but "128 kbps" is not recognised and shows "128 kbps Kbps". The
    // sample rate is treated differently: "44 Khz" and "48 khz" have their unit replaced, and
    // "44.1" gets one.
    const Row rows[] = {
        // The sample rate's unit is shown as "kHz", however the record spells it.
        {"128", "128 Kbps", "44.1", "44.1 kHz"},
        {"128 Kbps", "128 Kbps", "44 Khz", "44 kHz"},
        {"128 kbps", "128 kbps Kbps", "48 khz", "48 kHz"},
        {"64", "64 Kbps", "22 kHz", "22 kHz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bitrate);
        CMusicInfoDlg dlg;
        // A reference into the dialog, so that the checks after DoModal see what the dialog did to
        // its own record.
        MUSIC_TAG_INFO& r = dlg.m_info;
        r[Pos::TAG_PATH] = "/p/Talk.wma";
        r[Pos::TAG_FORMAT] = "wma";
        r[Pos::TAG_FILESIZE] = "1.5 MB";
        r[Pos::TAG_BITRATE] = row.bitrate;
        r[Pos::TAG_SAMPLERATE] = row.samplerate;
        r[Pos::TAG_CHANNELS] = "Mono";
        r[Pos::TAG_SOURCE] = "Meta tag";
        r[Pos::TAG_EXTRA13] = "WMA v2";
        r[Pos::TAG_EXTRA14] = "ASF";
        r[Pos::TAG_TITLE] = "Talk";
        r[Pos::TAG_ARTIST] = "Artist";
        r[Pos::TAG_ALBUM] = "Album";
        r[Pos::TAG_COMMENT] = "Two\nlines";
        r[Pos::TAG_YEAR] = "2023";
        r[Pos::TAG_TRACK] = "7";
        r[Pos::TAG_GENRE] = "Jazz";
        std::map<int, QString> texts;
        std::vector<int> ids;
        // Relies on the control ids running without a gap from the path to the genre. The whole
        // map is compared below, so an id added within this range makes the test fail until it
        // gets an expected text.
        for (int id = CMusicInfoDlg::IDC_MUSIC_PATH; id <= CMusicInfoDlg::IDC_MUSIC_GENRE; ++id)
            ids.push_back(id);
        // Closed with Cancel, which does not affect the texts, as they are read before the click.
        Expect(ids, &texts, IDCANCEL);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // The source "Meta tag" appears twice, in the source field and in the tag field; both are
        // filled from the same position of the record.
        const std::map<int, QString> expected = {
            {CMusicInfoDlg::IDC_MUSIC_PATH, "/p/Talk.wma"},   {CMusicInfoDlg::IDC_MUSIC_FORMAT, "WMA"},
            {CMusicInfoDlg::IDC_MUSIC_SIZE, "1.5 MB"},        {CMusicInfoDlg::IDC_MUSIC_BITRATE, row.bitrateShown},
            {CMusicInfoDlg::IDC_MUSIC_SAMPLERATE, row.samplerateShown},
            {CMusicInfoDlg::IDC_MUSIC_CHANNELS, "Mono"},      {CMusicInfoDlg::IDC_MUSIC_SOURCE, "Meta tag"},
            {CMusicInfoDlg::IDC_MUSIC_EXTRA13, "WMA v2"},     {CMusicInfoDlg::IDC_MUSIC_EXTRA14, "ASF"},
            {CMusicInfoDlg::IDC_MUSIC_TAG, "Meta tag"},       {CMusicInfoDlg::IDC_MUSIC_TITLE, "Talk"},
            {CMusicInfoDlg::IDC_MUSIC_ARTIST, "Artist"},      {CMusicInfoDlg::IDC_MUSIC_ALBUM, "Album"},
            {CMusicInfoDlg::IDC_MUSIC_COMMENT, "Two\nlines"}, {CMusicInfoDlg::IDC_MUSIC_YEAR, "2023"},
            {CMusicInfoDlg::IDC_MUSIC_TRACK, "7"},            {CMusicInfoDlg::IDC_MUSIC_GENRE, "Jazz"},
        };
        EXPECT_EQ(texts, expected);
        // The format is upper-cased in the record itself; nothing else changes.
        EXPECT_EQ(r[Pos::TAG_FORMAT], "WMA");
        // The added or replaced units exist only in the controls: a record with "128" still holds
        // "128" although "128 Kbps" was shown.
        EXPECT_EQ(r[Pos::TAG_BITRATE], row.bitrate);
    }
}

// The dialogs only show values: the tag fields take no typing and look so (the dialog's
// background, not a field's white), and a long path is shortened in its middle, whole in
// its tooltip and its window text.
TEST_F(MediaInfoDlgTest, FieldsShowValuesReadOnlyAndALongPathKeepsItsEnds)
{
    // The runs of x and y make the path far too wide for the dialog, while its start and its file
    // name stay easy to recognise in the shortened text.
    const QString longPath = QStringLiteral("/home/somebody/Podcast/") + QString(30, u'x') +
                             QStringLiteral("/a very long folder name of a podcast/") + QString(40, u'y') +
                             QStringLiteral("/Talk of the week.mp3");
    CMusicInfoDlg dlg;
    dlg.m_info[Pos::TAG_PATH] = longPath;
    dlg.m_info[Pos::TAG_TITLE] = QStringLiteral("Talk");
    // Collected while the controls exist and checked after the dialog has closed.
    struct Seen {
        QString pathShown;
        QString pathTip;
        QString pathWindowText;
        QString titleAfterTyping;
        std::vector<int> editable;  // fields that take typing
        std::vector<int> whiteBase; // fields drawn like ones that do
    } seen;
    m_seam.m_dialogScripts.push_back([&](CDialog& d) {
        // A fixed, narrow width, so that the path cannot fit and has to be shortened.
        d.GetWidget()->resize(420, d.GetWidget()->height());
        // Lets pending layout and resize events reach the label before its text is read; otherwise
        // it could still show the text for the former width.
        QApplication::processEvents();
        // The label's own text is the shortened one, whereas GetWindowText of the same control
        // gives the whole path.
        auto* path = qobject_cast<QLabel*>(d.GetDlgItem(CMusicInfoDlg::IDC_MUSIC_PATH)->GetWidget());
        seen.pathShown = path->text();
        seen.pathTip = path->toolTip();
        seen.pathWindowText = d.GetDlgItem(CMusicInfoDlg::IDC_MUSIC_PATH)->GetWindowText();
        for (int id : {CMusicInfoDlg::IDC_MUSIC_TITLE, CMusicInfoDlg::IDC_MUSIC_ARTIST, CMusicInfoDlg::IDC_MUSIC_ALBUM,
                       CMusicInfoDlg::IDC_MUSIC_COMMENT, CMusicInfoDlg::IDC_MUSIC_YEAR, CMusicInfoDlg::IDC_MUSIC_TRACK}) {
            QWidget* w = d.GetDlgItem(id)->GetWidget();
            auto* line = qobject_cast<QLineEdit*>(w);
            auto* plain = qobject_cast<QPlainTextEdit*>(w);
            // A control that is neither a line edit nor a plain text edit counts as editable too,
            // so exchanging the kind of a field cannot slip through.
            if ((line && !line->isReadOnly()) || (plain && !plain->isReadOnly()) || (!line && !plain))
                seen.editable.push_back(id);
            // Qt fills text fields with the Base colour and the dialog's surface with Window; a
            // field that looks read-only has both the same.
            if (w->palette().color(QPalette::Base) != w->palette().color(QPalette::Window))
                seen.whiteBase.push_back(id);
        }
        QWidget* title = d.GetDlgItem(CMusicInfoDlg::IDC_MUSIC_TITLE)->GetWidget();
        // Sent straight to the widget, so the outcome depends neither on the focus nor on the
        // window being active. A field that took typing would now hold more or other text than
        // "Talk".
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(title, &press);
        seen.titleAfterTyping = qobject_cast<QLineEdit*>(title)->text();
        ClickDlgButton(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(seen.editable.empty());
    EXPECT_TRUE(seen.whiteBase.empty());
    EXPECT_EQ(seen.titleAfterTyping, QStringLiteral("Talk"));
    EXPECT_EQ(seen.pathWindowText, longPath);
    EXPECT_EQ(seen.pathTip, longPath);
    // ASSERT, since the checks of the two ends below would also pass for a path that was never
    // shortened.
    ASSERT_NE(seen.pathShown, longPath);
    EXPECT_TRUE(seen.pathShown.startsWith(QStringLiteral("/home/"))) << seen.pathShown.toStdString();
    EXPECT_TRUE(seen.pathShown.endsWith(QStringLiteral("week.mp3"))) << seen.pathShown.toStdString();
    // U+2026 is the single ellipsis character that stands for the part left out.
    EXPECT_TRUE(seen.pathShown.contains(QChar(0x2026))) << seen.pathShown.toStdString();
}

TEST_F(MediaInfoDlgTest, GenreListHasTheHostSpellingsAndAppendsAnyOtherGenre)
{
    // The spellings that differ from the usual list, and a few plain ones.
    const std::pair<int, const char*> spellings[] = {
        {0, "Blues"},          {5, "funk"},          {7, "Hip - Hop"},          {25, "Euro - Techno"},
        {27, "Trip - Hop"},    {29, "Jazz + Funk"},  {40, "Alt Rock"},          {51, "Techno - Industrial"},
        {53, "Pop - Folk"},    {59, "Gangsta Rap"},  {61, "Christan Rap"},      {62, "Pop / Funk"},
        {67, "Psychedelic"},   {71, "Lo - Fi"},      {81, "Folk / Rock"},       {84, "Fast - Fusion"},
        {115, "Folkore"},      {123, "A Cappella"},  {124, "Euro - House"},     {128, "Club - House"},
        {79, "Hard Rock"},     {133, "Negerpunk"},   {140, "Contemporary Christian"}, {147, "Synthpop"},
    };
    struct Row {
        QString genre;
        int count;     // entries of the combo
        int selected;
    };
    // The fixed list has 148 entries, numbered 0 to 147. A genre found there is selected in place:
    // "Hip - Hop" is number 7. Any other is appended as entry 148 and selected, which makes 149
    // entries. That holds for the empty genre too, so a record without one shows an empty field
    // and not "Blues", the first entry.
    const Row rows[] = {
        {"Hip - Hop", 148, 7},
        {"Hip-Hop", 149, 148},   // read from a tag: not the list's spelling
        {"hip - hop", 149, 148}, // letter case counts
        {"", 149, 148},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.genre.toStdString());
        QStringList entries;
        // The combo reports -1 when nothing is selected, so -2 can only mean that the script did
        // not run. The flag below starts as true for the same reason.
        int selected = -2;
        bool enabled = true;
        QString shown;
        m_seam.m_dialogScripts.push_back([&](CDialog& d) {
            auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(CMusicInfoDlg::IDC_MUSIC_GENRE)->GetWidget());
            ASSERT_NE(combo, nullptr);
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
            selected = combo->currentIndex();
            shown = combo->currentText();
            enabled = combo->isEnabled();
            ClickDlgButton(d, IDOK);
        });
        CMusicInfoDlg dlg;
        dlg.m_info[Pos::TAG_GENRE] = row.genre;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // ASSERT, because the loops below index up to entry 147.
        ASSERT_EQ(entries.size(), row.count);
        EXPECT_EQ(selected, row.selected);
        EXPECT_EQ(shown, row.genre);
        // The combo is disabled, the counterpart of the read-only text fields.
        EXPECT_FALSE(enabled);
        for (const auto& [number, name] : spellings)
            EXPECT_EQ(entries[number], QString::fromLatin1(name)) << number;
        for (int i = 0; i < CMusicInfoDlg::GENRE_COUNT; ++i)
            EXPECT_EQ(entries[i], CMusicInfoDlg::GetGenreName(i));
        // removeDuplicates returns how many entries it dropped, and mid works on a copy, so 0
        // means that the 148 names are distinct and a genre can match only one of them.
        EXPECT_EQ(entries.mid(0, 148).removeDuplicates(), 0);
    }
}

TEST_F(MediaInfoDlgTest, OpeningAndConfirmingChangesNoTag)
{
    struct Row {
        const char* what;
        // Creates the file when its row is reached, so that a failure is reported under that row's
        // trace.
        std::function<QString()> make;
        const char* format;
        const char* title;   // the title the dialog shows
        const char* source;  // position 12
    };
    // The plain WMA and M4A rows show the file name without its ending in place of the title tag,
    // "Talk.WMA" giving "Talk". The Ogg and MP3 rows and the M4A with a cover show the tag itself.
    const Row rows[] = {
        {"metadata file", [&] { return Audio(FixtureFormat::Wma, "Talk.WMA"); }, "WMA", "Talk", "Meta tag"},
        {"m4a", [&] { return Audio(FixtureFormat::M4a, "Folge 7.m4a"); }, "M4A", "Folge 7", "Meta tag"},
        {"ogg", [&] { return Audio(FixtureFormat::Ogg, "show.ogg"); }, "OGG", "Echter Titel", "Meta tag"},
        {"mp3", [&] { return Audio(FixtureFormat::Mp3, "show.mp3"); }, "MP3", "Echter Titel", "ID3 V1"},
        {"m4a with cover (music-tag library)", [&] { return WithCover(Audio(FixtureFormat::M4a, "cover.m4a")); }, "M4A",
         "Echter Titel", "ID3 V1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = row.make();
        // The title differs from every file name, which tells the two sources apart. Tags are
        // written before the digest is taken, as writing them changes the file.
        ASSERT_TRUE(WriteTestTags(path, "Echter Titel", "Hip-Hop"));
        const QByteArray before = Hash(path);
        m_seam.m_dialogsShown.clear();
        std::map<int, QString> texts;
        Expect({CMusicInfoDlg::IDC_MUSIC_FORMAT, CMusicInfoDlg::IDC_MUSIC_TITLE, CMusicInfoDlg::IDC_MUSIC_SOURCE,
                CMusicInfoDlg::IDC_MUSIC_GENRE, CMusicInfoDlg::IDC_MUSIC_ARTIST, CMusicInfoDlg::IDC_MUSIC_PATH},
               &texts, IDOK);
        ShowMediaInfo(path, MEDIA_AUDIO);
        ASSERT_EQ(m_seam.m_dialogsShown, std::vector<UINT>{CMusicInfoDlg::IDD});
        EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_FORMAT], row.format);
        EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_TITLE], row.title);
        EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_SOURCE], row.source);
        // This spelling is not in the fixed list, so it is shown as an appended entry and not
        // turned into "Hip - Hop".
        EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_GENRE], "Hip-Hop");
        EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_ARTIST], kTestArtist);
        EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_PATH], path);
        // OK wrote nothing: the file is byte for byte what it was.
        EXPECT_EQ(Hash(path), before);
        // Matters most where the file name was shown as the title: confirming must not write that
        // name into the tag.
        EXPECT_EQ(ReadTags(path).m_strTitle, "Echter Titel");
    }
}

TEST_F(MediaInfoDlgTest, WhatTheRecordChangesIsWrittenAndNothingElse)
{
    const QString path = Audio(FixtureFormat::Wma, "Talk.wma");
    ASSERT_TRUE(WriteTestTags(path, "Echter Titel", "Podcast"));
    std::map<int, QString> texts;
    // A changed record (as an editing dialog would return it): only the artist differs.
    Expect({}, &texts, IDOK, [](CDialog& d) {
        // Changes the record and not the control, as the fields take no typing. The cast to a
        // reference throws if another kind of dialog was opened.
        dynamic_cast<CMusicInfoDlg&>(d).m_info[Pos::TAG_ARTIST] = QStringLiteral("Neue Redaktion");
    });
    ShowMusicInfo(path);
    const BrellinMetaInfo meta = ReadTags(path);
    EXPECT_EQ(meta.m_strArtist, "Neue Redaktion");
    EXPECT_EQ(meta.m_strTitle, "Echter Titel");  // not the file name shown in its place
    EXPECT_EQ(meta.m_strAlbum, kTestAlbum);
    EXPECT_EQ(meta.m_strGenre, "Podcast");
    EXPECT_EQ(meta.m_strComment, kTestComment);
    EXPECT_EQ(meta.m_nTrack, kTestTrack);

    // Cancel writes nothing even for a changed record.
    const QByteArray before = Hash(path);
    // The digest was taken after the first write, so it covers the file with the new artist in it.
    Expect({}, &texts, IDCANCEL, [](CDialog& d) {
        dynamic_cast<CMusicInfoDlg&>(d).m_info[Pos::TAG_ARTIST] = QStringLiteral("Verworfen");
    });
    ShowMusicInfo(path);
    EXPECT_EQ(Hash(path), before);
}

TEST_F(MediaInfoDlgTest, FilesThatCannotBeReadShowNothing)
{
    // An empty path, noise under two endings, a video without sound and a file that does not
    // exist.
    const QString rows[] = {
        QString(),
        Bytes("noise.wma", QByteArray(4096, '\x33')),
        Bytes("noise.mp3", QByteArray(4096, '\x33')),
        Video("silent.mp4", false),  // no audio to describe
        m_dir.filePath("missing.m4a"),
    };
    for (const QString& path : rows) {
        SCOPED_TRACE(path.toStdString());
        ShowMediaInfo(path, MEDIA_AUDIO);
    }
    // Audio fails silently: no dialog and no message, unlike a video that cannot be read, which
    // brings up the stop message.
    EXPECT_TRUE(m_seam.m_dialogsShown.empty());
    EXPECT_TRUE(m_seam.m_prompts.empty());

    // An Ogg file the music-tag library cannot read still shows, with empty fields.
    const QString broken = Bytes("broken.ogg", QByteArray(4096, '\x33'));
    std::map<int, QString> texts;
    Expect({CMusicInfoDlg::IDC_MUSIC_TITLE, CMusicInfoDlg::IDC_MUSIC_FORMAT, CMusicInfoDlg::IDC_MUSIC_PATH}, &texts);
    const QByteArray before = Hash(broken);
    ShowMusicInfo(broken);
    // The loop above showed no dialog, so the one counted here is that of the Ogg file.
    EXPECT_EQ(m_seam.m_dialogsShown.size(), 1u);
    EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_TITLE], QString());
    // The content is the same noise as in the refused files, so the format cannot have come from
    // it.
    EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_FORMAT], "OGG");
    EXPECT_EQ(texts[CMusicInfoDlg::IDC_MUSIC_PATH], broken);
    EXPECT_EQ(Hash(broken), before);  // and OK clears nothing
}
