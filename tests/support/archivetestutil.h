// Helpers for the tests of archives and what they store: bytes from hex text, archives over
// memory buffers, and readable QString values in failure messages.
#pragma once

#include "framework/core/archive.h"

#include "testfiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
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

// A device over bytes that is neither a file nor a QBuffer: an archive reads it as a stream,
// through its buffer, as it would a pipe.
class CStreamDevice : public QIODevice {
public:
    explicit CStreamDevice(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_bytes.size() - pos());
        std::memcpy(data, m_bytes.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

// How a loading archive gets its bytes: from a device of known size (a file or a buffer), or
// from a sequential stream.
enum class ArchiveSource { Buffer, Stream };
constexpr ArchiveSource kArchiveSources[] = {ArchiveSource::Buffer, ArchiveSource::Stream};
inline const char* SourceName(ArchiveSource source) { return source == ArchiveSource::Buffer ? "buffer" : "stream"; }

// Runs read() over a loading archive of bytes; returns the bytes it left unread.
inline qint64 Load(const QByteArray& bytes, const std::function<void(CArchive&)>& read,
                   ArchiveSource source = ArchiveSource::Buffer)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    CStreamDevice stream(bytes);
    QIODevice* device = &stream;
    if (source == ArchiveSource::Buffer) {
        buffer.open(QIODevice::ReadOnly);
        device = &buffer;
    }
    CArchive ar(*device, CArchive::load);
    read(ar);
    return ar.GetBytesLeft();
}
