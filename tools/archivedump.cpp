// archivedump FILE                 prints the archive FILE as one JSON object (UTF-8)
// archivedump --write IN.json OUT  writes the archive OUT from such JSON (version 2)
//
// Both go through the system's own loading and saving code. A read that fails part-way
// prints what it left, reports the error on stderr and exits with 1.
#include "store/archivecontents.h"
#include "store/archivejson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cstdio>

namespace {

int Usage()
{
    std::fputs("usage: archivedump FILE\n"
               "       archivedump --write IN.json OUT\n",
               stderr);
    return 2;
}

void PrintError(const QString& message) { std::fprintf(stderr, "archivedump: %s\n", qPrintable(message)); }

int Dump(const QString& path)
{
    CArchiveContents contents;
    const CArchiveResult result = LoadPodcastArchive(path, contents);
    if (result.nStatus == ARCHIVE_MISSING || result.nStatus == ARCHIVE_NOT_OPENED) {
        PrintError(result.strError);
        return 2;
    }
    const QByteArray json = QJsonDocument(ArchiveToJson(contents)).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    if (result.nStatus != ARCHIVE_OK) {
        PrintError(result.strError);
        return 1;
    }
    return 0;
}

int Write(const QString& jsonPath, const QString& archivePath)
{
    QFile input(jsonPath);
    if (!input.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("%1: %2").arg(jsonPath, input.errorString()));
        return 2;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        PrintError(QStringLiteral("%1: not a JSON object (%2 at offset %3)")
                       .arg(jsonPath, parseError.errorString())
                       .arg(parseError.offset));
        return 1;
    }
    CArchiveContents contents; // keeps its podcasts: retention "for ever"
    QString error;
    if (!ArchiveFromJson(document.object(), contents, error)) {
        PrintError(QStringLiteral("%1: %2").arg(jsonPath, error));
        return 1;
    }
    const CArchiveResult result = SavePodcastArchive(archivePath, contents);
    if (result.nStatus != ARCHIVE_OK) {
        PrintError(result.strError);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 1 && !args[0].startsWith(u'-'))
        return Dump(args[0]);
    if (args.size() == 3 && args[0] == u"--write")
        return Write(args[1], args[2]);
    return Usage();
}
