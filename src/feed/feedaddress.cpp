#include "feed/feedaddress.h"

#include "framework/core/curlhandle.h"

#include <QDir>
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

// The port a scheme uses when an address gives none; -1 for a scheme without one here.
int DefaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}

// The address as a URL with a host, its scheme and host in lower case; invalid otherwise.
QUrl NetworkUrl(const QString& strAddress)
{
    if (IsLocalPathOrFileUrl(strAddress))
        return {};
    QUrl url(strAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    url.setScheme(url.scheme().toLower()); // QUrl keeps the host in lower case already
    return url;
}

} // namespace

QString FeedAddressFromLink(const QString& strAddress)
{
    static const QLatin1StringView kLinkSchemes[] = {QLatin1StringView("feed:"), QLatin1StringView("itpc:"),
                                                    QLatin1StringView("pcast:"), QLatin1StringView("podcast:")};
    for (QLatin1StringView scheme : kLinkSchemes) {
        if (!strAddress.startsWith(scheme, Qt::CaseInsensitive))
            continue;
        QString rest = strAddress.mid(scheme.size());
        const bool bWholeAddress = rest.startsWith(QLatin1String("//http://"), Qt::CaseInsensitive) ||
                                   rest.startsWith(QLatin1String("//https://"), Qt::CaseInsensitive);
        if (bWholeAddress)
            rest.remove(0, 2);
        if (rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return rest;
        if (rest.startsWith(QLatin1String("//")))
            return QStringLiteral("http:") + rest;
        return strAddress; // "feed:" without an address after it names nothing to fetch
    }
    return strAddress;
}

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

QString FeedIdentity(const QString& strAddress)
{
    if (IsLocalPathOrFileUrl(strAddress)) {
        const bool bFileUrl = strAddress.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        const QString path = bFileUrl ? QUrl(strAddress).toLocalFile() : strAddress;
        if (path.isEmpty())
            return strAddress;
        // On this system a path's leading "//" is one "/" (cleanPath keeps it, for shares).
        QString clean = QDir::cleanPath(AbsoluteLocalPath(path));
        while (clean.startsWith(QLatin1String("//")))
            clean.remove(0, 1);
        return clean;
    }
    QUrl url = NetworkUrl(strAddress);
    if (!url.isValid())
        return strAddress;
    if (url.port() == DefaultPort(url.scheme()))
        url.setPort(-1);
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path, QUrl::TolerantMode);
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveFragment);
}

QString FeedServer(const QString& strAddress)
{
    const QUrl url = NetworkUrl(strAddress);
    if (!url.isValid())
        return {};
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port(DefaultPort(url.scheme())));
}
