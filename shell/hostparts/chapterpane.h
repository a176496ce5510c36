// The player's list of the chapters of the episode it plays: a row a chapter (start time
// and title), the chapter that plays marked as playback moves, a click seeks to a
// chapter's start, and buttons move to the previous or next chapter. The chapters are loaded on a thread (LoadChapters: the feed's document
// is fetched now, when the episode is opened); the pane shows only when there are some.
#pragma once

#include "backgroundload.h"
#include "panel/episodedocuments.h"

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

class CChapterPane : public QWidget {
public:
    explicit CChapterPane(QWidget* parent = nullptr);
    ~CChapterPane() override;

    // Called with a chapter's start (milliseconds) when the listener clicks it.
    void SetSeekHandler(std::function<void(qint64)> seek) { m_fnSeek = std::move(seek); }
    // Loads the chapters of an episode; documents with nothing in them (or no episode)
    // empty the pane.
    void Open(const CEpisodeDocuments& documents);
    void Clear();
    // Marks the chapter that plays at positionMs.
    void SetPosition(qint64 positionMs);

    // The chapters shown (those of the table of contents), in order.
    const CChapterList& Chapters() const { return m_arrChapters; }
    // The row marked as playing; -1 for none.
    int CurrentRow() const { return m_nCurrent; }
    bool IsLoading() const { return m_load.IsRunning(); }
    // The start of the chapter after (forward) or before the one at positionMs: the start
    // of the playing chapter when more than a few seconds of it have played. -1: none.
    qint64 ChapterStartFrom(qint64 positionMs, bool forward) const;

    static constexpr const char* kListName = "playerChapters";
    static constexpr const char* kPreviousName = "playerPreviousChapter";
    static constexpr const char* kNextName = "playerNextChapter";

private:
    void Show(CChapterList chapters);

    QLabel* m_pTitle = nullptr;
    QListWidget* m_pList = nullptr;
    CChapterList m_arrChapters;
    int m_nCurrent = -1;
    qint64 m_nPositionMs = 0; // where the medium stood last
    std::function<void(qint64)> m_fnSeek;
    CBackgroundLoad<CChapterList> m_load{this};
};
