// Small helpers shared by the host library tests.
#pragma once

#include "mediafixtures.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Lets gtest print texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller who must
// tell them apart has to check for existence.
inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces earlier content, because WriteOnly truncates. A short write counts as failure, while
// empty content succeeds with 0 == 0 and leaves an empty file.
inline bool WriteAll(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A test with a temporary folder and generated media files in it.
class MediaFolderTest : public ::testing::Test {
protected:
    // EXPECT is used because gtest's ASSERT macros need a void function. The path is returned even
    // when writing failed.
    QString Audio(FixtureFormat format, const QString& name, double seconds = 2.0, int rate = 44100, int channels = 2)
    {
        const QString path = m_dir.filePath(name);
        CAudioFixture o;
        o.m_dSeconds = seconds;
        o.m_nSampleRate = rate;
        o.m_nChannels = channels;
        QString error;
        EXPECT_TRUE(WriteAudioFixture(path, format, o, &error)) << error.toStdString();
        return path;
    }
    // A 2-second 160 x 120 video.
    QString Video(const QString& name, bool withAudio)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        EXPECT_TRUE(WriteVideoFixture(path, 2.0, 160, 120, withAudio, &error)) << error.toStdString();
        return path;
    }
    // Returns the path it was given, so it can wrap a call that creates the file.
    QString WithCover(const QString& path)
    {
        EXPECT_TRUE(AddCoverPicture(path));
        return path;
    }
    QString Bytes(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(WriteAll(path, content));
        return path;
    }

    // Made anew for each test and deleted with it, so file names need to be unique only within one
    // test.
    QTemporaryDir m_dir;
};
