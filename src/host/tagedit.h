// Shared TagLib helpers of the music-tag library and the metadata reader: text conversion
// and one careful tag writer.
#pragma once

#include <QString>
#include <optional>

#include <taglib/fileref.h>
#include <taglib/tstring.h>

// The tag fields one write changes. An unset field is left as the file has it; so is a
// set field whose value already equals what the file shows, so that a read-modify-write
// round trip never rewrites (and never truncates) a frame nobody changed.
struct CTagEdit {
    std::optional<QString> m_strTitle;
    std::optional<QString> m_strArtist;
    std::optional<QString> m_strAlbum;
    std::optional<QString> m_strGenre;
    std::optional<QString> m_strComment;
    std::optional<unsigned> m_nYear;   // 0 removes the year
    std::optional<unsigned> m_nTrack;  // 0 removes the track
};

// Writes the edit into the file's tags. An MP3 gets an ID3v2.3 tag and an ID3v1 tag, both
// with the new values, and keeps every other frame (an existing ID3v2.4 tag stays v2.4,
// because converting it would drop frames v2.3 cannot hold). Other formats get their own
// tag type. False when the file cannot be opened or saved.
bool ApplyTagEdit(const QString& path, const CTagEdit& edit);

// The leading decimal number of a text ("2021-05-03" -> 2021, "3/12" -> 3); 0 when it
// starts with no digit.
unsigned LeadingNumber(const QString& text);

QString FromTagString(const TagLib::String& text);
TagLib::String ToTagString(const QString& text);

// Opens an audio file with TagLib. Null when TagLib does not know the file type or finds no
// audio stream in it: it takes any file named ".mp3" for MPEG, so the stream properties
// are what tells audio from, say, a saved error page that must never get a tag written.
TagLib::FileRef OpenTagFile(const QString& path,
                            TagLib::AudioProperties::ReadStyle style = TagLib::AudioProperties::Average);
