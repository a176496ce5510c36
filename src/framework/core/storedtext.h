// Long texts of records that may stay in the bytes of the file they were loaded from.
//
// A library of a hundred thousand episodes carries some 120 MB of descriptions and summaries
// in its archive, and a session shows a handful of them. An archive loaded from a file maps
// the file (CStoredBytes) and such a text keeps only where its UTF-16 code units lie in it;
// the text is made when it is asked for, and the bytes are written back as they are when the
// archive is saved. Any other text is held as a QString.
//
// A CStoredText is a value like a QString: copies share, every const member may be used from
// several threads at once, and assigning a QString replaces whatever it held.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

class QIODevice;

// Bytes that never change while anything refers to them: a file mapped read-only, or a copy
// of a device's bytes held in memory.
class CStoredBytes {
public:
    // All bytes of the device from its position on: mapped when it is an open file (the
    // pages are read once, together), shared when it is a buffer in memory. Null when the
    // device is neither, or the file cannot be mapped; the caller then reads it as a stream.
    //
    // The mapping of a file stays valid when the file is replaced (a save writes a new file
    // and renames it over the old one), but not when another program truncates it in place.
    static std::shared_ptr<const CStoredBytes> Take(QIODevice& device);
    ~CStoredBytes();
    CStoredBytes(const CStoredBytes&) = delete;
    CStoredBytes& operator=(const CStoredBytes&) = delete;

    const char* Data() const { return m_pData; }
    qint64 Size() const { return m_nSize; }

private:
    CStoredBytes() = default;

    const char* m_pData = nullptr;
    qint64 m_nSize = 0;
    void* m_pMapping = nullptr; // the whole mapping (page aligned), when mapped
    size_t m_nMappingSize = 0;
    QByteArray m_copy;          // the bytes, when held in memory
};

class CStoredText {
public:
    CStoredText() = default;
    CStoredText(const QString& text) : m_text(text) {} // NOLINT: a text is a stored text
    CStoredText(QString&& text) : m_text(std::move(text)) {} // NOLINT
    CStoredText(const char* utf8) : m_text(QString::fromUtf8(utf8)) {} // NOLINT

    // The text of length UTF-16 code units, little-endian, at utf16 inside bytes (no
    // alignment needed).
    static CStoredText InBytes(std::shared_ptr<const CStoredBytes> bytes, const char* utf16, qsizetype length);

    // The text; made from the stored code units at each call when it is held there.
    QString Get() const;
    operator QString() const { return Get(); } // NOLINT: read wherever a QString is
    qsizetype size() const { return m_pUtf16 ? m_nLength : m_text.size(); }
    bool isEmpty() const { return size() == 0; }

    // The little-endian UTF-16 code units in the stored bytes; nullptr when the text is held
    // as a QString.
    const char* StoredUtf16() const { return m_pUtf16; }

    // The two hold the very same text: the same stored code units, or one shared QString
    // (not only equal texts).
    bool IsSameTextAs(const CStoredText& other) const
    {
        return m_pUtf16 ? m_pUtf16 == other.m_pUtf16 && m_nLength == other.m_nLength
                        : !other.m_pUtf16 && m_text.constData() == other.m_text.constData();
    }

    friend bool operator==(const CStoredText& a, const CStoredText& b);
    friend bool operator==(const CStoredText& a, const QString& b);
    friend bool operator==(const CStoredText& a, const char* utf8) { return a == QString::fromUtf8(utf8); }

private:
    QString m_text;
    std::shared_ptr<const CStoredBytes> m_pBytes; // keeps m_pUtf16 valid
    const char* m_pUtf16 = nullptr;
    qsizetype m_nLength = 0;
};
