#include "host/gui/extimage.h"

#include "host/gui/hostimage.h"

BOOL extImage::CreateFromHBITMAP(const QImage& bitmap)
{
    Destroy();
    if (bitmap.isNull())
        return FALSE;
    // The editors draw the picture as it is; an alpha channel from a caller's bitmap would
    // let the list's background shine through a thumbnail.
    m_image = bitmap.hasAlphaChannel() ? bitmap.convertToFormat(QImage::Format_RGB32) : bitmap;
    return TRUE;
}

BOOL extImage::CreateFromGraph(const CGraph& graph)
{
    return CreateFromHBITMAP(ThumbnailToImage(graph));
}

void extImage::Destroy()
{
    m_image = QImage();
}
