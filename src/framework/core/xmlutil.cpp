/*
 * Helpers shared by the XML parsers: set-up of libxml2, white space and error text handling, and
 * the input side of a file read. BlanksBeforeDeclaration finds what to cut from a document's first
 * bytes, and ReadXmlFileBlock then feeds the remaining head and the file to the parser.
 */
#include "framework/core/xmlutil.h"

#include <algorithm>
#include <cstring>
#include <mutex>

void EnsureXmlInitialised()
{
    static std::once_flag once;
    // Threads arriving during the first call wait until it has finished.
    std::call_once(once, [] { xmlInitParser(); });
}

namespace {

// An empty handler is needed, since passing null would bring back libxml2's own printing one.
void IgnoreXmlError(void*, const char*, ...) {}

} // namespace

void SilenceXmlGenericErrors()
{
    // libxml2 keeps this handler per thread.
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlError);
}

// True for an empty text as well.
bool IsXmlBlank(std::string_view text)
{
    for (char c : text)
        if (!IsXmlSpace(c))
            return false;
    return true;
}

std::string_view TrimXmlSpace(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsXmlSpace(text[begin]))
        ++begin;
    while (end > begin && IsXmlSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

QString XmlToQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString XmlErrorText(const xmlError* error, const QString& fallback)
{
    if (!error || !error->message)
        return fallback;
    // The message is trimmed because libxml2 ends its messages with a line feed.
    return QStringLiteral("line %1: %2").arg(error->line).arg(XmlToQString(error->message).trimmed());
}

int ReadXmlFileBlock(void* context, char* buffer, int len)
{
    auto* source = static_cast<CXmlFileSource*>(context);
    // Returning -1 makes the parser fail; the aborted mark lets the reader tell this from a real
    // read error.
    if (source->abort && source->abort->load(std::memory_order_relaxed)) {
        source->aborted = true;
        return -1;
    }
    if (!source->head.isEmpty()) {
        // With 4094 bytes in head and len 4000, the first call gives 4000, the next 94, and the
        // one after reads the file.
        const int n = static_cast<int>(std::min<qsizetype>(len, source->head.size()));
        std::memcpy(buffer, source->head.constData(), static_cast<size_t>(n));
        source->head.remove(0, n);
        return n;
    }
    return static_cast<int>(source->file.read(buffer, len));
}

CXmlBlankRun BlanksBeforeDeclaration(QByteArrayView start)
{
    start = start.first(std::min(start.size(), kXmlStartBytes));
    const qsizetype offset = start.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype end = offset;
    while (end < start.size() && IsXmlSpace(start[end]))
        ++end;
    // Blanks without a declaration after them are left alone, as are blanks filling the whole
    // examined start. A byte order mark, two line feeds and "<?xml" give offset 3 and length 2, so
    // the mark stays.
    if (end == offset || !start.sliced(end).startsWith("<?xml"))
        return {};
    return {offset, end - offset};
}
