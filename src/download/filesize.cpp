/*
 * Formats a byte count with a unit chosen by its size.
 */
#include "download/filesize.h"

QString FormatFileSize(qint64 size)
{
    if (size == 0)
        return {};
    QString text;
    if (size < 1000)
        text = QString::asprintf("%lld B", static_cast<long long>(size));
    else if (size < 1000000)
        text = QString::asprintf("%.1f KB", static_cast<double>(size) / 1024.0);
    else
        text = QString::asprintf("%.1f MB", static_cast<double>(size) / 1048576.0);
    // 1000 bytes give 0.98, printed as "1.0 KB" and shortened to "1 KB".
    text.remove(QStringLiteral(".0"));
    return text;
}
