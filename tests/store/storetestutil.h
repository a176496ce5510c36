// Helpers for the store tests: bytes from hex text, archives over memory buffers, and
// readable QString values in failure messages.
#pragma once

#include "framework/core/archive.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// "FF FE 01" -> the bytes; spaces are ignored.
inline QByteArray Hex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// UTF-16LE bytes of text.
inline QByteArray Utf16(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What write() stores through a storing archive.
inline QByteArray Store(const std::function<void(CArchive&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CArchive ar(buffer, CArchive::store);
    write(ar);
    ar.Close();
    return bytes;
}

// Runs read() over a loading archive of bytes; returns the bytes it left unread.
inline qint64 Load(const QByteArray& bytes, const std::function<void(CArchive&)>& read)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CArchive ar(buffer, CArchive::load);
    read(ar);
    return ar.GetBytesLeft();
}
