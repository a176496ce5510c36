#include "host/globalfunc.h"

#include <QDir>
#include <QStandardPaths>

QString CGlobalFunc::GetAppPath()
{
    QString path = qEnvironmentVariable("MEDIAHOST_HOME");
    if (path.isEmpty()) {
        QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty())
            data = QDir::homePath() + QStringLiteral("/.local/share");
        path = data + QStringLiteral("/mediahost");
    }
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}
