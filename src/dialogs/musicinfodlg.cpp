/*
 * Shows one tag record, m_info, which the caller fills before DoModal and may read back
 * afterwards. OnInitDialog copies its positions into the controls, adding units where they are
 * missing, then locks the tag fields and lets FillGenres select the genre. The fixed genre table
 * serves both that list and the lookup by number in GetGenreName. Closing with OK hands back the
 * record held in memory, not the contents of the controls.
 */
#include "dialogs/musicinfodlg.h"

#include "dialogs/dialogutil.h"

namespace {

using Pos = MUSIC_TAG_INFO::Position;

// Spelled as this list has always been shown (blanks around hyphens and slashes, "funk",
// "Christan Rap", "Folkore"); a genre read from a tag is compared with them exactly.
const char* const kGenres[CMusicInfoDlg::GENRE_COUNT] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "funk", "Grunge", "Hip - Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    "Euro - Techno", "Ambient", "Trip - Hop", "Vocal", "Jazz + Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "Alt Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno - Industrial", "Electronic",
    "Pop - Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta Rap",
    "Top 40", "Christan Rap", "Pop / Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo - Fi", "Tribal", "Acid Punk",
    "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk / Rock", "National Folk", "Swing", "Fast - Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folkore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A Cappella", "Euro - House", "Dance Hall", "Goa", "Drum & Bass",
    "Club - House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk",
    "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime",
    "JPop", "Synthpop",
};

// The text followed by the unit unless the text names it already (letter case counts).
QString WithUnit(const QString& strText, const QString& strUnit)
{
    // "128 Kbps", as ReadMediaMetaInfo writes it, stays unchanged, while a bare "128" gains a
    // blank and the unit. An empty text becomes the blank and the unit alone.
    return strText.contains(strUnit, Qt::CaseSensitive) ? strText : strText + u' ' + strUnit;
}

// A sample rate in kilohertz, with the unit spelled "kHz" whatever spelling it came with.
QString SampleRateText(QString strText)
{
    static const QString strUnit = QStringLiteral("kHz");
    // The search ignores case so that "44 Khz" from ReadMediaMetaInfo is found, here at position
    // 3.
    const qsizetype at = strText.indexOf(strUnit, 0, Qt::CaseInsensitive);
    // The match has the same length as the unit, so replacing it changes only the letter case: "44
    // Khz" becomes "44 kHz". The parameter is a copy because replace works in place.
    return at < 0 ? strText + u' ' + strUnit : strText.replace(at, strUnit.size(), strUnit);
}

// The tag fields show values and take no typing.
constexpr int kTagFields[] = {CMusicInfoDlg::IDC_MUSIC_TITLE, CMusicInfoDlg::IDC_MUSIC_ARTIST,
                              CMusicInfoDlg::IDC_MUSIC_ALBUM, CMusicInfoDlg::IDC_MUSIC_COMMENT,
                              CMusicInfoDlg::IDC_MUSIC_YEAR,  CMusicInfoDlg::IDC_MUSIC_TRACK};

} // namespace

QString CMusicInfoDlg::GetGenreName(int nGenre)
{
    // The range test guards the array access: 0 gives "Blues", 7 gives "Hip - Hop", and -1 or
    // GENRE_COUNT gives a null string.
    return nGenre >= 0 && nGenre < GENRE_COUNT ? QString::fromLatin1(kGenres[nGenre]) : QString();
}

CMusicInfoDlg::CMusicInfoDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CMusicInfoDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

BOOL CMusicInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The upper-case form is stored in the record itself, so a caller gets "WMA" back for "wma".
    // MakeMetaWriteBack does not compare this position, so the change never counts as an edited
    // tag.
    m_info[Pos::TAG_FORMAT] = m_info[Pos::TAG_FORMAT].toUpper();
    SetControlText(*this, IDC_MUSIC_PATH, m_info[Pos::TAG_PATH]);
    SetControlText(*this, IDC_MUSIC_FORMAT, m_info[Pos::TAG_FORMAT]);
    SetControlText(*this, IDC_MUSIC_SIZE, m_info[Pos::TAG_FILESIZE]);
    SetControlText(*this, IDC_MUSIC_BITRATE, WithUnit(m_info[Pos::TAG_BITRATE], QStringLiteral("Kbps")));
    SetControlText(*this, IDC_MUSIC_SAMPLERATE, SampleRateText(m_info[Pos::TAG_SAMPLERATE]));
    SetControlText(*this, IDC_MUSIC_CHANNELS, m_info[Pos::TAG_CHANNELS]);
    SetControlText(*this, IDC_MUSIC_SOURCE, m_info[Pos::TAG_SOURCE]);
    SetControlText(*this, IDC_MUSIC_EXTRA13, m_info[Pos::TAG_EXTRA13]);
    SetControlText(*this, IDC_MUSIC_EXTRA14, m_info[Pos::TAG_EXTRA14]);
    // The tag source appears in two controls, so both must be set from the same position.
    SetControlText(*this, IDC_MUSIC_TAG, m_info[Pos::TAG_SOURCE]);
    SetControlText(*this, IDC_MUSIC_TITLE, m_info[Pos::TAG_TITLE]);
    SetControlText(*this, IDC_MUSIC_ARTIST, m_info[Pos::TAG_ARTIST]);
    SetControlText(*this, IDC_MUSIC_ALBUM, m_info[Pos::TAG_ALBUM]);
    SetControlText(*this, IDC_MUSIC_COMMENT, m_info[Pos::TAG_COMMENT]);
    SetControlText(*this, IDC_MUSIC_YEAR, m_info[Pos::TAG_YEAR]);
    SetControlText(*this, IDC_MUSIC_TRACK, m_info[Pos::TAG_TRACK]);
    // Read-only stops typing but not setting text from code, and the values set above stay
    // visible.
    for (int nID : kTagFields)
        ShowAsReadOnly(*this, nID);
    FillGenres();
    return TRUE;
}

void CMusicInfoDlg::FillGenres()
{
    // The combo is attached to its template control on first use; once it has a window, it is not
    // attached again. If attaching fails, the genre is left out and the rest of the dialog still
    // works.
    if (!m_comboGenre.GetSafeHwnd() && !m_comboGenre.SubclassDlgItem(IDC_MUSIC_GENRE, this))
        return;
    // Disabled, the list displays the genre but offers no choice, so the genre in m_info stays as
    // it was read.
    m_comboGenre.EnableWindow(FALSE);
    // Emptying the list first keeps a repeated call from adding every genre twice.
    m_comboGenre.ResetContent();
    for (const char* pszGenre : kGenres)
        m_comboGenre.AddString(QString::fromLatin1(pszGenre));
    const QString& strGenre = m_info[Pos::TAG_GENRE];
    for (int i = 0; i < m_comboGenre.GetCount(); ++i) {
        // The search reads the combo's own entries instead of kGenres, so i is a position
        // SetCurSel can use even if the control orders its entries differently.
        if (m_comboGenre.GetLBText(i) == strGenre) {
            m_comboGenre.SetCurSel(i);
            return;
        }
    }
    // Not one of the list ("Hip-Hop" is not "Hip - Hop"; an empty genre too): shown as a
    // further entry.
    const int nAdded = m_comboGenre.AddString(strGenre);
    m_comboGenre.SetWindowText(strGenre);
    // The index comes from AddString, which reports where the new entry landed, so it need not be
    // the last position.
    m_comboGenre.SetCurSel(nAdded);
}

void CMusicInfoDlg::OnOK()
{
    // IDOK makes RunMusicInfoDlg copy m_info back to its caller. No control is read first, so the
    // texts and the track return exactly as they were passed in.
    EndDialog(IDOK);
}
