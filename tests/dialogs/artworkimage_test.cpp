// Artwork pictures from a directory's addresses and from the artwork cache: decoded small,
// and refused when they are no picture of an allowed kind, claim too many pixels or are cut
// off; the cache's pictures in the order of preference.
#include "dialogs/artworkimage.h"

#include "testfiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

// Saves into a buffer over a local byte array, so a row gets its encoded file without touching the
// disk. The size and format decide what a row tests; the fill colour is never checked.
QByteArray Encoded(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG whose header claims width x height, with the picture data of a 1 x 1 one.
QByteArray ClaimingPng(quint32 width, quint32 height)
{
    QByteArray png = Encoded(QSize(1, 1), "PNG");
    for (int i = 0; i < 4; ++i) {
        // A PNG opens with an 8-byte signature, a 4-byte chunk length and the 4-byte name IHDR, so
        // the width starts at byte 16 and the height at byte 20. Both are big-endian, hence the
        // top byte first: 5000 (0x1388) is written as 00 00 13 88.
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    return png;
}

} // namespace

TEST(ArtworkImage, PicturesAreScaledToFitAndHostileOnesRefused)
{
    const QByteArray png = Encoded(QSize(600, 300), "PNG");
    const struct {
        const char* what;
        QByteArray data;
        QSize size; // empty: refused
    } rows[] = {
        {"PNG", png, QSize(48, 24)},
        {"JPEG", Encoded(QSize(300, 600), "JPEG"), QSize(24, 48)},
        {"small", Encoded(QSize(10, 10), "PNG"), QSize(48, 48)},
        {"claims 100000 x 100000", ClaimingPng(100000, 100000), QSize()},
        {"claims 5000 x 1", ClaimingPng(5000, 1), QSize()},
        {"cut off", png.left(png.size() / 2), QSize()},
        {"not a picture", "<html>404</html>", QSize()},
        {"SVG", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", QSize()},
        {"BMP", Encoded(QSize(8, 8), "BMP"), QSize()},
        {"empty", QByteArray(), QSize()},
        {"too large a file", QByteArray(kMaxArtworkFileBytes + 1, 'x'), QSize()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The box is 48 pixels a side and the longer side fills it: 600 x 300 scales by 0.08 to 48
        // x 24. The 10 x 10 row shows that small pictures are enlarged as well.
        const QImage image = DecodeArtwork(row.data, 48);
        EXPECT_EQ(image.isNull(), !row.size.isValid());
        // A default QSize is -1 x -1 and thus not valid, while a null image reports 0 x 0, so
        // refused rows must skip this comparison.
        if (row.size.isValid()) {
            EXPECT_EQ(image.size(), row.size);
        }
    }
}

TEST(ArtworkImage, FilesOfTheCacheAreDecodedOrRefusedAsTheirBytesAre)
{
    const QString fixtures = QStringLiteral(PODCAST_FIXTURES "/artwork/");
    const struct {
        const char* name;
        bool shown;
    } rows[] = {
        {"cover.png", true},        {"cover.jpg", true},          {"huge-header.png", false},
        {"truncated.png", false},   {"not-a-picture.png", false}, {"no-such-file.png", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = ReadArtworkFile(fixtures + QLatin1String(row.name), 16);
        // A missing file must end as a damaged one does, with a null image.
        EXPECT_EQ(!image.isNull(), row.shown);
        if (row.shown) {
            EXPECT_EQ(image.size(), QSize(16, 16));
            // The middle of the 16 x 16 result. Red may lie from 192 to 208, since JPEG and
            // scaling both shift colours a little.
            EXPECT_NEAR(qRed(image.pixel(8, 8)), 200, 8);
        }
    }
}

TEST(ArtworkImage, TheFirstAddressWhosePictureTheCacheHoldsAndDecodesIsShown)
{
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", home.path().toLocal8Bit());
    const QString fixtures = QStringLiteral(PODCAST_FIXTURES "/artwork/");
    const QString hostile = QStringLiteral("http://127.0.0.1:9/hostile.png");
    const QString good = QStringLiteral("http://127.0.0.1:9/good.png");
    // As an earlier run left them in the cache.
    const QString folder = home.path() + QStringLiteral("/artwork/");
    // Each file is stored under the name the cache derives from its address, so the lookups below
    // find it there.
    ASSERT_TRUE(WriteFile(folder + CArtworkCache::FileName(hostile), ReadFile(fixtures + "huge-header.png")));
    ASSERT_TRUE(WriteFile(folder + CArtworkCache::FileName(good), ReadFile(fixtures + "cover.png")));

    // The refused picture comes first in the list, so a result shows that the search goes on past
    // a file that exists but does not decode.
    EXPECT_EQ(CachedArtwork({hostile, good}, 20).size(), QSize(20, 20));
    EXPECT_EQ(CachedArtworkFile({hostile, good}), folder + CArtworkCache::FileName(good));
    EXPECT_TRUE(CachedArtwork({hostile}, 20).isNull());
    EXPECT_TRUE(CachedArtworkFile({hostile, QString()}).isEmpty());
    // The variable belongs to the whole process; left set, it would point later tests at a folder
    // that is deleted here.
    qunsetenv("MEDIAHOST_HOME");
}
