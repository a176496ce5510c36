/*
 * Answers the document's picture requests from a map of loaded pictures, or with one placeholder
 * drawn at construction. SetImage fills that map and replaces the placeholder the document already
 * holds.
 */
#include "dialogs/notesdocument.h"

#include <QPainter>
#include <QUrl>

#include <iterator>

namespace {

constexpr QRgb kPlaceholderFill = qRgb(238, 238, 238);
constexpr QRgb kPlaceholderFrame = qRgb(170, 170, 170);

QImage MakePlaceholder()
{
    QImage image(CNotesDocument::kPlaceholderSide, CNotesDocument::kPlaceholderSide, QImage::Format_RGB32);
    image.fill(kPlaceholderFill);
    QPainter painter(&image);
    painter.setPen(QColor(kPlaceholderFrame));
    // The one-pixel outline reaches a pixel past the rectangle's size, so 31 by 31 fills the
    // 32-pixel square.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    // A picture's outline: a mountain under a sun.
    const int s = CNotesDocument::kPlaceholderSide;
    painter.drawEllipse(QPoint(s * 2 / 3, s / 3), s / 10, s / 10);
    const QPoint mountain[] = {{s / 6, s * 3 / 4}, {s * 5 / 12, s / 2}, {s * 7 / 12, s * 2 / 3},
                               {s * 2 / 3, s * 7 / 12}, {s * 5 / 6, s * 3 / 4}};
    painter.drawPolyline(mountain, static_cast<int>(std::size(mountain)));
    return image;
}

} // namespace

CNotesDocument::CNotesDocument(QObject* pParent) : QTextDocument(pParent), m_placeholder(MakePlaceholder()) {}

void CNotesDocument::SetImage(const QString& strUrl, const QImage& image)
{
    if (image.isNull())
        return;
    m_images.insert(strUrl, image);
    // Resources handed to the document come before those it loaded (the placeholder).
    addResource(QTextDocument::ImageResource, QUrl(strUrl), image);
    // The new picture may differ in size from the placeholder, so the whole text is laid out
    // again.
    markContentsDirty(0, characterCount());
}

QImage CNotesDocument::ImageFor(const QUrl& url) const
{
    // Finds a picture only if SetImage got its address in this same fully encoded spelling.
    return m_images.value(url.toString(QUrl::FullyEncoded), m_placeholder);
}

QVariant CNotesDocument::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource)
        return ImageFor(name);
    // The base version, which can read local files, is not called.
    return {};
}
