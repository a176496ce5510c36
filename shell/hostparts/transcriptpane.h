// The transcript of the episode the player plays, beside the player: fetched when the
// listener opens it (the player's Transcript button), a row a cue or paragraph with its
// speaker, the cue that plays highlighted and kept in view as playback moves, and a click
// on a timed cue seeks to it.
#pragma once

#include "backgroundload.h"
#include "panel/episodedocuments.h"

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

class CTranscriptPane : public QWidget {
public:
    explicit CTranscriptPane(QWidget* parent = nullptr);
    ~CTranscriptPane() override;

    void SetSeekHandler(std::function<void(qint64)> seek) { m_fnSeek = std::move(seek); }
    // The transcript links of the episode now playing (none: nothing to open). A transcript
    // already open is closed.
    void SetLinks(QList<CTranscriptLink> links);
    bool HasTranscript() const { return !m_arrLinks.isEmpty(); }
    // Shows the pane and fetches the transcript (once per episode).
    void Open();
    void Close();
    void SetPosition(qint64 positionMs);

    const CTranscript& Transcript() const { return m_transcript; }
    int CurrentRow() const { return m_nCurrent; }
    bool IsLoading() const { return m_load.IsRunning(); }
    QString StatusText() const;

    static constexpr const char* kListName = "playerTranscript";
    static constexpr const char* kStatusName = "playerTranscriptStatus";

private:
    struct CLoaded {
        CTranscript transcript;
        QString strError;
    };
    void Show(CLoaded loaded);

    QLabel* m_pStatus = nullptr;
    QListWidget* m_pList = nullptr;
    QList<CTranscriptLink> m_arrLinks;
    CTranscript m_transcript;
    bool m_bRequested = false; // the transcript of these links was asked for
    int m_nCurrent = -1;
    qint64 m_nPositionMs = 0; // where the medium stood last
    std::function<void(qint64)> m_fnSeek;
    CBackgroundLoad<CLoaded> m_load{this};
};
