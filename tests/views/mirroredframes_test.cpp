// Right-to-left strips: every frame is mirrored where it stands, so painters that pick
// frames by position still find the frame they mean.
#include "views/mirroredframes.h"

#include "framework/ui/bitmap.h"

#include <gtest/gtest.h>

namespace {

// A strip of frames whose every pixel tells its frame and column.
QImage NumberedStrip(int frames, int frameWidth, int height)
{
    QImage strip(frames * frameWidth, height, QImage::Format_RGB32);
    for (int x = 0; x < strip.width(); ++x)
        for (int y = 0; y < height; ++y)
            strip.setPixelColor(x, y, QColor(x / frameWidth * 40, x % frameWidth * 20, y * 10));
    return strip;
}

} // namespace

TEST(MirroredFramesTest, EachFrameIsMirroredInItsPlace)
{
    struct Case {
        int frames;
        int frameWidth;
    };
    for (const Case c : {Case{4, 12}, Case{7, 27}, Case{1, 5}}) {
        const QImage strip = NumberedStrip(c.frames, c.frameWidth, 3);
        const QImage mirrored = CreateMirroredFrames(strip, c.frames);
        ASSERT_EQ(mirrored.size(), strip.size());
        for (int frame = 0; frame < c.frames; ++frame)
            for (int x = 0; x < c.frameWidth; ++x)
                for (int y = 0; y < 3; ++y)
                    EXPECT_EQ(mirrored.pixelColor(frame * c.frameWidth + x, y),
                              strip.pixelColor(frame * c.frameWidth + c.frameWidth - 1 - x, y))
                        << c.frames << " frames, frame " << frame << ", x " << x;
    }
}

TEST(MirroredFramesTest, StripsThatDoNotSplitEvenlyAndEmptyBitmapsStayAsTheyAre)
{
    const QImage odd = NumberedStrip(1, 10, 2);
    EXPECT_EQ(CreateMirroredFrames(odd, 4), odd);
    EXPECT_EQ(CreateMirroredFrames(odd, 0), odd);

    CBitmap empty;
    MirrorFramesInPlace(empty, 4);
    EXPECT_FALSE(empty.GetSafeHandle());

    CBitmap bitmap;
    bitmap.Attach(NumberedStrip(2, 3, 1));
    MirrorFramesInPlace(bitmap, 2);
    EXPECT_EQ(bitmap.GetImage().pixelColor(0, 0), NumberedStrip(2, 3, 1).pixelColor(2, 0));
}
