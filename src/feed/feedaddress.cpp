/*
 * Sorts an address by its form, and a local one also by whether its file exists; no request is
 * sent, so a Network answer does not mean that the server responds.
 */
#include "feed/feedaddress.h"

#include "framework/core/curlhandle.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace {

// A blank, tab, line break or other control character inside an address would reach the
// request as it stands, or end it early.
bool HasBlankOrControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

} // namespace

CFeedAddressKind ClassifyFeedAddress(const QString& strAddress)
{
    if (strAddress.isEmpty())
        return CFeedAddressKind::Invalid;
    // Tested before the blank check, because a local path may contain spaces.
    if (IsLocalPathOrFileUrl(strAddress)) {
        const bool bFileUrl = strAddress.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        const QString path = bFileUrl ? QUrl(strAddress).toLocalFile() : strAddress;
        // A folder or a missing file is Invalid, as isFile is false for both.
        return !path.isEmpty() && QFileInfo(path).isFile() ? CFeedAddressKind::LocalFile : CFeedAddressKind::Invalid;
    }
    if (HasBlankOrControl(strAddress))
        return CFeedAddressKind::Invalid;
    const QUrl url(strAddress, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // QUrl gives the scheme in lower case, so an address typed with "HTTP:" passes too.
    const bool bFetched = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
    return url.isValid() && bFetched && !url.host().isEmpty() ? CFeedAddressKind::Network : CFeedAddressKind::Invalid;
}
