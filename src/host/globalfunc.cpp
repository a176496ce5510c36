// CGlobalFunc's folder, flag and text calls. Its media calls (FFmpeg, TagLib) are in
// globalfuncmedia.cpp, so that a program calling only these links neither library.
#include "host/globalfunc.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> g_bRTLReading{false};

void CopyCut(QStringView text, char16_t (&buffer)[TEXT_BUFFER_SIZE])
{
    // One unit is kept for the zero. With 300 units and a high surrogate at index 254, n starts at
    // 255 and drops to 254, so the whole pair is left out.
    qsizetype n = std::min<qsizetype>(text.size(), TEXT_BUFFER_SIZE - 1);
    // Never keep the first half of a surrogate pair without its second half.
    if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate())
        --n;
    if (n > 0)
        std::memcpy(buffer, text.utf16(), size_t(n) * sizeof(char16_t));
    buffer[n] = 0;
}

} // namespace

QString CGlobalFunc::GetAppPath()
{
    QString path = qEnvironmentVariable("MEDIAHOST_HOME");
    // A variable that is set but empty counts as unset.
    if (path.isEmpty()) {
        QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty())
            data = QDir::homePath() + QStringLiteral("/.local/share");
        path = data + QStringLiteral("/mediahost");
    }
    // Callers can append a name directly, whether or not the variable's value already ended in a
    // slash.
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

int CGlobalFunc::IsRTLReading()
{
    // The flag stands alone and publishes no other data, so relaxed ordering is enough between
    // threads.
    return g_bRTLReading.load(std::memory_order_relaxed) ? 1 : 0;
}

void CGlobalFunc::SetRTLReading(bool rightToLeft)
{
    g_bRTLReading.store(rightToLeft, std::memory_order_relaxed);
}

void CGlobalFunc::MBtoWC(const char* text, char16_t (&buffer)[TEXT_BUFFER_SIZE])
{
    CopyCut(text ? QString::fromLocal8Bit(text) : QString(), buffer);
}

void CGlobalFunc::Utf8ToUnicode(const char* text, char16_t (&buffer)[TEXT_BUFFER_SIZE])
{
    CopyCut(text ? QString::fromUtf8(text) : QString(), buffer);
}

void CGlobalFunc::UnicodeToUtf8(QStringView text, char (&buffer)[TEXT_BUFFER_SIZE])
{
    const QByteArray utf8 = text.toUtf8();
    // n is the index of the first byte left out. For a three-byte character at bytes 253 to 255, n
    // goes from 255 to 254 to 253, where the lead byte stops the loop and 253 whole bytes remain.
    qsizetype n = std::min<qsizetype>(utf8.size(), TEXT_BUFFER_SIZE - 1);
    // A continuation byte right after the cut means the cut splits a character.
    while (n > 0 && n < utf8.size() && (uchar(utf8[n]) & 0xC0) == 0x80)
        --n;
    if (n > 0)
        std::memcpy(buffer, utf8.constData(), size_t(n));
    buffer[n] = 0;
}

void CGlobalFunc::GetSizeFromStr(quint64 bytes, QString& text)
{
    if (bytes < 1024) {
        text = QStringLiteral("%1 B").arg(bytes);
        return;
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    // The value starts in KB, matching unit 0. 3145728 bytes become 3072, then 3 with unit 1,
    // giving "3 MB". TB is the last unit, so larger sizes just get a bigger number.
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    QString number = QString::number(value, 'f', 1);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    text = number + u' ' + QLatin1String(units[unit]);
}

QString CGlobalFunc::FindExtension(const QString& path)
{
    // Both separators count, and a missing one gives -1. In "a/b.c/name" the dot at 3 lies before
    // the slash at 5, so there is no extension.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1);
}
