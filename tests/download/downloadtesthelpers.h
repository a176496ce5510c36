// Shared pieces of the download tests: a PCM WAV body (real media that the graph opens),
// the file helpers, a scripted user, and windows that record what the engine posts to the host
// and the episode list.
#pragma once

#include "framework/core/userprompt.h"
#include "framework/core/wnd.h"
#include "store/podcastdefs.h"

#include "testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <utility>
#include <vector>

// A mono 16-bit PCM WAV file of the given length: a quiet saw tone.
inline QByteArray MakeWav(int milliseconds, int sampleRate = 8000)
{
    const quint32 samples = static_cast<quint32>(qint64(sampleRate) * milliseconds / 1000);
    const quint32 dataBytes = samples * 2;
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<quint32>(sampleRate));
    u32(static_cast<quint32>(sampleRate) * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(dataBytes);
    for (quint32 i = 0; i < samples; ++i)
        u16(static_cast<quint16>(static_cast<qint16>((i % 100) * 40 - 2000)));
    return wav;
}

// Answers every question as the test says and records what was asked.
class CScriptedPrompt : public IUserPrompt {
public:
    int MessageBox(const QString& text, UINT type) override
    {
        m_boxes.push_back({text, type});
        return m_nAnswer;
    }
    QString GetOpenFileName(const QString& filter) override
    {
        m_filters.push_back(filter);
        return m_strChosen;
    }
    int m_nAnswer = IDCANCEL;
    QString m_strChosen;
    std::vector<std::pair<QString, UINT>> m_boxes;
    QStringList m_filters;
};

// The host main window as the engine sees it: records WM_HOST_NEW_FILES (taking ownership
// of the lists) and the WM_COMMAND ids it is sent.
class CRecordingHost {
public:
    CRecordingHost()
        : m_wnd([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
              if (message == WM_HOST_NEW_FILES) {
                  auto* files = reinterpret_cast<CStringList*>(lParam);
                  m_newFiles.push_back(*files);
                  delete files;
              } else if (message == WM_COMMAND) {
                  m_commands.push_back(static_cast<UINT>(wParam));
                  if (m_onCommand)
                      m_onCommand(static_cast<UINT>(wParam));
              }
              return 0;
          })
    {
    }
    HWND hwnd() const { return m_wnd.GetSafeHwnd(); }

    std::vector<QStringList> m_newFiles;
    std::vector<UINT> m_commands;
    std::function<void(UINT)> m_onCommand;

private:
    CMessageWnd m_wnd;
};

// The episode list window: records the cell refreshes and the repaints of progress cells.
class CRecordingEpisodeList {
public:
    struct Change {
        const void* episode;
        int column;
    };
    CRecordingEpisodeList()
        : m_wnd([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
              if (message == WM_PODCAST_EPISODE_CHANGED)
                  m_changes.push_back({reinterpret_cast<const void*>(wParam), static_cast<int>(lParam)});
              else if (message == WM_INTERNAL_INVALIDATE)
                  m_invalidates.push_back(wParam ? *reinterpret_cast<const CRect*>(wParam) : CRect{-1, -1, -1, -1});
              return 0;
          })
    {
    }
    HWND hwnd() const { return m_wnd.GetSafeHwnd(); }

    int ChangesOf(const void* episode, int column) const
    {
        int n = 0;
        for (const Change& c : m_changes)
            n += c.episode == episode && c.column == column;
        return n;
    }

    std::vector<Change> m_changes;
    std::vector<CRect> m_invalidates; // {-1,-1,-1,-1}: the whole window

private:
    CMessageWnd m_wnd;
};
