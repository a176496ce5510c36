// The status callback of one episode's download: moves the episode to "downloading" when
// data starts, keeps its size and percentage, repaints its progress cell when the
// whole-number percentage changes, and aborts the transfer when the episode is cancelled
// (suspends it, keeping its partial data, when the episode's downloads are suspended).
// It lives on the worker's stack; the worker owns the episode's download for that time.
#pragma once

#include "framework/core/urldownload.h"

class CEpisode;

class CDownloadCallback : public IBindStatusCallback {
public:
    explicit CDownloadCallback(CEpisode* episode) : m_pEpisode(episode) {}
    HRESULT OnProgress(qint64 progress, qint64 total, ULONG statusCode) override;

private:
    void RepaintProgress() const;

    CEpisode* m_pEpisode;
};
