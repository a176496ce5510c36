// The rules that turn outside texts into names on disk (an episode's file, a podcast's
// folder, the name a file sent to the phone gets) and the state file a download reads back.
// The input holds up to three texts separated by NUL bytes: an enclosure address, a podcast
// title, and the rest is read as the text of a partial download's state file.
#include "fuzzprocess.h"

#include "download/downloadfolder.h"
#include "framework/core/urldownload.h"

#include <QByteArrayView>
#include <array>
#include <string_view>

namespace {

bool HasControlCharacter(QByteArrayView value)
{
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::array<std::string_view, 2> texts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::string_view& text : texts) {
        const size_t end = rest.find('\0');
        text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const QString url = QString::fromUtf8(texts[0].data(), static_cast<qsizetype>(texts[0].size()));
    const QString title = QString::fromUtf8(texts[1].data(), static_cast<qsizetype>(texts[1].size()));

    const QString file = SafeFileName(EpisodeFileName(url), url);
    FuzzCheck(!file.isEmpty() && !file.contains(u'/') && !file.startsWith(u'.'), "a file name stays in its folder");
    FuzzCheck(file.toUtf8().size() <= 255, "a file name fits the file system");
    FuzzCheck(!HasControlCharacter(file.toUtf8()), "a file name has no control characters");

    const QString folder = PodcastFolderBaseName(title, url);
    FuzzCheck(!folder.isEmpty() && !folder.contains(u'/') && !folder.startsWith(u'.'), "a folder is one below the root");
    FuzzCheck(!folder.startsWith(QLatin1StringView("podcast.dat"), Qt::CaseInsensitive), "no folder has the archive's name");
    FuzzCheck(folder.toUtf8().size() <= 201, "a folder name leaves room for a number");
    FuzzCheck(!HasControlCharacter(folder.toUtf8()), "a folder name has no control characters");

    // A file sent to the phone is named after the podcast and the episode (the address
    // stands in for the episode's title here), with the extension of the file on disk.
    const QString sent = SentFileName(title, url, file);
    FuzzCheck(!sent.isEmpty() && !sent.contains(u'/') && !sent.startsWith(u'.'), "a sent file stays in its folder");
    FuzzCheck(sent.toUtf8().size() <= 255, "a sent file's name fits the file system");
    FuzzCheck(!HasControlCharacter(sent.toUtf8()), "a sent file's name has no control characters");

    const CPartialDownloadState state =
        ParsePartialDownloadState(QByteArrayView(rest.data(), static_cast<qsizetype>(rest.size())));
    FuzzCheck(state.url.isEmpty() == state.validator.isEmpty(), "a state has both values or none");
    FuzzCheck(!HasControlCharacter(state.url) && !HasControlCharacter(state.validator),
              "a state's values can go into a header");
    FuzzCheck(state.validator.size() <= 1024, "a validator is no longer than a server's");
    return 0;
}
