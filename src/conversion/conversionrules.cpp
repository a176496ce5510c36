/*
 * Maps a source path to a type code and an output path, turns per-source progress into one total,
 * and decides whether a run produced its file. GetOutputStamp must be called before the
 * conversion, since IsOutputWritten stamps the path again and compares the two.
 */
#include "conversion/conversionrules.h"

#include "host/waveconverter.h"

#include <QFile>

#include <sys/stat.h>

#include <array>
#include <utility>

namespace {

// Extension -> source type code. No extension has code 3.
constexpr std::array<std::pair<const char*, int>, 6> kSourceTypes{{
    {"wav", CONVERT_SOURCE_WAV},
    {"mp3", CONVERT_SOURCE_MP3},
    {"aac", CONVERT_SOURCE_AAC},
    {"m4a", CONVERT_SOURCE_M4A},
    {"ogg", CONVERT_SOURCE_OGG},
    {"wma", CONVERT_SOURCE_WMA},
}};

} // namespace

int GetConvertSourceType(const QString& strSource)
{
    // With no dot, lastIndexOf gives -1 and the +1 starts mid at 0. "/a/Talk.MP3" yields "mp3".
    const QString extension = strSource.mid(strSource.lastIndexOf(u'.') + 1).toLower();
    for (const auto& [name, type] : kSourceTypes)
        if (extension == QLatin1String(name))
            return type;
    return -1;
}

QString GetConvertOutputPath(const QString& strSource, int nFormat)
{
    const char* extension = nullptr;
    if (nFormat == CONVERT_FORMAT_AAC)
        extension = "aac";
    else if (nFormat == CONVERT_FORMAT_M4A)
        extension = "m4a";
    else
        return {};
    // Without a "." the whole path is kept and the dot added.
    const qsizetype dot = strSource.lastIndexOf(u'.');
    const QString stem = dot < 0 ? strSource + u'.' : strSource.left(dot + 1);
    return stem + QLatin1String(extension);
}

UINT GetConvertShare(qsizetype nSources)
{
    if (nSources <= 0)
        return 0;
    // Integer division drops the remainder: 3 sources get 33 each, so the total ends at 99.
    return nSources > 100 ? 0 : UINT(100 / nSources);
}

UINT GetTotalProgressPos(UINT nShare, UINT nCurrent, UINT nDone, UINT nTotal)
{
    // Multiplying before dividing keeps the fraction: share 33, 1 of 2 units gives 16, and index 1
    // adds 33, making 49.
    const quint64 inSource = quint64(nShare) * nDone / nTotal;
    return UINT(inSource + quint64(nShare) * nCurrent);
}

COutputStamp GetOutputStamp(const QString& strPath)
{
    COutputStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(strPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.m_bExists = true;
    stamp.m_nDevice = quint64(st.st_dev);
    stamp.m_nInode = quint64(st.st_ino);
    stamp.m_nModified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.m_nSize = qint64(st.st_size);
    return stamp;
}

BOOL IsOutputWritten(const QString& strPath, const COutputStamp& before)
{
    const COutputStamp now = GetOutputStamp(strPath);
    if (!now.m_bExists)
        return FALSE;
    if (!before.m_bExists)
        return TRUE;
    // An inode number is unique only within its device and can be reused after a file is replaced,
    // so time and size are compared too.
    const bool same = now.m_nDevice == before.m_nDevice && now.m_nInode == before.m_nInode
                      && now.m_nModified == before.m_nModified && now.m_nSize == before.m_nSize;
    return same ? FALSE : TRUE;
}
