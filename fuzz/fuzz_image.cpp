// Pictures from elsewhere (a feed's artwork as the cache keeps it): whatever the bytes, the
// decode either refuses them or gives a picture that fits the side asked for, and it never
// allocates without bound (the run's memory limit catches a decode that does).
#include "fuzzprocess.h"

#include "dialogs/artworkimage.h"

#include <QImage>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int side : {16, 64}) {
        const QImage image = DecodeArtwork(bytes, side);
        FuzzCheck(image.isNull() || (image.width() <= side && image.height() <= side && image.width() > 0 &&
                                     image.height() > 0),
                  "a decoded picture fits its side");
    }
    const QImage fromFile = ReadArtworkFile(WriteFuzzInput("picture.img", data, size), 64);
    FuzzCheck(fromFile.isNull() || (fromFile.width() <= 64 && fromFile.height() <= 64), "a file's picture fits its side");
    return 0;
}
