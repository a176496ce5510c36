/*
 * Turns ids and names into cached cursor handles and records which cursor was set last. The
 * loaders build a QCursor, from a Qt shape or from an image with an optional hot spot, and pass it
 * to one shared cache. Its keys start with "standard:" or "resource:", so the two kinds cannot
 * collide. SetCursor records the handle first, then applies it to the target widget if there is
 * one.
 */
#include "framework/ui/cursor.h"

#include "framework/core/resources.h"
#include "framework/ui/wndimpl.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <map>
#include <memory>

namespace {

HCURSOR g_hCurrent = nullptr;

std::map<QString, std::unique_ptr<CCursor>>& Cache()
{
    static std::map<QString, std::unique_ptr<CCursor>> s_cache;
    return s_cache;
}

HCURSOR Remember(const QString& key, QCursor cursor, const QString& name)
{
    // The map owns each cursor in its own heap object, so later insertions do not move it. An
    // existing entry wins and the new cursor is dropped.
    auto& slot = Cache()[key];
    if (!slot)
        slot = std::make_unique<CCursor>(CCursor{std::move(cursor), name});
    return slot.get();
}

} // namespace

HCURSOR LoadStandardCursor(UINT nIDCursor)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    QString name = QStringLiteral("IDC_ARROW");
    switch (nIDCursor) {
    case IDC_IBEAM: shape = Qt::IBeamCursor; name = QStringLiteral("IDC_IBEAM"); break;
    case IDC_WAIT: shape = Qt::WaitCursor; name = QStringLiteral("IDC_WAIT"); break;
    case IDC_SIZEWE: shape = Qt::SizeHorCursor; name = QStringLiteral("IDC_SIZEWE"); break;
    case IDC_SIZENS: shape = Qt::SizeVerCursor; name = QStringLiteral("IDC_SIZENS"); break;
    case IDC_NO: shape = Qt::ForbiddenCursor; name = QStringLiteral("IDC_NO"); break;
    case IDC_HAND: shape = Qt::PointingHandCursor; name = QStringLiteral("IDC_HAND"); break;
    default: break;
    }
    return Remember(QStringLiteral("standard:") + name, QCursor(shape), name);
}

HCURSOR LoadCursor(UINT nIDResource) { return LoadCursor(QString::number(nIDResource)); }

HCURSOR LoadCursor(const QString& strResourceName)
{
    const QString key = QStringLiteral("resource:") + strResourceName;
    if (auto it = Cache().find(key); it != Cache().end())
        return it->second.get();
    const QString path = FindResourceFile(QStringLiteral("cursors"), strResourceName, QStringLiteral(".png"));
    QPixmap pixmap;
    // Failure returns before Remember, so nothing is cached and the next call searches again.
    if (path.isEmpty() || !pixmap.load(path))
        return nullptr;
    int x = 0;
    int y = 0;
    const QString hotSpot = FindResourceFile(QStringLiteral("cursors"), strResourceName, QStringLiteral(".json"));
    if (QFile file(hotSpot); !hotSpot.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        // The hot spot must lie inside the image: with a width of 32, x = 40 becomes 31. Missing
        // values count as 0.
        x = std::clamp(o.value(QStringLiteral("x")).toInt(), 0, pixmap.width() - 1);
        y = std::clamp(o.value(QStringLiteral("y")).toInt(), 0, pixmap.height() - 1);
    }
    return Remember(key, QCursor(pixmap, x, y), strResourceName);
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    const HCURSOR old = g_hCurrent;
    // Replacing null before storing keeps g_hCurrent non-null after the first call.
    if (!hCursor)
        hCursor = LoadStandardCursor(IDC_ARROW);
    g_hCurrent = hCursor;
    if (QWidget* w = CursorTargetWidget())
        w->setCursor(hCursor->cursor);
    return old;
}

HCURSOR GetCursor() { return g_hCurrent; }
