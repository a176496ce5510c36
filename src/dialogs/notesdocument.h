// The document of an episode's notes in the description dialog: sanitized HTML
// (feed/shownotes.h) whose pictures show as placeholders until the user has them loaded.
// The document itself loads nothing: every resource it asks for is either a picture handed
// to it or nothing at all, so neither a style sheet nor a tracking pixel reaches the
// network.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextDocument>

class CNotesDocument : public QTextDocument {
public:
    explicit CNotesDocument(QObject* pParent = nullptr);

    // Shows the picture loaded for the address (a picture of the notes) in its place.
    void SetImage(const QString& strUrl, const QImage& image);
    // The picture shown for the address: the loaded one, else the placeholder.
    QImage ImageFor(const QUrl& url) const;
    // The side of the square a picture not loaded takes.
    static constexpr int kPlaceholderSide = 32;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHash<QString, QImage> m_images;
    QImage m_placeholder;
};
