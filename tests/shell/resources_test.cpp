// The committed resource modules: the system's own bitmaps and cursor (":/podcast") and the
// host's strings, menus, dialog templates and copy cursor (":/host"), read through the
// resource chain as the views and dialogs read them.
#include "framework/core/resources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <vector>

namespace {

// The module paths are also Qt resource directories: joined with "/" and a file name they open a
// file directly, and as a prefix they tell which module a found file came from.
const QString kHostModule = QStringLiteral(":/host");
const QString kSystemModule = QStringLiteral(":/podcast");

// Both modules are registered once for the whole suite, not per test, and the two flags carry what
// was found at the start over to the end. The tests read the modules and change nothing in them,
// so they can share the set-up and run in any order.
class ResourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The list is taken before the first add. Read later, it would hold the suite's own
        // modules, both flags would stay false, and nothing would be removed at the end.
        const QStringList present = AfxGetResourceModules();
        s_bAddedHost = !present.contains(kHostModule);
        s_bAddedSystem = !present.contains(kSystemModule);
        AfxAddResourceModule(kHostModule);
        AfxAddResourceModule(kSystemModule);
    }
    static void TearDownTestSuite()
    {
        // A module that was registered before this suite stays registered, because other tests in
        // the same process may count on it. The flag is true just where the suite itself added the
        // module.
        if (s_bAddedHost)
            AfxRemoveResourceModule(kHostModule);
        if (s_bAddedSystem)
            AfxRemoveResourceModule(kSystemModule);
    }
    // Static, because the suite functions run without a fixture object; inline, so no definition
    // outside the class is needed.
    static inline bool s_bAddedHost = false;
    static inline bool s_bAddedSystem = false;
};

// A wrong module is reported but does not stop the test, since gtest's ASSERT macros cannot be
// used in a function that returns a value. A file that cannot be read comes back as a null image,
// so the callers check for null or for the exact size before they touch pixels.
QImage LoadSystemBitmap(UINT id)
{
    const QString path = FindResourceFile("bitmaps", id, ".png");
    // The "/" belongs to the prefix: without it, a module whose path merely begins with
    // ":/podcast" would pass as the system's.
    EXPECT_TRUE(path.startsWith(kSystemModule + '/')) << id << " found at " << path.toStdString();
    return QImage(path);
}

// Colours are compared as text so that a failure prints the three channels instead of one large
// number. Alpha is left out of the text.
std::string Rgb(QRgb c)
{
    return QString("RGB(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toStdString();
}

// ---------------------------------------------------------------------------------------
// Bitmaps

const QRgb kPanel = qRgb(244, 244, 244);
// One background per frame, in frame order; four entries for the strips that are cut into four
// frames.
const std::vector<QRgb> kRowFrames = {qRgb(246, 247, 251), qRgb(255, 255, 255),
                                      qRgb(126, 69, 166), qRgb(192, 192, 192)};

// A bitmap is a strip of equally wide frames side by side. The width is that of the whole strip
// and must divide by the frame count: 189 pixels in 7 frames gives 27 each. There may be no more
// backgrounds than frames, or the corner checks would read beyond the picture.
struct BitmapCase {
    UINT id;
    int width, height, frames;
    std::vector<QRgb> backgrounds; // per frame; empty: the picture has no background
};

TEST_F(ResourceTest, BitmapsHaveExactSizesAndSolidFrameBackgrounds)
{
    // The two 189 pixel strips have the same panel colour behind all 7 frames.
    const std::vector<QRgb> skin(7, kPanel);
    const BitmapCase cases[] = {
        {11510, 4, 4, 1, {}},
        {11514, 48, 12, 4, kRowFrames},
        {11516, 48, 12, 4, kRowFrames},
        {11518, 48, 12, 4, kRowFrames},
        {11520, 48, 12, 4, kRowFrames},
        {11641, 64, 14, 4, kRowFrames},
        {11642, 20, 5, 2, {}}, // on the header gradient: SortArrowsPointDownThenUp
        {11643, 1, 23, 1, {}},
        {11644, 189, 20, 7, skin},
        {11645, 189, 20, 7, skin},
        {11671, 34, 35, 1, {kPanel}},
        {11672, 1, 12, 1, {}},
        {11673, 1, 21, 1, {}},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage image = LoadSystemBitmap(c.id);
        // This leaves the whole test at the first picture that cannot be read, so the remaining
        // rows are not checked in that run. The pixel reads below need an image that exists.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_FALSE(image.hasAlphaChannel()) << "frames are copied opaque onto the rows";
        const int frameWidth = c.width / c.frames;
        // The loop runs over the backgrounds, not the frames, so a row with an empty list is
        // checked for size and opacity and nothing more.
        for (size_t f = 0; f < c.backgrounds.size(); ++f) {
            // Both edges are inclusive. In a 48 pixel strip of four frames, frame 2 has left = 2 *
            // 12 = 24 and right = 35.
            const int left = int(f) * frameWidth, right = left + frameWidth - 1;
            const QRgb bg = c.backgrounds[f];
            for (QPoint corner : {QPoint(left, 0), QPoint(right, 0), QPoint(left, c.height - 1),
                                  QPoint(right, c.height - 1)}) {
                // The opacity check above does not stop the test, so a picture with transparency
                // can get here. Setting the alpha bits makes its pixels comparable with the qRgb
                // values, which are opaque.
                EXPECT_EQ(Rgb(image.pixel(corner) | 0xff000000u), Rgb(bg))
                    << "frame " << f << " at " << corner.x() << "," << corner.y();
            }
            // Each frame carries the picture, not only its background.
            int drawn = 0;
            // The bool of each comparison adds 0 or 1, so the sum is the number of pixels in this
            // frame that differ from its background.
            for (int y = 0; y < c.height; ++y)
                for (int x = left; x <= right; ++x)
                    drawn += (image.pixel(x, y) | 0xff000000u) != bg;
            // At least a fifth of the frame must differ, rounded down: 12 * 12 / 5 = 28 pixels for
            // a 12 by 12 frame, 27 * 20 / 5 = 108 for a 27 by 20 one.
            EXPECT_GE(drawn, frameWidth * c.height / 5) << "frame " << f << " is nearly empty";
        }
    }
}

// Rows of a frame that hold ink (pixels other than the background), with their ink width.
std::vector<std::pair<int, int>> InkRows(const QImage& image, int left, int width, QRgb bg)
{
    // Pairs of row number and ink width, from top to bottom. The frame, from left to left + width
    // - 1, must lie inside the image; the caller makes sure of that by asserting the size first.
    std::vector<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        int ink = 0;
        for (int x = left; x < left + width; ++x)
            ink += (image.pixel(x, y) | 0xff000000u) != bg;
        // Blank rows are dropped, so front() and back() are the top and bottom rows of the shape
        // itself and not of the margin around it.
        if (ink)
            rows.emplace_back(y, ink);
    }
    return rows;
}

// The direction is read from the outline: an arrow that points down is wider in its top ink row
// than in its bottom one, and one that points up is the reverse.
TEST_F(ResourceTest, SortArrowsPointDownThenUpOnTheHeaderColour)
{
    const QImage arrows = LoadSystemBitmap(11642);
    const QImage header = LoadSystemBitmap(11673);
    // The corner points and the two 10 pixel frames below are fixed numbers that hold for this
    // size alone. It also catches a bitmap that could not be loaded, because a null image has the
    // size 0 by 0.
    ASSERT_EQ(arrows.size(), QSize(20, 5));
    // With 21 rows the background is taken from row 21 / 2 = 10, the middle one.
    ASSERT_EQ(header.size(), QSize(1, 21));
    // The header draws the arrow in the middle of its height and uses no transparency.
    const QRgb bg = header.pixel(0, header.height() / 2) | 0xff000000u;
    // Two opposite corners of each frame: (0,0) and (9,4) in frame 0, (10,0) and (19,4) in frame
    // 1.
    for (QPoint corner : {QPoint(0, 0), QPoint(9, 4), QPoint(10, 0), QPoint(19, 4)})
        EXPECT_EQ(Rgb(arrows.pixel(corner) | 0xff000000u), Rgb(bg));

    const auto down = InkRows(arrows, 0, 10, bg);
    const auto up = InkRows(arrows, 10, 10, bg);
    // With one ink row, front() and back() would be the same row and there would be no direction
    // to compare; with none, calling them would be undefined.
    ASSERT_GE(down.size(), 2u);
    ASSERT_GE(up.size(), 2u);
    EXPECT_GT(down.front().second, down.back().second) << "frame 0 must point down";
    EXPECT_LT(up.front().second, up.back().second) << "frame 1 must point up";
}

// ---------------------------------------------------------------------------------------
// Cursors

TEST_F(ResourceTest, CopyCursorsShareOnePictureWithTheHotSpotOnTheArrowTip)
{
    // The name is the file's base name in the "cursors" directory, and the module is the one its
    // picture must come from. One cursor is filed under a number and the other under a word, so
    // both are looked up as text.
    struct CursorCase {
        QString module, name;
    };
    const CursorCase cases[] = {{kHostModule, "12365"},
                                {kSystemModule, "IDC_PODCAST_POINTER_COPY"}};
    std::vector<QImage> pictures;
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A cursor is two files of one name: the picture, and a JSON object with the hot spot's
        // "x" and "y".
        const QString png = FindResourceFile("cursors", c.name, ".png");
        const QString json = FindResourceFile("cursors", c.name, ".json");
        EXPECT_TRUE(png.startsWith(c.module + '/')) << png.toStdString();
        const QImage image(png);
        // The ASSERTs in this loop return from the test, so whenever the comparison after the loop
        // is reached, both pictures have been stored.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.hasAlphaChannel());
        QFile file(json);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject spot = QJsonDocument::fromJson(file.readAll()).object();
        // toInt() gives 0 for a missing value, which would pass for a hot spot in the left column
        // or top row. Text that is not JSON ends here too, because it parses to an empty object.
        ASSERT_TRUE(spot.value("x").isDouble() && spot.value("y").isDouble());
        const QPoint hot(spot.value("x").toInt(), spot.value("y").toInt());
        // pixel() needs a point inside the image. A 32 pixel wide picture, for example, allows x
        // from 0 to 31.
        ASSERT_TRUE(image.rect().contains(hot));
        EXPECT_EQ(qAlpha(image.pixel(hot)), 255) << "the hot spot lies on the arrow";
        // It is the tip: nothing opaque above or to the left of it.
        for (int y = 0; y <= hot.y(); ++y) {
            // The rectangle from the top left corner to the hot spot, both included, must be fully
            // transparent except for the hot spot itself, which was just found opaque. For a hot
            // spot at (0,0) there is nothing else to look at.
            for (int x = 0; x <= hot.x(); ++x) {
                if (QPoint(x, y) != hot) {
                    EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
                }
            }
        }
        // QImage's comparison treats pictures of different formats as unequal, so both are brought
        // to the same format first and a difference in how the PNG files are encoded does not
        // count.
        pictures.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// ---------------------------------------------------------------------------------------
// Strings

const QMap<UINT, QString> kStrings = {
    {11502, ",24,C;Title,250,L;Date,90,L;Description,500,L"},
    {11503, ",24,C;Progress,80,C;Title,260,L;Duration,70,R;Date,90,L;Size,70,R;Description,400,L"},
    {11505, "This address cannot be subscribed to. Enter a feed address that starts with http://, "
            "https:// or ftp://, or the path of a feed file on this computer."},
    {11509, "Download selected episodes"},
    {11511, "Cancel selected downloads"},
    {11517, "Selected: %d"},
    {11519, "Send To"},
    {11563, "Delete the files of the selected episodes from the disk too?\n\n"
            "Yes: remove the episodes and delete their files.\n"
            "No: remove the episodes and keep the files.\n"
            "Cancel: remove nothing."},
    {11564, "The media information of this file cannot be read."},
    {11565, "This feed is subscribed already: %1"},
    {11566, "%1 older episodes of this feed are left out: it lists more than %2."},
    {11649, "AAC (.aac);M4A (.m4a)"},
    {11650, "96 kbps;128 kbps;192 kbps"},
    {11657, "Title,260,L;Added,90,L"},
    {11664, "Waiting"},
    {11665, "Downloading"},
    {11666, "Downloaded"},
    {11675, "No episodes"},
    {11676, "... and more"},
    {11677, "Download failed"},
    {11678, "The downloaded file cannot be played"},
    {11679, "Download failed (unknown error)"},
    {11685, "Podcast:"},
    {11686, "Episode:"},
    {11687, "Address:"},
    {11688, "The file of this episode cannot be found.\n\n"
            "Yes: download the episode again.\n"
            "No: choose the file on the disk.\n"
            "Cancel: do nothing."},
    {11689, "The conversion is finished. Transfer the converted files to the phone now?"},
    {11700, "The podcasts could not be saved (%1); podcast.dat is still the previous complete one."},
    {11701, "podcast.dat was changed by another program; that file was kept as %1."},
    {11702, "podcast.dat is damaged; what could be read was loaded, and the file was kept as %1."},
    // The Synchronisation part of Preferences.
    {11800, "Synchronisation"},
    {11801, "&Synchronise subscriptions and listening state with a server"},
    {11802, "Ser&vice:"},
    {11803, "gpodder.net API (gpodder.net, mygpo, oPodSync)"},
    {11804, "Nextcloud GPodder Sync"},
    {11805, "Server &address:"},
    {11806, "User &name:"},
    {11807, "&Device name:"},
    {11808, "Pass&word:"},
    {11809, "kept in the secret service; empty leaves it as it is"},
    {11810, "The device name may hold only letters, digits, \".\", \"_\" and \"-\"."},
    {11811, "The sync server cannot be used: %1."},
    {11812, "The sync password could not be kept in the secret service (%1). Give it to mediahost in MEDIAHOST_SYNC_PASSWORD instead."},
    {11813, "Synchronisation needs the server address and the user name."},
    {11814, "gpodder.net: made as a desktop device when the account has none of this name; Nextcloud: not used"},
    // What the last synchronisation in the window did, in the status bar.
    {11816, "Synchronised at %1"},
    {11817, "Synchronisation failed: %1"},
    {11819, "Synchronisation failed at %1: %2"},
    // Preferences, Synchronisation: the Nextcloud login through the browser.
    {11820, "Log In with the &Browser\u2026"},
    {11821, "&Cancel Login"},
    {11822, "Log in to the Nextcloud in the browser window that opened, and grant access."},
    {11823, "The browser could not be opened. Open this address to log in: %1"},
    {11824, "Logged in as %1; the app password is kept in the secret service."},
    {11825, "Logged in as %1, but the app password could not be kept in the secret service (%2)."},
    {11826, "The login failed: %1"},
    {11827, "The login was cancelled."},
    {11828, "The login needs the Nextcloud's address."},
    {11843, "Searching the podcast directories for \u201c%1\u201d\u2026"},
    {11844, "Podcasts found: %1. Choose one and press OK to subscribe to it."},
    {11845, "No podcast was found for \u201c%1\u201d."},
    {11846, "%1 did not answer: %2"},
    {11847, "No podcast directory could be searched."},
    {11848, "Title;Author;Episodes"},
    {11849, "Podcast Directories"},
    {11850, "i&Tunes Search"},
    {11851, "&gpodder.net"},
    {11852, "Podcast &Index"},
    {11853, "Search in:"},
    {11854, "%1 address:"},
    {11855, "Podcast Index ke&y:"},
    {11856, "Podcast Index s&ecret:"},
    {11857, "type a new one to replace the kept one"},
    {11858, "kept in the secret service, never in the settings file"},
    {11859, "Forget the Sec&ret"},
    {11860, "A secret for this key is kept in the secret service."},
    {11861, "The secret comes from MEDIAHOST_PODCASTINDEX_SECRET."},
    {11862, "No secret is kept for this key."},
    {11863, "The secret will be forgotten when you press OK."},
    {11864, "The %1 address must be an http:// or https:// address with a host, or empty for %2."},
    {11865, "The Podcast Index key cannot hold line breaks or other control characters."},
    {11866, "The Podcast Index secret could not be kept in the secret service (%1). Give it to mediahost in MEDIAHOST_PODCASTINDEX_SECRET instead."},
    {11867, "The Podcast Index secret could not be forgotten (%1)."},
    {11868, "Podcast Index needs its key and its secret."},
    // The episode list's numbering in front of the titles.
    {11870, "S%1 E%2"},
    {11871, "E%1"},
    {11872, "S%1"},
    {11873, "Trailer"},
    {11874, "Bonus"},
    // The description dialog's button that loads the pictures of an episode's notes.
    {11913, "Loading images\u2026"},
    {11914, "Images loaded: %1 of %2"},
    {11710, "Back 10 seconds"},
    {11711, "Forward 30 seconds"},
    {11712, "Playback speed"},
    {11713, "&Faster"},
    {11714, "&Slower"},
    {11715, "Sleep timer"},
    {11716, "No sleep timer"},
    {11717, "Sleep in %1 min"},
    {11718, "Sleep at end of episode"},
    {11719, "Sleep timer: playback pauses at %1"},
    {11720, "10 s"},
    {11721, "30 s"},
    {11722, "%1\u00d7"},
    {11723, "Skip &Back 10 Seconds"},
    {11724, "Skip &Forward 30 Seconds"},
    {11725, "Spee&d"},
    {11726, "&Normal Speed"},
    {11754, "Mark as P&layed"},
    {11755, "Mark as Unpla&yed"},
    {11756, "Mark as Ne&w"},
    {11757, "Mark All Pla&yed"},
    {11758, "No podcasts yet. Choose Podcast > Add Podcast... (Ctrl+N) and enter a feed address."},
    {11780, "Clean-up deleted 1 episode, %1 freed"},
    {11781, "Clean-up deleted %1 episodes, %2 freed"},
    {11782, "%1 in 1 downloaded file"},
    {11783, "%1 in %2 downloaded files"},
    {11784, "No downloaded files"},
    {11785, "Download the newest episode of each imported podcast now?\n\nYes: download the newest episode of each.\nNo: download nothing now; later checks download new episodes by each podcast's rule."},
    {11786, "Downloads on disk: %1"},
    // Loading the older pages of a paged feed.
    {11961, "Load &Older Episodes"},
    {11962, "%1: loading older episodes..."},
    {11963, "%1: 1 older episode loaded."},
    {11964, "%1: %2 older episodes loaded."},
    {11965, "%1: no older episodes found."},
    {11966, "%1: older episodes could not be loaded (%2)."},
    {11967, "%1 The feed has more pages: choose Load Older Episodes again."},
    // The host's own: new-episode notifications, the Preferences switch, the Help menu.
    {11730, "%1 new episodes of %2"},
    {11731, "%1 new episode of %2"},
    {11732, "%1 new episodes in %2 podcasts"},
    {11733, "Show a desktop &notification when a check finds new episodes"},
    {11734, "&Help"},
    {11735, "&Keys..."},
    {11736, "&About mediahost..."},
    {11737, "Keys"},
    {11738, "Menu;Command;Keys"},
    {11739, "About mediahost"},
    {11740, "A podcast manager: subscribe to feeds, check them for new episodes, download, play and "
            "convert the episodes, and send them to a phone."},
    {11741, "Free software under the GNU General Public License, version 3 or later. It comes with no "
            "warranty."},
    {11742, "Library;Version"},
    {11743, "mediahost %1"},
    // The player's chapters and transcript.
    {11930, "Chapters"},
    {11931, "Transcript"},
    {11932, "Show the transcript of this episode beside the player"},
    {11933, "Loading the transcript..."},
    {11934, "The transcript cannot be loaded: %1"},
    {11935, "The transcript holds no text."},
    {11936, "Previous chapter"},
    {11937, "Next chapter"},
};

// Two checks that complete each other. The loop compares the texts as the program gets them,
// through the resource chain, where an id missing from the host could still be answered by another
// module. The second half reads the host's own file and compares the ids, which also shows a
// string that is not in the table. A string added to or removed from the host needs the same
// change in kStrings.
TEST_F(ResourceTest, HostHoldsExactlyTheSystemsStrings)
{
    for (auto it = kStrings.begin(); it != kStrings.end(); ++it)
        EXPECT_EQ(LoadResourceString(it.key()).toStdString(), it.value().toStdString())
            << it.key();

    QFile file(kHostModule + "/strings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    // A text that fails to parse gives an empty object. The error is asserted next, so that the
    // report names the parse error and not a long list of missing ids.
    const QJsonObject all = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    QSet<QString> expected;
    // JSON object keys are text, so the ids are turned into decimal strings to match them.
    for (UINT id : kStrings.keys())
        expected.insert(QString::number(id));
    const QStringList keys = all.keys();
    // Compared as sets: the order of the entries in the file does not matter, but an id on one
    // side alone fails.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), expected);
}

// A column as the parser understands it. The comparison covers name, width and alignment together,
// so the tests can compare whole columns.
struct Column {
    QString name;
    int width;
    char align; // 'L', 'C' or 'R'
    bool operator==(const Column&) const = default;
};

// The column set-up rules of the lists: "name,width,alignment" fields split at ";"; the
// width is the number at the start of the text after the first ","; exactly "R" or "C"
// after the second "," aligns, anything else is left.
std::vector<Column> ParseColumns(const QString& text)
{
    std::vector<Column> columns;
    // split() on an empty text gives one empty field, which would become a column; an empty text
    // means no columns.
    if (text.isEmpty())
        return columns;
    // Empty fields are kept, so a ";" at the end of the text adds one more column.
    for (const QString& field : text.split(';')) {
        // The positions of the first and second comma, -1 where there is none. For "Size,60x,r"
        // they are 4 and 8: the name is the first 4 characters, the width text the 3 from position
        // 5, and the alignment what follows position 8.
        const qsizetype c1 = field.indexOf(',');
        const qsizetype c2 = c1 < 0 ? -1 : field.indexOf(',', c1 + 1);
        const QString name = c1 < 0 ? QString() : field.left(c1);
        // With no second comma the length is -1, which makes mid() take the rest of the field.
        const QString widthText = c1 < 0 ? QString() : field.mid(c1 + 1, c2 < 0 ? -1 : c2 - c1 - 1);
        // A field without a comma is taken as the alignment, not as the name; a field with one
        // comma has no alignment text. Further commas stay in the alignment text, which then is
        // neither "R" nor "C" and means left.
        const QString align = c1 < 0 ? field : c2 < 0 ? QString() : field.mid(c2 + 1);
        // Only digits at the very start count: "60x" gives 60, while "x60" or an empty text gives
        // 0.
        const QRegularExpressionMatch digits = QRegularExpression("^\\d+").match(widthText);
        columns.push_back({name, digits.hasMatch() ? digits.captured().toInt() : 0,
                           align == "R" ? 'R' : align == "C" ? 'C' : 'L'});
    }
    return columns;
}

// Checks the strings by what the parser makes of them, so a misplaced comma shows up as a wrong
// column. The last lines test the parser with fields that are incomplete.
TEST_F(ResourceTest, ColumnStringsGiveTheListsTheirColumns)
{
    const struct {
        UINT id;
        std::vector<Column> columns;
    } cases[] = {
        {11502, {{"", 24, 'C'}, {"Title", 250, 'L'}, {"Date", 90, 'L'}, {"Description", 500, 'L'}}},
        {11503,
         {{"", 24, 'C'},
          {"Progress", 80, 'C'},
          {"Title", 260, 'L'},
          {"Duration", 70, 'R'},
          {"Date", 90, 'L'},
          {"Size", 70, 'R'},
          {"Description", 400, 'L'}}},
        {11657, {{"Title", 260, 'L'}, {"Added", 90, 'L'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString text = LoadResourceString(c.id);
        // The parser trims nothing: a blank after a ";" would become part of the next name, and
        // one in front of a width would make it 0.
        EXPECT_FALSE(text.contains(' ')) << "no blanks in a column string";
        const std::vector<Column> columns = ParseColumns(text);
        // The loop below uses one index for both lists, so their lengths must agree first.
        ASSERT_EQ(columns.size(), c.columns.size());
        for (size_t k = 0; k < columns.size(); ++k) {
            EXPECT_EQ(columns[k], c.columns[k]) << "column " << k << ": "
                                                << columns[k].name.toStdString() << ","
                                                << columns[k].width << "," << columns[k].align;
        }
    }
    // The parser itself, on the cases the lists must survive.
    EXPECT_EQ(ParseColumns("A,50,C;").size(), 2u);
    // The text after the last ";" is empty. It has no comma, so the empty field itself is the
    // alignment, which gives left, no name and width 0.
    EXPECT_EQ(ParseColumns("A,50,C;").back(), (Column{"", 0, 'L'}));
    // A lone "R" has no comma and so is read as the alignment of a nameless column of width 0.
    EXPECT_EQ(ParseColumns("R").front(), (Column{"", 0, 'R'}));
    // The width stops at the "x", and the small "r" is not the exact "R", so the column is aligned
    // left.
    EXPECT_EQ(ParseColumns("Size,60x,r").front(), (Column{"Size", 60, 'L'}));
}

TEST_F(ResourceTest, FormatAndChoiceStringsHaveTheShapeTheCodeUses)
{
    // The status text formats exactly one integer: one %d and no other conversion.
    const QString status = LoadResourceString(11517);
    // A "%" that is not followed by another "%", then optional flags, width, precision and length
    // modifiers, and the conversion letter. It would find "%5.2f" or "%lu" as well as "%d".
    const QRegularExpression conversion("%(?!%)[-+ #0]*\\d*(?:\\.\\d+)?[hlLqjzt]*[a-zA-Z]");
    QStringList found;
    for (const QRegularExpressionMatch& m : conversion.globalMatch(status))
        found << m.captured();
    // Comparing the list of matches checks the number and the kind in one step: a second "%d"
    // fails, and so does a single "%s".
    EXPECT_EQ(found, QStringList{"%d"});

    // Combo entries are split at ";": the index chosen maps to a format or a bit rate, so
    // the count is fixed and no entry may be empty.
    const struct {
        UINT id;
        int entries;
    } choices[] = {{11649, 2}, {11650, 3}};
    for (const auto& c : choices) {
        // Empty parts are kept by split(), so a ";" at the end raises the count and is noticed.
        // "AAC (.aac);M4A (.m4a)" gives 2 entries.
        const QStringList entries = LoadResourceString(c.id).split(';');
        EXPECT_EQ(entries.size(), c.entries) << c.id;
        for (const QString& entry : entries)
            EXPECT_FALSE(entry.trimmed().isEmpty()) << c.id;
    }
}

// ---------------------------------------------------------------------------------------
// Menus

constexpr int SEP = 0;

// Returns the items of the menu's first popup, or an empty array when the file cannot be opened or
// holds no popup. Its checks report and go on, because ASSERT cannot be used where a value is
// returned; the callers then fail on the missing entries.
QJsonArray FirstPopupItems(UINT id)
{
    const QString path = FindResourceFile("menus", id, ".json");
    EXPECT_TRUE(path.startsWith(kHostModule + '/')) << id;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonObject menu = QJsonDocument::fromJson(file.readAll(), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << id << error.errorString().toStdString();
    const QJsonArray popups = menu.value("popups").toArray();
    EXPECT_FALSE(popups.isEmpty()) << id;
    // The check above does not stop the function, so the empty case is tested again before
    // first(), which needs an element.
    return popups.isEmpty() ? QJsonArray() : popups.first().toObject().value("items").toArray();
}

// Separators may stand only between two commands: not first, not last, not next to each other. The
// variant names the form of the menu in the messages. The ASSERT leaves this helper but not the
// test that called it.
void ExpectSeparatorsBetweenGroups(const std::vector<int>& entries, const char* variant)
{
    ASSERT_FALSE(entries.empty()) << variant;
    EXPECT_NE(entries.front(), SEP) << variant << ": leading separator";
    EXPECT_NE(entries.back(), SEP) << variant << ": trailing separator";
    // Starts at 1 so that each entry can be compared with the one before it.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_FALSE(entries[i] == SEP && entries[i - 1] == SEP)
            << variant << ": two separators at " << i;
}

// The position counts as much as the command, since code that edits a menu by position would hit
// another entry after a move. The expected entries are therefore whole lists in order, with SEP
// for a separator.
TEST_F(ResourceTest, MenusHoldTheirCommandsAtTheirPositionsAllEnabled)
{
    const struct {
        UINT id;
        std::vector<int> entries;
    } cases[] = {
        {11570, {11561, 11960, 11815, 11525, 11753, 11528, SEP, 11527, 11526, SEP, 11653}},
        {11571, {11527, SEP, 11653}},
        {11572, {11529, 11521, 11522, SEP, 11523, 11524, SEP, 11569, 11530, 11568, SEP, 11750, 11751,
                 11752, SEP, 11531, 11525, 11674, SEP, 11561, SEP, 11526}},
        {11658, {11659, 11660, SEP, 11661, 11662}},
    };
    // The complete set of keys an item may have, for commands and for separators. A further key,
    // such as one for a state, makes the comparison fail.
    const QSet<QString> commandKeys = {"text", "id"}, separatorKeys = {"separator"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QJsonArray items = FirstPopupItems(c.id);
        std::vector<int> entries;
        // Made anew for each menu: the same letter may serve in two different menus, but not twice
        // in one.
        QSet<QChar> mnemonics;
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            const QStringList keyList = item.keys();
            const QSet<QString> keys(keyList.begin(), keyList.end());
            // A command has no "separator" key, and a missing value converts to false.
            if (item.value("separator").toBool()) {
                EXPECT_EQ(keys, separatorKeys);
                entries.push_back(SEP);
                continue;
            }
            // Only text and id: no state, so every command starts enabled and the code's
            // greying is all there is.
            EXPECT_EQ(keys, commandKeys) << item.value("text").toString().toStdString();
            // A missing or non-numeric id would give 0 and look like a separator in the list. The
            // key check above reports the missing one, and the comparison of the entries fails in
            // both cases.
            entries.push_back(item.value("id").toInt());
            const QString text = item.value("text").toString();
            EXPECT_FALSE(text.isEmpty());
            // The text after a tab is the shortcut shown at the right. It is cut off first, so
            // that an "&" there is not taken for a mnemonic.
            const QString label = text.section('\t', 0, 0);
            const qsizetype amp = label.indexOf('&');
            ASSERT_GE(amp, 0) << text.toStdString() << " has no mnemonic";
            EXPECT_EQ(label.count('&'), 1) << text.toStdString();
            // Mnemonics work without regard to case, so "&Play" and "&print" would clash; both are
            // kept as "p".
            const QChar key = label.at(amp + 1).toLower();
            EXPECT_FALSE(mnemonics.contains(key)) << "mnemonic " << key.toLatin1() << " twice";
            mnemonics.insert(key);
        }
        EXPECT_EQ(entries, c.entries);
        ExpectSeparatorsBetweenGroups(entries, "as loaded");
    }
}

// Repeats on a plain list the two changes made to this menu while the program runs, removing
// position 7 and inserting at position 8, and checks that neither leaves a separator at an end or
// two in a row.
TEST_F(ResourceTest, EpisodeMenuKeepsItsGroupsWhenTheCodeReshapesIt)
{
    const QJsonArray items = FirstPopupItems(11572);
    std::vector<int> entries;
    for (const QJsonValue& value : items)
        entries.push_back(value.toObject().value("separator").toBool()
                              ? SEP
                              : value.toObject().value("id").toInt());
    // The positions used below, 7 and 8, must exist, and the count of 22 includes the separators.
    ASSERT_EQ(entries.size(), 22u);
    EXPECT_EQ(entries[7], 11569) << "position 7 is deleted for anything but downloaded audio";

    std::vector<int> withoutConvert = entries;
    // Position 7 is the first entry after a separator. Once it is gone, 11530 follows the
    // separator directly, so the group survives with 11530 and 11568.
    withoutConvert.erase(withoutConvert.begin() + 7);
    ExpectSeparatorsBetweenGroups(withoutConvert, "position 7 deleted");

    std::vector<int> withSendTo = entries;
    // Inserting before position 8 puts the new entry between 11569, which stays at 7, and 11530,
    // which moves from 8 to 9. The two checks at the end pin down these neighbours.
    withSendTo.insert(withSendTo.begin() + 8, 11519); // the Send-to popup
    ExpectSeparatorsBetweenGroups(withSendTo, "Send To inserted at 8");
    EXPECT_EQ(withSendTo[7], 11569);
    EXPECT_EQ(withSendTo[9], 11530);
}

// ---------------------------------------------------------------------------------------
// Dialog templates

struct UiWidget {
    QString cls;
    QMap<QString, QString> properties; // name -> text of the value element
};

// What the tests need from a .ui file. The first of the names is the outermost widget, the dialog
// itself. An error that is not empty means that the file could not be read completely or that a
// name occurs twice, and the other fields may then be incomplete.
struct UiTemplate {
    QString rootClass;
    QStringList names; // in document order
    QMap<QString, UiWidget> widgets;
    QString error;
};

// Reads the file in one pass with two stacks: the tags that are open, and the names of the widgets
// that are open. The top of the second stack is the widget a property belongs to. Each start tag
// pushes and each end tag pops, so the stacks must stay in step with the reader wherever it is
// moved on inside the loop.
UiTemplate ReadTemplate(const QString& path)
{
    UiTemplate ui;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui.error = "cannot open " + path;
        return ui;
    }
    QXmlStreamReader xml(&file);
    QStringList elements, widgets;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // The end of a nested widget brings its parent back to the top, so properties that
            // follow it in the file go to the parent again.
            if (elements.takeLast() == "widget")
                widgets.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        // Worked out before the tag is pushed, while the last element is still the parent.
        // Properties of layouts, spacers and the like have another parent and are passed over.
        const bool widgetProperty = tag == "property" && !elements.isEmpty() &&
                                    elements.last() == "widget";
        elements << tag;
        if (tag == "widget") {
            const QString name = xml.attributes().value("name").toString();
            // Set by the first widget met, which is the outermost; the nested ones find it filled.
            if (ui.rootClass.isEmpty())
                ui.rootClass = xml.attributes().value("class").toString();
            // Reading goes on after a repeated name. The map then has one entry for both widgets,
            // with the class of the later one, while the list of names holds the name twice.
            if (ui.widgets.contains(name))
                ui.error = "name " + name + " used twice";
            ui.names << name;
            ui.widgets[name].cls = xml.attributes().value("class").toString();
            widgets << name;
        } else if (widgetProperty) {
            const QString name = xml.attributes().value("name").toString();
            // A property wraps its value in an element, as in <string>Close</string>. This steps
            // to that element and the text is read up to its end tag, so the main loop still meets
            // the property's own end tag and pops it.
            if (xml.readNextStartElement()) {
                ui.widgets[widgets.last()].properties[name] =
                    xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                elements.removeLast(); // readNextStartElement consumed </property>
            }
        }
    }
    // Malformed or cut-off XML ends the loop above as the normal end does, and is told apart here.
    // Its message replaces one about a repeated name.
    if (xml.hasError())
        ui.error = xml.errorString();
    return ui;
}

// Compares the numeric widget names of each template with a table of ids and classes. A control
// the program addresses must therefore be present under its id and have the expected class, and a
// new one needs an entry here.
TEST_F(ResourceTest, DialogTemplatesNameEveryControlTheCodeAddressesByItsId)
{
    using Controls = QMap<QString, QString>; // control id -> widget class
    const QString label = "QLabel", button = "QPushButton", edit = "QLineEdit",
                  text = "QPlainTextEdit", combo = "QComboBox";
    // Both ends are included: labels(11681, 11684) gives four labels.
    auto labels = [&](int first, int last) {
        Controls c;
        for (int id = first; id <= last; ++id)
            c[QString::number(id)] = label;
        return c;
    };
    // Takes the first map by value and returns the extended copy. Where both maps have an id, the
    // class from the second one counts.
    auto with = [](Controls c, const Controls& more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            c[it.key()] = it.value();
        return c;
    };
    const struct {
        UINT id;
        QString caption;
        Controls controls;
    } cases[] = {
        {11504,
         "Add Podcast",
         {{"11506", combo}, {"11840", button}, {"11841", "QTreeWidget"}, {"11842", label}, {"1", button}, {"2", button}}},
        {11669,
         "Remove Podcast",
         {{"11672", label}, {"11670", "QCheckBox"}, {"11777", "QCheckBox"}, {"1", button}, {"2", button}}},
        {11770,
         "Podcast Settings",
         {{"11771", combo},
          {"11772", combo},
          {"11773", "QSpinBox"},
          {"11774", combo},
          {"11775", "QSpinBox"},
          {"11776", label},
          {"11778", label},
          {"1", button},
          {"2", button}}},
        {11654, "Podcast History", {{"11655", "QWidget"}, {"11656", text}, {"1", button}}},
        {11651, "Description", with(labels(11681, 11684), {{"11680", "QFrame"}, {"11652", text}, {"11910", "QTextBrowser"}, {"11911", button}, {"2", button}})},
        {11532, "Video Information", with(labels(11533, 11542), {{"1", button}})},
        {11543,
         "Audio Information",
         with(labels(11544, 11553), {{"11554", edit},
                                     {"11555", edit},
                                     {"11556", edit},
                                     {"11557", text},
                                     {"11558", edit},
                                     {"11559", edit},
                                     {"11560", combo},
                                     {"1", button},
                                     {"2", button}})},
        {11574, "Convert Audio", {{"11576", combo}, {"11577", combo}, {"1", button}, {"2", button}}},
        {11575, "Converting Audio", {{"11578", "QProgressBar"}, {"11579", "QProgressBar"}, {"2", button}}},
    };
    const QRegularExpression numeric("^\\d+$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString path = FindResourceFile("dialogs", c.id, ".ui");
        EXPECT_TRUE(path.startsWith(kHostModule + '/')) << path.toStdString();
        const UiTemplate ui = ReadTemplate(path);
        ASSERT_TRUE(ui.error.isEmpty()) << ui.error.toStdString();
        // first() below needs at least one name; a file that is well-formed XML but has no widget
        // would get this far without an error.
        ASSERT_FALSE(ui.names.isEmpty());
        EXPECT_EQ(ui.rootClass, "QDialog");
        // The first name in document order is the dialog, whose window title is the caption.
        EXPECT_EQ(ui.widgets[ui.names.first()].properties.value("windowTitle"), c.caption);

        // Numeric names are exactly the ids the code addresses; everything else (labels,
        // group boxes) has a name that cannot be mistaken for one. So a stray button or a
        // static named like a control fails here.
        Controls found;
        for (const QString& name : ui.names) {
            if (numeric.match(name).hasMatch())
                found[name] = ui.widgets[name].cls;
            else if (ui.widgets[name].cls == button)
                ADD_FAILURE() << "button " << name.toStdString() << " has no command id";
        }
        // Map equality covers ids and classes at once: a control that is missing, extra or of
        // another class fails.
        EXPECT_EQ(found, c.controls);
    }
}

// Each row names one property of one control and the text it must have in the template. The values
// are compared as the file spells them, so booleans and numbers are text here too.
TEST_F(ResourceTest, DialogControlsHaveTheStylesTheCodeRelies)
{
    // Boolean properties that are absent hold Qt's default, false.
    const struct {
        UINT dialog;
        QString control, property, value;
    } cases[] = {
        // The restored address goes into the edit field only of an editable combo.
        {11504, "11506", "editable", "true"},
        {11504, "11506", "maxVisibleItems", "10"},
        {11504, "1", "default", "true"},
        // Drop-down lists: an editable combo could leave the selection index at -1.
        {11574, "11576", "editable", "false"},
        {11574, "11577", "editable", "false"},
        {11543, "11560", "editable", "false"},
        // Display-only text fields.
        {11651, "11652", "readOnly", "true"},
        // The notes' links open outside, through the code, never in the dialog.
        {11651, "11910", "openLinks", "false"},
        {11651, "11911", "text", "Load Images"},
        {11654, "11656", "readOnly", "true"},
        {11543, "11557", "readOnly", "true"},
        {11543, "11554", "readOnly", "true"},
        {11543, "11555", "readOnly", "true"},
        {11543, "11556", "readOnly", "true"},
        {11543, "11558", "readOnly", "true"},
        {11543, "11559", "readOnly", "true"},
        // The history list is the framework's list control, put in place of this widget.
        {11654, "11655", "placeholder", "true"},
        {11654, "1", "text", "Close"},
        // The question is the template's own.
        {11669, "label_question", "text", "Remove the selected podcasts?"},
        {11669, "11777", "text", "Also &delete the files downloaded for them"},
        // Choices by index: an editable combo could leave it at -1.
        {11770, "11771", "editable", "false"},
        {11770, "11772", "editable", "false"},
        {11770, "11774", "editable", "false"},
        {11669, "11670", "text", "Do not ask again"},
        // Values of a missing video or audio part keep the template's text.
        {11532, "11534", "text", "-"},
        {11532, "11538", "text", "-"},
        {11532, "11539", "text", "-"},
        {11532, "11542", "text", "-"},
    };
    // Parsed templates are kept by dialog id, so a dialog with several rows is read once.
    QMap<UINT, UiTemplate> templates;
    for (const auto& c : cases) {
        if (!templates.contains(c.dialog))
            templates[c.dialog] = ReadTemplate(FindResourceFile("dialogs", c.dialog, ".ui"));
        const UiTemplate& ui = templates[c.dialog];
        // Without this, a control that is gone would read as one with no properties, and the rows
        // that expect "false" would pass through the fallback below. A template that could not be
        // opened fails here as well, since it has no widgets.
        ASSERT_TRUE(ui.widgets.contains(c.control)) << c.dialog << " " << c.control.toStdString();
        // The fallback applies to rows that expect "false". For any other row a missing property
        // gives an empty text, which does not match and fails: an absent "readOnly" is not "true".
        const QString fallback = c.value == "false" ? QStringLiteral("false") : QString();
        EXPECT_EQ(ui.widgets[c.control].properties.value(c.property, fallback).toStdString(),
                  c.value.toStdString())
            << c.dialog << " " << c.control.toStdString() << " " << c.property.toStdString();
    }
}

} // namespace
