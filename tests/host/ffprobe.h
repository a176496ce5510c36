// Reads a media file with the ffprobe program: a second, independent reader to check what
// the host libraries write.
#pragma once

#include <QMap>
#include <QString>

struct CProbeResult {
    bool m_bOk = false;
    QString m_strFormat;       // format_name, e.g. "aac" or "mov,mp4,m4a,3gp,3g2,mj2"
    double m_dDuration = 0;    // seconds, format level
    QString m_strCodec;        // the first audio stream's codec_name
    qint64 m_nBitRate = 0;     // the audio stream's bit rate, else the container's
    int m_nSampleRate = 0;
    int m_nChannels = 0;
    qint64 m_nPackets = 0;     // audio packets counted by reading the whole stream
    QMap<QString, QString> m_tags;  // format tags, then the audio stream's; keys lower-cased
};

CProbeResult RunFfprobe(const QString& path);
