/*
 * Checks three host helpers against Qt's own data: a mirrored bitmap is compared with its source,
 * a thumbnail image with the pixel buffer of the graph it came from, and the reading-direction
 * flag with the application's layout direction. The thumbnail path depends on order: file and size
 * are set on the graph, the media info is read, and only then are the pixels converted.
 */
#include "host/gui/hostimage.h"

#include "host/globalfunc.h"
#include "host/graph.h"
#include "mediafixtures.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HostImage, MirroredBitmapSwapsLeftAndRight)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    // Red and alpha change with x and green with y, so a mixed-up row, column or channel shows.
    // Mirrored pixel (0, 1) must equal source pixel (2, 1), which is (160, 100, 7, 202).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgba(x * 80, y * 100, 7, 200 + x));
    const QImage mirrored = CreateMirroredBitmap(image);
    ASSERT_EQ(mirrored.size(), image.size());
    EXPECT_EQ(mirrored.format(), image.format());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(mirrored.pixel(x, y), image.pixel(2 - x, y)) << x << "," << y;
    EXPECT_TRUE(CreateMirroredBitmap(QImage()).isNull());
}

TEST(HostImage, ThumbnailBecomesAnImageOfTheSamePixels)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.mp4"));
    QString error;
    ASSERT_TRUE(WriteVideoFixture(path, 2.0, 160, 120, false, &error)) << error.toStdString();
    CGraph graph;
    graph.SetFile(path);
    graph.SetThumbnailSize(50, 40);
    ASSERT_GE(graph.GetMediaInfo(), 0);
    const QImage image = ThumbnailToImage(graph);
    ASSERT_EQ(image.size(), QSize(50, 40));
    // The buffer is row by row without padding: pixel (3, 2) is at 2 * 50 + 3 = 103.
    const auto& pixels = graph.GetThumbnailPixels();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y), pixels[size_t(y) * 50 + x]) << x << "," << y;

    CGraph none;
    EXPECT_TRUE(ThumbnailToImage(none).isNull());
}

TEST(HostImage, RightToLeftFollowsTheApplication)
{
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    SyncRTLReading();
    EXPECT_NE(CGlobalFunc::IsRTLReading(), 0);
    // The direction is application-wide, so the test ends on left-to-right for the tests that run
    // after it.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    SyncRTLReading();
    EXPECT_EQ(CGlobalFunc::IsRTLReading(), 0);
}
