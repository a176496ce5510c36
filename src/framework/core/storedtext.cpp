/*
 * Lets texts point into a shared, immutable block of bytes instead of each owning a QString. Take
 * turns the rest of a device into such a block, InBytes makes a text that holds a reference to it,
 * and Get decodes the code units on demand. A null m_pUtf16 marks a text held as a QString, and
 * the comparisons choose their method by it.
 */
#include "framework/core/storedtext.h"

#include <QBuffer>
#include <QFileDevice>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>

std::shared_ptr<const CStoredBytes> CStoredBytes::Take(QIODevice& device)
{
    std::shared_ptr<CStoredBytes> bytes(new CStoredBytes);
    const qint64 position = device.pos();
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        bytes->m_copy = buffer->data(); // shared, not copied
        if (position > bytes->m_copy.size())
            return nullptr;
        bytes->m_pData = bytes->m_copy.constData() + position;
        bytes->m_nSize = bytes->m_copy.size() - position;
        return bytes;
    }
    auto* file = qobject_cast<QFileDevice*>(&device);
    const int fd = file ? file->handle() : -1;
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size < position ||
        static_cast<quint64>(status.st_size) > std::numeric_limits<size_t>::max())
        return nullptr;
    const qint64 size = status.st_size;
    // An empty remainder needs no mapping, and mmap rejects a zero length; the data pointer is
    // still non-null.
    if (size == position) {
        bytes->m_pData = "";
        return bytes;
    }
    // Maps from offset 0 because mmap wants a page-aligned offset, then skips position bytes by
    // pointer. With a size of 1000 and a position of 24, m_pData starts at byte 24 and m_nSize is
    // 976.
    void* mapping = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    bytes->m_pMapping = mapping;
    bytes->m_nMappingSize = static_cast<size_t>(size);
    bytes->m_pData = static_cast<const char*>(mapping) + position;
    bytes->m_nSize = size - position;
    return bytes;
}

CStoredBytes::~CStoredBytes()
{
    if (m_pMapping)
        ::munmap(m_pMapping, m_nMappingSize);
}

CStoredText CStoredText::InBytes(std::shared_ptr<const CStoredBytes> bytes, const char* utf16, qsizetype length)
{
    CStoredText text;
    // An empty text stays a plain default one, so it does not keep the whole block alive.
    if (length > 0) {
        text.m_pBytes = std::move(bytes);
        text.m_pUtf16 = utf16;
        text.m_nLength = length;
    }
    return text;
}

QString CStoredText::Get() const
{
    if (!m_pUtf16)
        return m_text;
    QString text(m_nLength, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(m_pUtf16, m_nLength, text.data());
    return text;
}

bool operator==(const CStoredText& a, const CStoredText& b)
{
    if (a.size() != b.size())
        return false;
    if (a.m_pUtf16 && b.m_pUtf16)
        return std::memcmp(a.m_pUtf16, b.m_pUtf16, static_cast<size_t>(a.m_nLength) * 2) == 0;
    // At most one side is stored here; it goes on the left, where the QString overload expects it.
    return a.m_pUtf16 ? a == b.m_text : b == a.m_text;
}

bool operator==(const CStoredText& a, const QString& b)
{
    if (!a.m_pUtf16)
        return a.m_text == b;
    if (a.m_nLength != b.size())
        return false;
    // On a little-endian machine the stored bytes match QString's own layout, two per code unit,
    // so no text need be built.
    if constexpr (std::endian::native == std::endian::little)
        return std::memcmp(a.m_pUtf16, b.constData(), static_cast<size_t>(a.m_nLength) * 2) == 0;
    return a.Get() == b;
}
