// Writes a small file for a test; true when it was written whole.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline bool WriteTestFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
