/*
 * Shows the phone folder's files and takes dropped files, copying them to the music folder when
 * they land on the zone at the bottom and to the phone folder otherwise. The list is rebuilt from
 * disk by Refresh after a copy, on showing, and when the watcher sees the folder change. AreaAt
 * decides where a point falls, both for drops on this view and for callers that pass a screen
 * point.
 */
#include "phoneview.h"

#include "targetfolder.h"

#include "download/filesize.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

enum Column { ColumnName, ColumnSize };

// Web links are left out. An empty result is how the drag handlers know to refuse a drag.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// A hidden widget keeps its rectangle, so without the visibility check it would still count as
// hit.
bool Contains(const QWidget* widget, const QPoint& screenPoint)
{
    return widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(screenPoint));
}

} // namespace

CPhoneView::CPhoneView(CTargetFolder& phone, CTargetFolder& music, QWidget* parent)
    : QWidget(parent), m_phone(phone), m_music(music)
{
    setWindowTitle(QStringLiteral("Phone"));
    setAcceptDrops(true);

    auto* folder = new QLabel(QDir::toNativeSeparators(m_phone.GetFolder()), this);
    folder->setTextFormat(Qt::PlainText);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Lets the label be narrower than its text, so a long path does not force the whole view wide.
    folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QLatin1String(kListName));
    m_pList->setRootIsDecorated(false);
    m_pList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    m_pList->header()->setSectionResizeMode(ColumnSize, QHeaderView::ResizeToContents);

    m_pMusicZone = new QLabel(QStringLiteral("Drop here to copy into the music folder"), this);
    m_pMusicZone->setObjectName(QLatin1String(kMusicZoneName));
    m_pMusicZone->setAlignment(Qt::AlignCenter);
    m_pMusicZone->setFrameShape(QFrame::StyledPanel);
    m_pMusicZone->setFrameShadow(QFrame::Sunken);
    m_pMusicZone->setMinimumHeight(36);
    m_pMusicZone->setToolTip(QDir::toNativeSeparators(m_music.GetFolder()));

    m_pReport = new QLabel(this);
    m_pReport->setObjectName(QLatin1String(kReportName));
    m_pReport->setTextFormat(Qt::PlainText);
    m_pReport->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(folder);
    layout->addWidget(m_pList, 1);
    layout->addWidget(m_pMusicZone);
    layout->addWidget(m_pReport);

    m_pWatcher = new QFileSystemWatcher(this);
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { Refresh(); });
    Refresh();
}

// The music zone lies inside the view, so it is tested second; all the rest of the view, the list
// included, counts as the phone.
CPhoneView::EArea CPhoneView::AreaAt(const QPoint& screenPoint) const
{
    if (!Contains(this, screenPoint))
        return EArea::None;
    return Contains(m_pMusicZone, screenPoint) ? EArea::MusicZone : EArea::Phone;
}

// Rebuilds the list from scratch, so a selection does not survive it.
void CPhoneView::Refresh()
{
    m_pList->clear();
    for (const CTargetFolder::CEntry& entry : m_phone.List()) {
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(ColumnName, entry.m_strName);
        item->setText(ColumnSize, entry.m_nSize > 0 ? FormatFileSize(entry.m_nSize) : QStringLiteral("0 B"));
        item->setTextAlignment(ColumnSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    WatchFolder();
}

void CPhoneView::WatchFolder()
{
    // The folder appears with the first file; watch it from then on.
    if (m_pWatcher->directories().isEmpty() && QDir(m_phone.GetFolder()).exists())
        m_pWatcher->addPath(m_phone.GetFolder());
}

void CPhoneView::ShowReport(const QString& text)
{
    m_pReport->setText(text);
}

void CPhoneView::CopyInto(CTargetFolder& target, const QStringList& paths)
{
    const auto results = target.Receive(paths);
    // Refreshed directly, as the watcher reports later and may not be watching yet if this copy
    // created the folder.
    Refresh();
    const QString report = CTargetFolder::Summary(target.GetName(), results);
    ShowReport(report);
    if (m_fnReport)
        m_fnReport(report);
}

void CPhoneView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// Accepts by the same test as dragEnterEvent, so the whole view stays a valid target while the
// pointer moves.
void CPhoneView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CPhoneView::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The event's position is relative to this widget, while AreaAt expects screen coordinates.
    const bool music = AreaAt(mapToGlobal(event->position().toPoint())) == EArea::MusicZone;
    CopyInto(music ? m_music : m_phone, paths);
}

void CPhoneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up with files that arrived before the folder was being watched.
    Refresh();
}
