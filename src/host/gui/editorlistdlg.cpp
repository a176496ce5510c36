/*
 * Shows a modal list of files with their lengths, and pictures if the derived dialog asked for
 * them. The constructor builds the empty window, SetItems fills it, and DoModal runs it. SetItems
 * keeps a row record beside each tree entry, and the item getters answer from those records rather
 * than from the tree. Each length comes from actually loading the file through CGraph, so filling
 * the list takes time for every file.
 */
#include "host/gui/editorlistdlg.h"

#include "host/graph.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Thumbnails are made 50 x 50 by the caller; the row keeps that size whatever it gets.
constexpr int kThumbnailSize = 50;

// The values are the tree's column numbers, so they must keep the order of the header labels set
// in the constructor.
enum Column { ColumnName, ColumnFolder, ColumnLength };

// "m:ss" or "h:mm:ss"; "?" when the file is not usable media, "missing" when it is gone.
QString LengthText(const QString& path)
{
    // Tested before loading, because Load is negative for a missing file and for an unusable one
    // alike.
    if (!QFileInfo(path).isFile())
        return QStringLiteral("missing");
    CGraph graph;
    graph.SetFile(path);
    if (graph.Load() < 0)
        return QStringLiteral("?");
    // Rounding comes before the split, so 59.6 seconds reads "1:00" and not "0:60". 125 seconds
    // gives "2:05" and 3725 gives "1:02:05"; a file of unknown duration shows "0:00".
    const qint64 seconds = qRound64(graph.GetDuration());
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

} // namespace

CEditorListDlg::CEditorListDlg(QWidget* parent, const QString& title, const QString& prompt, bool withThumbnails)
    : QDialog(parent), m_bThumbnails(withThumbnails)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));

    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QLatin1String(kListName));
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Folder"), QStringLiteral("Length")});
    // The last column would otherwise take the spare width, which is meant for the folder column.
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionResizeMode(ColumnName, QHeaderView::ResizeToContents);
    m_pList->header()->setSectionResizeMode(ColumnFolder, QHeaderView::Stretch);
    m_pList->header()->setSectionResizeMode(ColumnLength, QHeaderView::ResizeToContents);
    if (m_bThumbnails)
        m_pList->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    layout->addWidget(m_pList, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QLatin1String(kCloseName));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(560, 320);
}

int CEditorListDlg::DoModal()
{
    // Closing the window by Escape or its title bar rejects the dialog and gives 2.
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CEditorListDlg::SetItems(const CEditorItemList& items)
{
    // Records and tree entries are cleared and refilled together, so index n means the same file
    // in both; a path handed over twice gets two rows.
    m_rows.clear();
    m_pList->clear();
    for (const CEditorItem& item : items) {
        CRow row{item.m_strPath, {}};
        if (m_bThumbnails && item.m_pThumbnail && item.m_pThumbnail->IsValid())
            row.m_thumbnail = item.m_pThumbnail->GetImage();

        const QFileInfo info(item.m_strPath);
        // Constructing the entry with the tree as parent appends it and makes the tree its owner.
        auto* entry = new QTreeWidgetItem(m_pList);
        entry->setText(ColumnName, info.fileName());
        entry->setText(ColumnFolder, QDir::toNativeSeparators(info.absolutePath()));
        entry->setText(ColumnLength, LengthText(item.m_strPath));
        entry->setToolTip(ColumnName, item.m_strPath);
        entry->setTextAlignment(ColumnLength, Qt::AlignRight | Qt::AlignVCenter);
        if (m_bThumbnails) {
            // Rows without a picture keep the same height, so the list does not jump.
            QPixmap picture(kThumbnailSize, kThumbnailSize);
            picture.fill(Qt::transparent);
            // The scaled picture fits within 50 x 50 but may be smaller in one direction, as its
            // aspect ratio is kept.
            if (!row.m_thumbnail.isNull())
                picture = QPixmap::fromImage(row.m_thumbnail.scaled(kThumbnailSize, kThumbnailSize,
                                                                     Qt::KeepAspectRatio, Qt::SmoothTransformation));
            entry->setIcon(ColumnName, QIcon(picture));
        }
        // Moved last, because the icon above is still made from the row's thumbnail.
        m_rows.push_back(std::move(row));
    }
}

int CEditorListDlg::GetItemCount() const
{
    return static_cast<int>(m_rows.size());
}

QString CEditorListDlg::GetItemPath(int index) const
{
    // The range is checked before the cast to size_t, so a negative index gives an empty string.
    return index >= 0 && index < GetItemCount() ? m_rows[size_t(index)].m_strPath : QString();
}

QImage CEditorListDlg::GetItemThumbnail(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_rows[size_t(index)].m_thumbnail : QImage();
}
