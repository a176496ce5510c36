// The host's phone view: the files on the phone (name and size), a zone that stands for
// the music folder, and a line reporting the last transfer. Files dragged onto it from
// other programs are copied in (onto the zone: into the music folder); the panel's own
// episode drags arrive through the host's drop query and CHostTransfer.
#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>

class CTargetFolder;
class QFileSystemWatcher;
class QLabel;
class QTreeWidget;

class CPhoneView : public QWidget {
public:
    // Where a screen point falls.
    enum class EArea { None, Phone, MusicZone };

    // The folders must outlive the view.
    CPhoneView(CTargetFolder& phone, CTargetFolder& music, QWidget* parent = nullptr);

    EArea AreaAt(const QPoint& screenPoint) const;

    // Re-reads the phone folder into the list.
    void Refresh();
    // Shows the report of a transfer in the view.
    void ShowReport(const QString& text);
    // A callback for the reports of the view's own drops (the main window's status bar).
    void SetReportHandler(std::function<void(const QString&)> handler) { m_fnReport = std::move(handler); }

    // Copies files onto the phone or into the music folder (a drop from another program),
    // then refreshes and reports.
    void CopyInto(CTargetFolder& target, const QStringList& paths);

    CTargetFolder& GetPhone() { return m_phone; }
    CTargetFolder& GetMusic() { return m_music; }

    static constexpr const char* kListName = "phoneFiles";
    static constexpr const char* kMusicZoneName = "phoneMusicZone";
    static constexpr const char* kReportName = "phoneReport";

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void WatchFolder();

    CTargetFolder& m_phone;
    CTargetFolder& m_music;
    QTreeWidget* m_pList = nullptr;
    QLabel* m_pMusicZone = nullptr;
    QLabel* m_pReport = nullptr;
    QFileSystemWatcher* m_pWatcher = nullptr;
    std::function<void(const QString&)> m_fnReport;
};
