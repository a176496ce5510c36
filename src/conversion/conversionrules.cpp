#include "conversion/conversionrules.h"

#include "host/waveconverter.h"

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
    return nSources > 100 ? 0 : UINT(100 / nSources);
}

UINT GetTotalProgressPos(UINT nShare, UINT nCurrent, UINT nDone, UINT nTotal)
{
    const quint64 inSource = quint64(nShare) * nDone / nTotal;
    return UINT(inSource + quint64(nShare) * nCurrent);
}
