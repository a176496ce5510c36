/*
 * Moves integers, strings and registered objects between memory and a QIODevice through one
 * buffer. Storing collects bytes there until it is full or Close() is called; loading refills it
 * from the device; comparing refills it too, but checks the stored bytes against it. Typed values
 * end in Write() or Read(), or in the fast path of ReadLittleEndian(), which share the buffer
 * positions. Objects also share a map whose entries must be added in the same order on both sides,
 * because class tags are positions in it. A store needs Close() after its last write, or the
 * buffered rest never reaches the device.
 */
#include "framework/core/archive.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr quint16 kNullTag = 0x0000;
constexpr quint16 kNewClassTag = 0xFFFF;
constexpr quint16 kClassTag = 0x8000;
// An index of 7FFF would turn the word form into FFFF, the tag of a new class, so indexes from
// 7FFF up are written as this word followed by 4 bytes.
constexpr quint16 kBigObjectTag = 0x7FFF;
constexpr quint32 kBigClassTag = 0x80000000u;

constexpr quint8 kByteEscape = 0xFF;
// This marker sits where a word length would, so WriteUtf16Header() puts a length of FFFE in the
// 4-byte form.
constexpr quint16 kUnicodeMarker = 0xFFFE;
constexpr quint16 kWordEscape = 0xFFFF;

// Windows-1252 in the range where it differs from Latin-1; the five bytes it leaves
// undefined map to the C1 control of the same value, as the Windows conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A static inside the function is built on first use, so registrations at namespace scope in other
// files may run before this file's own statics are set up.
std::vector<const CRuntimeClass*>& Registry()
{
    static std::vector<const CRuntimeClass*> classes;
    return classes;
}

[[noreturn]] void ThrowArchive(CArchiveException::Cause cause, const std::string& what)
{
    throw CArchiveException(cause, what);
}

} // namespace

// A linear search that compares the text, not the pointers; of two classes registered under one
// name the first wins. Both callers turn a null result into a badClass error.
const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    for (const CRuntimeClass* runtimeClass : Registry()) {
        if (name == runtimeClass->m_lpszClassName)
            return runtimeClass;
    }
    return nullptr;
}

// Keeps the address, not a copy, so the description must live as long as archives may look it up.
CClassRegistration::CClassRegistration(const CRuntimeClass& runtimeClass)
{
    Registry().push_back(&runtimeClass);
}

CArchive::CArchive(QIODevice& file, Mode mode) : m_pFile(&file), m_mode(mode)
{
    // Load and compare both read, and count from the device's current position, not from its
    // start. The floor of 0 covers a position beyond the reported size.
    if (mode != store)
        m_nFileLeft = std::max<qint64>(0, file.size() - file.pos());
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    // Takes index 0 for the null reference, so the first class in an archive gets index 1.
    m_map.push_back(nullptr);
}

CArchive::~CArchive() = default;

void CArchive::Close()
{
    if (m_bClosed)
        return;
    // In compare mode the buffer holds the device's own bytes, which must not be written back.
    if (m_mode == store)
        FlushBuffer();
    m_bClosed = true;
}

// When storing, the end position stays 0 and the result means nothing; it serves load and compare.
qint64 CArchive::GetBytesLeft() const { return (m_nBufferEnd - m_nBufferPos) + m_nFileLeft; }

// ---- Raw bytes -------------------------------------------------------------------------

void CArchive::FlushBuffer()
{
    const char* data = m_buffer.get();
    qsizetype left = m_nBufferPos;
    // The device may accept less than it is offered, so the rest is offered again. Zero bytes
    // accepted counts as a failure, as the loop would otherwise never end.
    while (left > 0) {
        qint64 written = m_pFile->write(data, left);
        if (written <= 0)
            throw CFileException("write failed: " + m_pFile->errorString().toStdString());
        data += written;
        left -= written;
    }
    m_nBufferPos = 0;
}

void CArchive::Write(const void* data, qsizetype size)
{
    Q_ASSERT(IsStoring() && !m_bClosed);
    if (size <= 0)
        return;
    // Must come before any buffering, since a comparison uses the same buffer for what it reads.
    if (m_mode == compare) {
        Compare(static_cast<const char*>(data), size);
        return;
    }
    if (size <= kBufferSize - m_nBufferPos) { // the common case: it fits
        std::memcpy(m_buffer.get() + m_nBufferPos, data, static_cast<size_t>(size));
        m_nBufferPos += size;
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    // A write that does not fit fills the buffer to the brim before flushing. With 4 bytes free
    // and 10 to store, 4 are copied, the buffer is flushed, and the other 6 start the next one.
    while (size > 0) {
        if (m_nBufferPos == kBufferSize)
            FlushBuffer();
        qsizetype n = std::min(size, kBufferSize - m_nBufferPos);
        std::memcpy(m_buffer.get() + m_nBufferPos, bytes, static_cast<size_t>(n));
        m_nBufferPos += n;
        bytes += n;
        size -= n;
    }
}

void CArchive::Compare(const char* bytes, qsizetype size)
{
    // After the first difference the rest is only walked, not read.
    while (m_bSame && size > 0) {
        if (m_nBufferPos == m_nBufferEnd) {
            FillBuffer();
            if (m_nBufferPos == m_nBufferEnd) {
                m_bSame = false; // the device ends sooner
                break;
            }
        }
        const qsizetype n = std::min(size, m_nBufferEnd - m_nBufferPos);
        // A mismatch ends the loop and is final: no later call sets the flag back to true.
        m_bSame = std::memcmp(m_buffer.get() + m_nBufferPos, bytes, static_cast<size_t>(n)) == 0;
        m_nBufferPos += n;
        bytes += n;
        size -= n;
    }
}

void CArchive::FillBuffer()
{
    // Keep the unread tail, then top the buffer up from the file.
    qsizetype tail = m_nBufferEnd - m_nBufferPos;
    // The two ranges may overlap, hence memmove. Read() and Compare() call only when nothing is
    // unread, so the tail is then 0.
    std::memmove(m_buffer.get(), m_buffer.get() + m_nBufferPos, static_cast<size_t>(tail));
    m_nBufferPos = 0;
    m_nBufferEnd = tail;
    while (m_nBufferEnd < kBufferSize && m_nFileLeft > 0) {
        qint64 got = m_pFile->read(m_buffer.get() + m_nBufferEnd, kBufferSize - m_nBufferEnd);
        if (got < 0)
            throw CFileException("read failed: " + m_pFile->errorString().toStdString());
        if (got == 0) { // the file is shorter than it was when the archive began
            // Corrects GetBytesLeft() to what really exists and keeps later refills from asking
            // the device again.
            m_nFileLeft = 0;
            break;
        }
        m_nBufferEnd += got;
        // A file that has grown since the archive began can deliver more than was counted; the
        // floor keeps the count from going negative.
        m_nFileLeft = std::max<qint64>(0, m_nFileLeft - got);
    }
}

void CArchive::CheckAvailable(qint64 size, const char* what) const
{
    if (size < 0 || size > GetBytesLeft())
        ThrowArchive(CArchiveException::endOfFile,
                     std::string(what) + " of " + std::to_string(size) + " bytes with only "
                         + std::to_string(GetBytesLeft()) + " left");
}

void CArchive::Read(void* data, qsizetype size)
{
    Q_ASSERT(IsLoading());
    // The whole size is checked before the first byte is copied, so a request that is too long
    // leaves the target untouched. The second check in the loop catches a file that shrank
    // meanwhile.
    CheckAvailable(size, "read");
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (m_nBufferPos == m_nBufferEnd) {
            FillBuffer();
            if (m_nBufferPos == m_nBufferEnd)
                ThrowArchive(CArchiveException::endOfFile, "unexpected end of file");
        }
        qsizetype n = std::min(size, m_nBufferEnd - m_nBufferPos);
        std::memcpy(bytes, m_buffer.get() + m_nBufferPos, static_cast<size_t>(n));
        m_nBufferPos += n;
        bytes += n;
        size -= n;
    }
}

// ---- Integers --------------------------------------------------------------------------

template <typename T>
void CArchive::WriteLittleEndian(T value)
{
    unsigned char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    Write(bytes, sizeof(T));
}

template <typename T>
T CArchive::ReadLittleEndian()
{
    // Fast path straight from the buffer; Read() handles values split across refills.
    if (m_nBufferEnd - m_nBufferPos >= static_cast<qsizetype>(sizeof(T))) {
        T value = qFromLittleEndian<T>(m_buffer.get() + m_nBufferPos);
        m_nBufferPos += sizeof(T);
        return value;
    }
    // With 2 bytes of a 4-byte value left in the buffer, Read() takes those, refills, and takes
    // the other 2.
    unsigned char bytes[sizeof(T)];
    Read(bytes, sizeof(T));
    return qFromLittleEndian<T>(bytes);
}

CArchive& CArchive::operator<<(quint8 value)
{
    Write(&value, 1);
    return *this;
}
CArchive& CArchive::operator<<(quint16 value)
{
    WriteLittleEndian(value);
    return *this;
}
CArchive& CArchive::operator<<(qint32 value)
{
    WriteLittleEndian(value);
    return *this;
}
CArchive& CArchive::operator<<(quint32 value)
{
    WriteLittleEndian(value);
    return *this;
}
CArchive& CArchive::operator<<(qint64 value)
{
    WriteLittleEndian(value);
    return *this;
}
CArchive& CArchive::operator>>(quint8& value)
{
    value = ReadLittleEndian<quint8>();
    return *this;
}
CArchive& CArchive::operator>>(quint16& value)
{
    value = ReadLittleEndian<quint16>();
    return *this;
}
CArchive& CArchive::operator>>(qint32& value)
{
    value = ReadLittleEndian<qint32>();
    return *this;
}
CArchive& CArchive::operator>>(quint32& value)
{
    value = ReadLittleEndian<quint32>();
    return *this;
}
CArchive& CArchive::operator>>(qint64& value)
{
    value = ReadLittleEndian<qint64>();
    return *this;
}

void CArchive::WriteCount(quint32 count)
{
    // 65,534 is stored as FE FF; 65,535 equals the escape word and so becomes FF FF FF FF 00 00.
    if (count < kWordEscape) {
        *this << static_cast<quint16>(count);
    } else {
        *this << kWordEscape << count;
    }
}

quint32 CArchive::ReadCount()
{
    quint32 count = ReadLittleEndian<quint16>();
    if (count == kWordEscape)
        count = ReadLittleEndian<quint32>();
    CheckAvailable(count, "count");
    return count;
}

quint32 CArchive::ReadCount32()
{
    // A word of FFFF has no special meaning here, unlike in ReadCount(), so the two forms are not
    // interchangeable.
    quint32 count = ReadLittleEndian<quint32>();
    CheckAvailable(count, "count");
    return count;
}

// ---- Strings ---------------------------------------------------------------------------

void CArchive::WriteUtf16Header(qsizetype length)
{
    // The unsigned cast makes a negative length huge, so it is refused as well.
    if (static_cast<quint64>(length) >= 0xFFFFFFFFull)
        ThrowArchive(CArchiveException::badFormat, "string too long for the archive");
    // The header in one piece: a large archive writes over a million strings.
    unsigned char header[10] = {kByteEscape};
    qToLittleEndian(kUnicodeMarker, header + 1);
    qsizetype headerSize = 3;
    // Length 5 gives FF FE FF 05; 300 gives FF FE FF FF 2C 01; 70,000 gives FF FE FF FF FF FF 70
    // 11 01 00, which fills all 10 header bytes.
    if (length < kByteEscape) {
        header[headerSize++] = static_cast<quint8>(length);
    } else if (length < kUnicodeMarker) {
        header[headerSize++] = kByteEscape;
        qToLittleEndian(static_cast<quint16>(length), header + headerSize);
        headerSize += 2;
    } else {
        header[headerSize++] = kByteEscape;
        qToLittleEndian(kWordEscape, header + headerSize);
        qToLittleEndian(static_cast<quint32>(length), header + headerSize + 2);
        headerSize += 6;
    }
    Write(header, headerSize);
}

CArchive& CArchive::operator<<(const QString& value)
{
    const qsizetype length = value.size();
    WriteUtf16Header(length);
    if constexpr (std::endian::native == std::endian::little) {
        // In memory the code units already have the byte order of the format, so they go out in
        // one block.
        Write(value.constData(), length * 2);
    } else {
        for (QChar c : value)
            *this << static_cast<quint16>(c.unicode());
    }
    return *this;
}

quint32 CArchive::ReadStringHeader(bool& unicode)
{
    // Lengths: a byte below FF; else a word (FFFE marks UTF-16, whose length starts over at
    // one byte); a word of FFFF is followed by 4 bytes.
    unicode = false;
    quint32 length = ReadLittleEndian<quint8>();
    if (length == kByteEscape) {
        // Read before it is known whether it is the marker or the length of a single-byte string:
        // FF 2C 01 is a single-byte string of 300.
        quint16 word = ReadLittleEndian<quint16>();
        if (word == kUnicodeMarker) {
            unicode = true;
            length = ReadLittleEndian<quint8>();
            if (length == kByteEscape)
                word = ReadLittleEndian<quint16>();
        }
        // Serves both kinds of string. For a single-byte one the length is still FF from the first
        // byte; for UTF-16 it is FF only if its own length byte was, and a shorter length stands
        // as read.
        if (length == kByteEscape) {
            length = word;
            if (word == kWordEscape)
                length = ReadLittleEndian<quint32>();
        }
    }
    return length;
}

CArchive& CArchive::operator>>(QString& value)
{
    bool unicode = false;
    const quint32 length = ReadStringHeader(unicode);
    // Assigned only once the string is complete, so an exception leaves the old value in place.
    value = unicode ? ReadUtf16(length) : ReadSingleByte(length);
    return *this;
}

// The length is doubled in 64 bits; in 32 bits a length of 80000000 would double to 0 and pass the
// check.
QString CArchive::ReadUtf16(quint32 length)
{
    // Checked before allocating, so that a damaged length cannot ask for gigabytes.
    CheckAvailable(static_cast<qint64>(length) * 2, "string");
    const auto units = static_cast<qsizetype>(length);
    QString text(units, Qt::Uninitialized);
    auto* units16 = reinterpret_cast<char16_t*>(text.data());
    Read(units16, units * 2);
    if constexpr (std::endian::native != std::endian::little) {
        for (qsizetype i = 0; i < units; ++i)
            units16[i] = qFromLittleEndian(units16[i]);
    }
    return text;
}

QString CArchive::ReadSingleByte(quint32 length)
{
    CheckAvailable(length, "string");
    std::string bytes(length, '\0');
    Read(bytes.data(), static_cast<qsizetype>(length));
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    // The bytes must be unsigned, as a signed char would never reach 0x80. Byte 80 takes entry 0
    // and becomes 20AC; byte E9 is outside the table and becomes 00E9.
    for (unsigned char b : bytes)
        *out++ = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
    return text;
}

// ---- Objects ---------------------------------------------------------------------------

void CArchive::AddMapEntry(const CRuntimeClass* runtimeClass)
{
    // Beyond this many entries the 32-bit class tag could not name them any more.
    if (m_map.size() >= 0x7FFFFFFEu)
        ThrowArchive(CArchiveException::badIndex, "too many objects in one archive");
    m_map.push_back(runtimeClass);
}

void CArchive::WriteClass(const CRuntimeClass& runtimeClass)
{
    // Matches by address, which works because WriteObject() gets its description from the registry
    // each time.
    auto it = std::find_if(m_storedClasses.begin(), m_storedClasses.end(),
                           [&](const auto& entry) { return entry.first == &runtimeClass; });
    if (it != m_storedClasses.end()) {
        // Index 1 is written as the word 8001, in the file 01 80.
        if (it->second < kBigObjectTag)
            *this << static_cast<quint16>(kClassTag | it->second);
        else
            *this << kBigObjectTag << (kBigClassTag | it->second);
        return;
    }
    const std::string_view name = runtimeClass.m_lpszClassName;
    *this << kNewClassTag << runtimeClass.m_wSchema << static_cast<quint16>(name.size());
    Write(name.data(), static_cast<qsizetype>(name.size()));
    // The size before the entry is added is the index the class is about to get.
    m_storedClasses.emplace_back(&runtimeClass, static_cast<quint32>(m_map.size()));
    AddMapEntry(&runtimeClass);
}

void CArchive::WriteObject(CObject& object)
{
    const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(object.GetRuntimeClassName());
    if (!runtimeClass)
        ThrowArchive(CArchiveException::badClass,
                     std::string("class not registered: ") + object.GetRuntimeClassName());
    WriteClass(*runtimeClass);
    // The object takes its index before Serialize() runs, so objects nested in it come after. Two
    // plain objects of class A and one of B give A 1, its objects 2 and 3, B 4 and its object 5.
    AddMapEntry(nullptr);
    object.Serialize(*this);
}

const CRuntimeClass& CArchive::ReadClass()
{
    const quint16 tag = ReadLittleEndian<quint16>();
    if (tag == kNewClassTag) {
        const quint16 schema = ReadLittleEndian<quint16>();
        const quint16 nameLength = ReadLittleEndian<quint16>();
        // Checked before the name is allocated and read.
        if (nameLength > kMaxClassName)
            ThrowArchive(CArchiveException::badClass,
                         "class name of " + std::to_string(nameLength) + " bytes");
        std::string name(nameLength, '\0');
        Read(name.data(), nameLength);
        const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
        if (!runtimeClass)
            ThrowArchive(CArchiveException::badClass, "unknown class name \"" + name + "\"");
        if (schema != runtimeClass->m_wSchema)
            ThrowArchive(CArchiveException::badSchema,
                         "class " + name + " with schema " + std::to_string(schema));
        // Adds the entry that WriteClass() added at this point, so that later tags find the class
        // under the same index.
        AddMapEntry(runtimeClass);
        return *runtimeClass;
    }

    quint32 index = 0;
    if (tag == kBigObjectTag) {
        const quint32 bigTag = ReadLittleEndian<quint32>();
        // Without the top bit the value would name an object, and this archive keeps no objects to
        // refer back to.
        if (!(bigTag & kBigClassTag))
            ThrowArchive(CArchiveException::badClass, "reference to an earlier object");
        index = bigTag & ~kBigClassTag;
    } else if (tag & kClassTag) {
        index = tag & ~kClassTag;
    } else if (tag == kNullTag) {
        ThrowArchive(CArchiveException::badClass, "null object reference");
    } else {
        ThrowArchive(CArchiveException::badClass, "reference to an earlier object");
    }
    // Index 0 and the entries of objects hold nullptr, so a tag that points at one of them is
    // refused like one past the end.
    if (index >= m_map.size() || m_map[index] == nullptr)
        ThrowArchive(CArchiveException::badIndex, "class tag " + std::to_string(index) + " names no class");
    return *m_map[index];
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass* requested)
{
    const CRuntimeClass& runtimeClass = ReadClass();
    // The addresses must be equal: an object of a derived class is refused too.
    if (requested && &runtimeClass != requested)
        ThrowArchive(CArchiveException::badClass,
                     std::string("object of class ") + runtimeClass.m_lpszClassName + " where "
                         + requested->m_lpszClassName + " was expected");
    std::unique_ptr<CObject> object = runtimeClass.m_pfnCreateObject();
    // Must stay ahead of Serialize(), as in WriteObject(); otherwise the classes of nested objects
    // would get other indexes than the file's tags use.
    AddMapEntry(nullptr);
    object->Serialize(*this);
    return object;
}
