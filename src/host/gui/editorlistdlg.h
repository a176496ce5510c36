// The window that the host's movie and sound editors open on the files handed to them: one
// row per file (thumbnail for films, name, folder, length) and a Close button. Run modally.
#pragma once

#include "host/gui/editoritem.h"

#include <QDialog>

class QTreeWidget;

class CEditorListDlg : public QDialog {
public:
    // Runs the window modally; the result of its Close button is IDOK (1).
    int DoModal();

    // What the window lists, in the order the items were handed over.
    int GetItemCount() const;
    QString GetItemPath(int index) const;
    // The thumbnail shown for a row (null when the row has none).
    QImage GetItemThumbnail(int index) const;

    // Object names of the parts, so that tests and styles find them.
    static constexpr const char* kListName = "editorItems";
    static constexpr const char* kCloseName = "editorClose";

protected:
    // withThumbnails: the list has a picture column (the movie editor).
    CEditorListDlg(QWidget* parent, const QString& title, const QString& prompt, bool withThumbnails);
    // Replaces the listed files by a copy of the items' paths and thumbnails.
    void SetItems(const CEditorItemList& items);

private:
    struct CRow {
        QString m_strPath;
        QImage m_thumbnail;
    };
    std::vector<CRow> m_rows;
    QTreeWidget* m_pList = nullptr;
    bool m_bThumbnails = false;
};
