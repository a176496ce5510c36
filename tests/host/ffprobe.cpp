/*
 * Runs ffprobe on one file, parses its JSON output and copies the format data and the first audio
 * stream into a CProbeResult.
 */
#include "ffprobe.h"

#include "spawnedprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

CProbeResult RunFfprobe(const QString& path)
{
    CProbeResult r;
    CSpawnedProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
             QStringLiteral("-show_format"), QStringLiteral("-show_streams"), QStringLiteral("-of"),
             QStringLiteral("json"), path});
    // A program that does not start, runs over 60 seconds, crashes or returns an error code gives
    // the default result, with m_bOk false.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    r.m_strFormat = format.value(QStringLiteral("format_name")).toString();
    r.m_dDuration = format.value(QStringLiteral("duration")).toString().toDouble();
    const qint64 containerRate = format.value(QStringLiteral("bit_rate")).toString().toLongLong();
    const QJsonObject tags = format.value(QStringLiteral("tags")).toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        r.m_tags.insert(it.key().toLower(), it.value().toString());
    for (const QJsonValue& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() != QLatin1String("audio"))
            continue;
        r.m_strCodec = s.value(QStringLiteral("codec_name")).toString();
        r.m_nBitRate = s.value(QStringLiteral("bit_rate")).toString().toLongLong();
        r.m_nSampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        r.m_nChannels = s.value(QStringLiteral("channels")).toInt();
        r.m_nPackets = s.value(QStringLiteral("nb_read_packets")).toString().toLongLong();
        // Ogg keeps its comments with the stream.
        const QJsonObject streamTags = s.value(QStringLiteral("tags")).toObject();
        // Format tags win: a stream tag is added only if its lower-cased key is not there yet.
        for (auto it = streamTags.begin(); it != streamTags.end(); ++it)
            if (!r.m_tags.contains(it.key().toLower()))
                r.m_tags.insert(it.key().toLower(), it.value().toString());
        break;
    }
    // A stream without a bit rate of its own parses to 0 and takes the container's.
    if (r.m_nBitRate == 0)
        r.m_nBitRate = containerRate;
    r.m_bOk = !r.m_strFormat.isEmpty();
    return r;
}
