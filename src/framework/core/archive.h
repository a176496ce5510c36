// Binary archive over a file: the serialisation format that stored files of the system use.
//
// Encoding: little-endian integers; strings as tagged UTF-16 (written FF FE FF, a length in
// 1, 1+2 or 3+4 bytes, then the code units); older single-byte strings are read and decoded
// as Windows-1252, the Western code page of the programs that wrote such files; element
// counts in 2 bytes, or FF FF and 4 bytes; objects behind a class tag (FF FF + schema + name
// for the first object of a class, 0x8000 | class index for later ones).
//
// Errors of the format and of the file are thrown as CArchiveException / CFileException.
// They are meant to be caught by the guard around one whole load or save, never to leave it.
#pragma once

#include "framework/core/object.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

class QIODevice;

// Base of the archive's own errors, so that one guard catches both kinds.
class CException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CArchiveException : public CException {
public:
    enum Cause {
        generic,
        endOfFile,  // fewer bytes left than a length or a read needs
        badIndex,   // a class tag that names no class read so far
        badClass,   // unknown or unexpected class, a null or back-reference object tag
        badSchema,  // a class description with another schema than the registered one
        badFormat,  // a value the format cannot hold
    };
    CArchiveException(Cause cause, const std::string& what) : CException(what), m_cause(cause) {}
    Cause m_cause;
};

// Failure of the file underneath (read or write error, for example a full disk).
class CFileException : public CException {
public:
    using CException::CException;
};

// A serialisable class that archives can create by name. Register each one once with a
// CClassRegistration at namespace scope in the file that implements its Serialize.
struct CRuntimeClass {
    const char* m_lpszClassName;
    quint16 m_wSchema;
    std::unique_ptr<CObject> (*m_pfnCreateObject)();

    static const CRuntimeClass* FromName(std::string_view name);
};

class CClassRegistration {
public:
    explicit CClassRegistration(const CRuntimeClass& runtimeClass);
};

class CArchive {
public:
    // compare: stores, but instead of writing it compares what is stored with the bytes of
    // a device open for reading (IsSame tells the outcome), without copying anything.
    enum Mode { load, store, compare };
    // Large enough that a big archive takes few system calls (a 300 MB file: some 1,200).
    static constexpr qsizetype kBufferSize = 256 * 1024;
    // Longest class name accepted in a class description.
    static constexpr quint16 kMaxClassName = 64;

    // The device must be open for reading (load) or writing (store) and outlive the archive.
    CArchive(QIODevice& file, Mode mode);
    // Does not flush: an archive destroyed without Close() is an abandoned write.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode != load; }
    // Writes what is buffered (storing) and ends the use of the device.
    void Close();
    // compare: everything stored so far equals the device's bytes, and (once closed) the
    // device holds nothing more.
    bool IsSame() const { return m_bSame && (!m_bClosed || GetBytesLeft() == 0); }

    // The file's format version, set by the code that read or writes it, for the records
    // whose layout depends on it.
    void SetFileVersion(int version) { m_nFileVersion = version; }
    int GetFileVersion() const { return m_nFileVersion; }

    // Loading: the bytes not yet read (buffered and still in the file).
    qint64 GetBytesLeft() const;

    CArchive& operator<<(quint8 value);
    CArchive& operator<<(quint16 value);
    CArchive& operator<<(qint32 value);
    CArchive& operator<<(quint32 value);
    CArchive& operator<<(qint64 value);
    CArchive& operator<<(const QString& value);
    CArchive& operator>>(quint8& value);
    CArchive& operator>>(quint16& value);
    CArchive& operator>>(qint32& value);
    CArchive& operator>>(quint32& value);
    CArchive& operator>>(qint64& value);
    CArchive& operator>>(QString& value);

    // Element count: 2 bytes below 0xFFFF, else FF FF and 4 bytes. A count read is refused
    // when it is larger than the bytes left, since every element takes at least one byte.
    void WriteCount(quint32 count);
    quint32 ReadCount();
    // A count stored as a plain 32-bit value, refused on the same bound as ReadCount.
    quint32 ReadCount32();

    // Writes the object behind its class tag. Every call writes the object in full: this
    // archive never writes references back to an object written before.
    void WriteObject(CObject& object);
    // Reads an object of exactly the requested class (nullptr: any registered class).
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass* requested);
    template <typename T>
    std::unique_ptr<T> ReadObject()
    {
        std::unique_ptr<CObject> object = ReadObject(T::GetThisClass());
        return std::unique_ptr<T>(static_cast<T*>(object.release()));
    }

    void Write(const void* data, qsizetype size);
    void Read(void* data, qsizetype size);

private:
    template <typename T>
    void WriteLittleEndian(T value);
    template <typename T>
    T ReadLittleEndian();
    void FlushBuffer();
    void FillBuffer();
    void Compare(const char* bytes, qsizetype size);
    void CheckAvailable(qint64 size, const char* what) const;
    void WriteUtf16Header(qsizetype length);
    // The length of the string that follows, and whether it is UTF-16.
    quint32 ReadStringHeader(bool& unicode);
    QString ReadUtf16(quint32 length);
    QString ReadSingleByte(quint32 length);
    void WriteClass(const CRuntimeClass& runtimeClass);
    const CRuntimeClass& ReadClass();
    void AddMapEntry(const CRuntimeClass* runtimeClass);

    QIODevice* m_pFile;
    Mode m_mode;
    bool m_bClosed = false;
    bool m_bSame = true; // compare
    int m_nFileVersion = 0;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_nBufferPos = 0; // next byte to read or write
    qsizetype m_nBufferEnd = 0; // end of the valid bytes (loading)
    qint64 m_nFileLeft = 0;     // bytes not yet taken from the file (loading)

    // Index 0 is the null reference; then one entry per class and per object in the order
    // they appear in the file (objects as nullptr). Class tags name positions in it.
    std::vector<const CRuntimeClass*> m_map;
    std::vector<std::pair<const CRuntimeClass*, quint32>> m_storedClasses;
};
