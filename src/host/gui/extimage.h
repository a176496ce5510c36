// The host product's image object, as its editors take thumbnails: a true-colour picture
// made from a bitmap. Bitmaps are images here, so there is no palette to give.
#pragma once

#include "framework/core/types.h"

#include <QImage>

class CGraph;

class extImage {
public:
    extImage() = default;

    // Takes the picture of a bitmap. FALSE (and nothing kept) for a null bitmap.
    BOOL CreateFromHBITMAP(const QImage& bitmap);
    // The media graph's video thumbnail (GetMediaInfo with a thumbnail size set). FALSE when
    // the graph made none.
    BOOL CreateFromGraph(const CGraph& graph);
    void Destroy();

    BOOL IsValid() const { return !m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    const QImage& GetImage() const { return m_image; }

private:
    QImage m_image;
};
