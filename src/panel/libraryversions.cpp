/*
 * Builds the list of library names and versions as pairs of text. XmlVersion and AvFormatVersion
 * unpack versions that come as a single number, while the other entries are put together directly
 * in the returned list.
 */
#include "panel/libraryversions.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <taglib/taglib.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <QtGlobal>

namespace {

// libxml2 gives its version as one number, major * 10000 + minor * 100 + patch.
QString XmlVersion()
{
    bool ok = false;
    const int number = QString::fromLatin1(xmlParserVersion).toInt(&ok);
    // toInt fails unless the whole text is a number; a version with a suffix is then shown as it
    // came.
    if (!ok)
        return QString::fromLatin1(xmlParserVersion);
    // For example, 20913 gives 20913 / 10000 = 2, 209 % 100 = 9 and 20913 % 100 = 13, so "2.9.13".
    return QStringLiteral("%1.%2.%3").arg(number / 10000).arg(number / 100 % 100).arg(number % 100);
}

QString AvFormatVersion()
{
    const unsigned version = avformat_version();
    return QStringLiteral("%1.%2.%3 (FFmpeg %4)")
        .arg(AV_VERSION_MAJOR(version))
        .arg(AV_VERSION_MINOR(version))
        .arg(AV_VERSION_MICRO(version))
        .arg(QString::fromLatin1(av_version_info()));
}

} // namespace

std::vector<std::pair<QString, QString>> GetLibraryVersions()
{
    // A null result or a null version text shows as "?".
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
        {QStringLiteral("libcurl"), QString::fromLatin1(curl && curl->version ? curl->version : "?")},
        {QStringLiteral("libxml2"), XmlVersion()},
        {QStringLiteral("FFmpeg libavformat"), AvFormatVersion()},
        {QStringLiteral("TagLib"), QStringLiteral("%1.%2.%3")
                                       .arg(TAGLIB_MAJOR_VERSION)
                                       .arg(TAGLIB_MINOR_VERSION)
                                       .arg(TAGLIB_PATCH_VERSION)},
    };
}
