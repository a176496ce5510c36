// The byte format of CArchive: integers, every string form, counts and object tags.
#include "archivetestutil.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The character is a single UTF-16 code unit, so the result's size() is exactly n and can be set
// right on a length limit.
QString Repeat(char16_t c, qsizetype n) { return QString(n, QChar(c)); }

// One string length, counted in UTF-16 code units and not in bytes, with the header it must be
// given.
struct WrittenString {
    qsizetype length;
    const char* prefix; // bytes before the code units
};

TEST(ArchiveFormat, StringsAreWrittenWithTheShortestLengthForm)
{
    // FF FE FF marks UTF-16 text. A length up to 254 follows in one byte; FF there announces a
    // 16-bit length, and FFFF in that place a 32-bit one. So 300, which is 0x012C, becomes FF 2C
    // 01. The 16-bit form ends at 0xFFFD, since FF followed by the word 0xFFFE has the same bytes
    // as the UTF-16 marker. The rows sit on both sides of each limit.
    const std::vector<WrittenString> cases = {
        {0, "FF FE FF 00"},
        {3, "FF FE FF 03"},
        {254, "FF FE FF FE"},
        {255, "FF FE FF FF FF 00"},
        {300, "FF FE FF FF 2C 01"},
        {0xFFFD, "FF FE FF FF FD FF"},
        {0xFFFE, "FF FE FF FF FF FF FE FF 00 00"},
        {0x10000, "FF FE FF FF FF FF 00 00 01 00"},
    };
    for (const auto& c : cases) {
        const QString text = Repeat(u'\x263A', c.length);
        const QByteArray bytes = Store([&](CArchive& ar) { ar << text; });
        // Comparing hex text makes a failure show the differing bytes in readable form.
        EXPECT_EQ(bytes.toHex(' '), (Hex(c.prefix) + Utf16(text)).toHex(' ')) << c.length;
        QString back;
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> back; }), 0) << c.length;
        EXPECT_EQ(back, text) << c.length;
    }
    // Plain ASCII is stored as UTF-16 too; the single-byte forms in the next test are only read.
    EXPECT_EQ(Store([](CArchive& ar) { ar << QStringLiteral("abc"); }), Hex("FF FE FF 03 61 00 62 00 63 00"));
}

TEST(ArchiveFormat, EveryStringFormIsRead)
{
    struct ReadCase {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const QByteArray bytes300(300, 'z');
    // The reader must also take forms that the writer does not choose, such as a 16-bit length for
    // three characters. A UTF-16 length counts code units, so the single character U+1F600 has
    // length 2 and is stored as D83D DE00. In the code page row, byte 80 becomes U+20AC, while the
    // undefined byte 81 keeps its value as U+0081.
    const std::vector<ReadCase> cases = {
        {"single byte, 1-byte length", Hex("03 61 62 63"), QStringLiteral("abc")},
        {"single byte, empty", Hex("00"), QString()},
        {"single byte, 2-byte length", Hex("FF 2C 01") + bytes300, QString(300, u'z')},
        {"single byte, 4-byte length", Hex("FF FF FF 02 00 00 00 68 69"), QStringLiteral("hi")},
        // Windows-1252: the euro sign, typographic quotes, an undefined byte, Latin-1 above.
        {"single byte, code page", Hex("05 80 93 94 81 E9"), QStringLiteral(u"\u20AC\u201C\u201D\u0081\u00E9")},
        {"UTF-16, 2-byte length", Hex("FF FE FF FF 03 00 61 00 62 00 63 00"), QStringLiteral("abc")},
        {"UTF-16, 4-byte length", Hex("FF FE FF FF FF FF 01 00 00 00 AC 20"), QStringLiteral(u"\u20AC")},
        {"UTF-16, surrogate pair", Hex("FF FE FF 02 3D D8 00 DE"), QStringLiteral(u"\U0001F600")},
    };
    // Each row is read through each kind of source, as the way the bytes arrive must not change
    // the text.
    for (ArchiveSource source : kArchiveSources) {
        for (const auto& c : cases) {
            QString text;
            EXPECT_EQ(Load(c.bytes, [&](CArchive& ar) { ar >> text; }, source), 0) << c.name << ", " << SourceName(source);
            EXPECT_EQ(text, c.expected) << c.name << ", " << SourceName(source);
        }
    }
}

TEST(ArchiveFormat, IntegersAndCountsAreLittleEndian)
{
    const QByteArray bytes = Store([](CArchive& ar) {
        // The negative 64-bit value checks the sign extension: its low half is 80 06 1B B9 and the
        // upper four bytes are FF.
        ar << static_cast<qint32>(-2) << static_cast<quint32>(0x01020304u) << static_cast<qint64>(-1189411200);
        ar.WriteCount(0);
        // A count is written in 16 bits up to 0xFFFE, because FFFF is the sign that a 32-bit count
        // follows. That is why 0xFFFF itself already takes six bytes. String lengths differ here,
        // as they leave the 16-bit form one value earlier.
        ar.WriteCount(0xFFFE);
        ar.WriteCount(0xFFFF);
        ar.WriteCount(0x12345678);
    });
    EXPECT_EQ(bytes.toHex(' '), Hex("FE FF FF FF  04 03 02 01  80 06 1B B9 FF FF FF FF"
                                    "00 00  FE FF  FF FF FF FF 00 00  FF FF 78 56 34 12")
                                    .toHex(' '));

    // Counts are read back in both forms, bounded by what follows them.
    const QByteArray counts = Hex("02 00  FF FF 03 00 00 00") + QByteArray(8, '\0');
    std::vector<quint32> read;
    Load(counts, [&](CArchive& ar) {
        read.push_back(ar.ReadCount());
        read.push_back(ar.ReadCount());
    });
    EXPECT_EQ(read, (std::vector<quint32>{2, 3}));
}

TEST(ArchiveFormat, ValuesAcrossTheBufferBoundaryRoundTrip)
{
    // Odd sizes so that integers and strings straddle the buffer refills, several times.
    const int values = static_cast<int>(3 * CArchive::kBufferSize / 9);
    // The length is in code units of two bytes each, so this one string takes more than twice the
    // buffer.
    const QString longText = Repeat(u'\xE9', static_cast<int>(CArchive::kBufferSize) + 5000);
    const QByteArray bytes = Store([&](CArchive& ar) {
        for (int i = 0; i < values; ++i)
            ar << static_cast<quint8>(i) << static_cast<qint64>(i) * 1000003;
        ar << longText << static_cast<qint32>(77);
    });
    // Each pair takes 1 + 8 bytes, the string a header of 10 and two bytes per unit, the last
    // integer 4. The 10 is the header of the 32-bit length form, so this line holds only while
    // longText has at least 0xFFFE units; a much smaller kBufferSize would change it.
    ASSERT_EQ(bytes.size(), values * 9 + 10 + 2 * longText.size() + 4);
    for (ArchiveSource source : kArchiveSources) {
        // One flag gathers the result of all the pairs, so that a single misread byte gives one
        // failure and not thousands.
        bool equal = true;
        QString text;
        qint32 last = 0;
        EXPECT_EQ(Load(
                      bytes,
                      [&](CArchive& ar) {
                          for (int i = 0; i < values; ++i) {
                              quint8 b = 0;
                              qint64 v = 0;
                              ar >> b >> v;
                              // The byte wraps around at 256 just as it did when stored, hence the
                              // same cast on the comparing side.
                              equal = equal && b == static_cast<quint8>(i) && v == static_cast<qint64>(i) * 1000003;
                          }
                          ar >> text >> last;
                      },
                      source),
                  0)
            << SourceName(source);
        EXPECT_TRUE(equal) << SourceName(source);
        EXPECT_EQ(text, longText) << SourceName(source);
        EXPECT_EQ(last, 77) << SourceName(source);
    }
}

TEST(ArchiveFormat, StringsOfALoadAreIndependentValues)
{
    // The mix covers an empty string, one with a surrogate pair and one of 300 characters, which
    // needs the longer length form.
    const std::vector<QString> written = {QStringLiteral("first"), QString(), QStringLiteral(u"caf\u00E9 \U0001F600"),
                                          Repeat(u'x', 300), QStringLiteral("last")};
    const QByteArray bytes = Store([&](CArchive& ar) {
        for (const QString& text : written)
            ar << text;
    });
    std::vector<QString> read(written.size());
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
                  for (QString& text : read)
                      ar >> text;
              }),
              0);
    ASSERT_EQ(read, written);
    // Each is terminated where it ends, as every string that Qt makes is.
    for (const QString& text : read)
        EXPECT_EQ(text.utf16()[text.size()], 0) << text.toStdString();

    // From here on the strings are changed one after another in different ways: grown, altered in
    // place, replaced at equal length. The checks below would show a change that runs over into a
    // neighbour.
    read[0].append(QStringLiteral(" and more"));
    read[2][0] = u'K';
    read[3].replace(0, 1, QStringLiteral("y"));
    // The copy is taken before the original is erased, so it must stay valid without the element
    // it came from.
    const QString copy = read[4];
    read.erase(read.begin() + 4); // the copy keeps the block alive on its own
    EXPECT_EQ(read[0], QStringLiteral("first and more"));
    EXPECT_EQ(read[2], QStringLiteral(u"Kaf\u00E9 \U0001F600"));
    EXPECT_EQ(read[3], QStringLiteral("y") + Repeat(u'x', 299));
    EXPECT_EQ(copy, QStringLiteral("last"));
    read.clear();
    QString last = copy;
    last += u'!'; // the only one left: it may grow inside the block
    EXPECT_EQ(last, QStringLiteral("last!"));
    // Copying a QString shares its data, so last began with the same data as copy. The append must
    // leave the text of copy as it was.
    EXPECT_EQ(copy, QStringLiteral("last"));
}

// Old single-byte strings need twice their size in memory; a file made only of them fills the
// shared block, and the rest are read into allocations of their own.
TEST(ArchiveFormat, SingleByteStringsBeyondTheSharedBlockAreReadWhole)
{
    QByteArray bytes;
    std::vector<QString> expected;
    for (int i = 0; i < 200; ++i) {
        // Padding on the left gives each string the same 40 bytes in length but its own number at
        // the end, so strings read in the wrong order or over each other are noticed.
        const QByteArray text = QByteArray::number(i).rightJustified(40, 'a');
        // A length of 40 is below FF and fits the one-byte form. The 200 strings make 200 * 41 =
        // 8200 bytes of input, but their text needs 200 * 80 = 16000 bytes as UTF-16.
        bytes += static_cast<char>(text.size()) + text;
        expected.push_back(QString::fromLatin1(text));
    }
    // All the strings stay alive until the comparison, so one that a later read overwrites would
    // be found.
    std::vector<QString> read(expected.size());
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
                  for (QString& text : read)
                      ar >> text;
              }),
              0);
    EXPECT_EQ(read, expected);
}

// A comparing archive stores into nothing: it tells whether what it was given equals the
// device's bytes, whole, including across its buffer refills.
TEST(ArchiveFormat, AComparingArchiveTellsWhetherTheStoredBytesAreTheDevices)
{
    const QString longText = Repeat(u'\xE9', static_cast<int>(CArchive::kBufferSize) + 3);
    // The same calls first produce the stored bytes and later run against the comparing archive,
    // so any difference comes from the device's content alone.
    const auto write = [&](CArchive& ar) { ar << static_cast<qint32>(2) << longText << QStringLiteral("tail"); };
    const QByteArray stored = Store(write);
    QByteArray changedEarly = stored;
    // The first four bytes are the integer, so index 5 is the FE in the string's marker, which
    // becomes FF.
    changedEarly[5] = static_cast<char>(changedEarly[5] ^ 1);
    QByteArray changedLate = stored;
    // The last byte is the zero upper half of the final letter of "tail". It lies behind more than
    // two buffers of data, so this row fails if only the beginning is compared.
    changedLate[changedLate.size() - 1] = 'X';
    struct Case {
        const char* name;
        QByteArray device;
        bool same;
    } cases[] = {
        {"the same bytes", stored, true},
        {"a byte changed early", changedEarly, false},
        {"a byte changed at the end", changedLate, false},
        {"the device is shorter", stored.chopped(1), false},
        {"the device has more", stored + 'x', false},
        {"an empty device", QByteArray(), false},
    };
    for (const Case& c : cases) {
        // QBuffer works on the array it is given, so each row gets its own copy, which can be held
        // against c.device afterwards.
        QByteArray bytes = c.device;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        CArchive ar(buffer, CArchive::compare);
        write(ar);
        // Close comes before IsSame because a device with more bytes than were written can be
        // recognised only once the writing has ended.
        ar.Close();
        EXPECT_EQ(ar.IsSame(), c.same) << c.name;
        EXPECT_EQ(bytes, c.device) << c.name; // nothing written

        // The same comparison on a stream must give the same answer, including for the device that
        // is one byte short or long.
        CStreamDevice stream(c.device);
        CArchive streamed(stream, CArchive::compare);
        write(streamed);
        streamed.Close();
        EXPECT_EQ(streamed.IsSame(), c.same) << c.name << ", stream";
    }
}

// Lengths and counts beyond the end of the data are refused before anything is allocated.
TEST(ArchiveFormat, AbsurdLengthsAndCountsAreArchiveErrors)
{
    struct BadCase {
        const char* name;
        QByteArray bytes;
        // Each row brings its own reading call, since strings, the two kinds of count and plain
        // integers take different paths through the archive.
        std::function<void(CArchive&)> read;
    };
    auto readString = [](CArchive& ar) {
        QString s;
        ar >> s;
    };
    // Each row promises more than it holds. In "count beyond the data" FFFF announces the 32-bit
    // count 0x10000000, with two bytes left; the string cut short claims 5 units, 10 bytes, and
    // has 4. The negative count must be refused in the same way as one that is too large.
    const std::vector<BadCase> cases = {
        {"UTF-16 length 0x7FFFFFFF", Hex("FF FE FF FF FF FF FF FF FF 7F 00 00"), readString},
        {"single-byte length 0xFFFFFFF0", Hex("FF FF FF F0 FF FF FF 41 42"), readString},
        {"string cut short", Hex("FF FE FF 05 61 00 62 00"), readString},
        {"single-byte string cut short", Hex("04 61 62"), readString},
        {"length bytes cut short", Hex("FF FE FF FF 2C"), readString},
        {"count beyond the data", Hex("FF FF 00 00 00 10 00 00"), [](CArchive& ar) { ar.ReadCount(); }},
        {"32-bit count beyond the data", Hex("E8 03 00 00 00 00"), [](CArchive& ar) { ar.ReadCount32(); }},
        {"negative 32-bit count", Hex("FF FF FF FF 00"), [](CArchive& ar) { ar.ReadCount32(); }},
        {"integer cut short", Hex("01 02 03"), [](CArchive& ar) {
             qint32 v;
             ar >> v;
         }},
    };
    for (ArchiveSource source : kArchiveSources) {
        for (const auto& c : cases) {
            // EXPECT_THROW would check only the type of the exception. The catch also checks its
            // cause, and ADD_FAILURE reports a read that went through.
            try {
                Load(c.bytes, c.read, source);
                ADD_FAILURE() << c.name << ", " << SourceName(source) << ": no error";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << c.name << ", " << SourceName(source);
            }
        }
    }
}

// A registered class with the shape of a stored record: three texts and a time.
class CTestItem : public CObject {
public:
    // This is the name that goes into the stored class description, so the byte tests below depend
    // on its spelling and on its length of 9.
    static constexpr const char* kClassName = "CTestItem";
    // The description is a local static, built at the first call. The registration object below
    // can therefore use it while the program's globals are still being initialized. The 0 is the
    // schema, which a file must match, and the plus sign turns the lambda into a plain function
    // pointer.
    static const CRuntimeClass* GetThisClass()
    {
        static const CRuntimeClass runtimeClass{
            kClassName, 0, +[]() -> std::unique_ptr<CObject> { return std::make_unique<CTestItem>(); }};
        return &runtimeClass;
    }
    const char* GetRuntimeClassName() const override { return kClassName; }
    // The fields carry no names or tags in the file, so their order is the format. Both branches
    // and ItemFields must keep the same order.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_strUrl << m_strTitle << m_strDescription << m_timeAdded;
        else
            ar >> m_strUrl >> m_strTitle >> m_strDescription >> m_timeAdded;
    }

    QString m_strUrl;
    QString m_strTitle;
    QString m_strDescription;
    qint64 m_timeAdded = 0;
};
// ReadObject finds a class by the name in the file, so the registration has to exist before the
// first test reads an object; as a global it is set up before main runs.
const CClassRegistration g_testItemClass(*CTestItem::GetThisClass());

// The class description of a new class: the new-class tag, the schema, the name's length
// and the name.
QByteArray ClassDescription(const char* name, quint16 schema = 0)
{
    const auto length = static_cast<quint16>(std::strlen(name));
    // The 16-bit values are put together by hand, low byte first, so the expected bytes do not
    // come from the archive being tested. For CTestItem this gives FF FF 00 00 09 00 and the nine
    // letters.
    return Hex("FF FF") + QByteArray(1, static_cast<char>(schema & 0xFF)) + QByteArray(1, static_cast<char>(schema >> 8))
        + QByteArray(1, static_cast<char>(length & 0xFF)) + QByteArray(1, static_cast<char>(length >> 8))
        + QByteArray(name);
}

// The fields of a CTestItem with the given address, empty texts and the time 1.
QByteArray ItemFields(const char* url)
{
    const QString u = QString::fromLatin1(url);
    // The address length is written as a single byte, so this works for up to 254 characters. For
    // "a" the result is FF FE FF 01 61 00, two empty strings of four bytes each and the time in
    // eight bytes, 22 in all.
    return Hex("FF FE FF") + QByteArray(1, static_cast<char>(u.size())) + Utf16(u) + Hex("FF FE FF 00 FF FE FF 00")
        + Hex("01 00 00 00 00 00 00 00");
}

TEST(ArchiveFormat, ObjectsCarryTheClassDescriptionOnceThenAClassTag)
{
    CTestItem first;
    first.m_strUrl = QStringLiteral("a");
    first.m_timeAdded = 1;
    CTestItem second;
    second.m_strUrl = QStringLiteral("b");
    second.m_timeAdded = 1;
    const QByteArray bytes = Store([&](CArchive& ar) {
        ar.WriteObject(first);
        ar.WriteObject(second);
        ar.WriteObject(first); // written in full again, never as a back-reference
    });
    // The tag 01 80 is the word 0x8001: the high bit says class and the rest is its index in the
    // archive's map. Index 0 is the null entry, so the first class gets 1 and keeps it however
    // many objects follow.
    const QByteArray expected = Hex("FF FF 00 00 09 00") + QByteArray("CTestItem") + ItemFields("a")
        + Hex("01 80") + ItemFields("b") + Hex("01 80") + ItemFields("a");
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));

    std::vector<QString> urls;
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
                  for (int i = 0; i < 3; ++i)
                      urls.push_back(ar.ReadObject<CTestItem>()->m_strUrl);
              }),
              0);
    EXPECT_EQ(urls, (std::vector<QString>{"a", "b", "a"}));
}

TEST(ArchiveFormat, BadObjectTagsAreArchiveErrors)
{
    const QByteArray description = ClassDescription("CTestItem");
    struct TagCase {
        const char* name;
        QByteArray bytes;
        CArchiveException::Cause cause;
    };
    // A tag is a 16-bit word. 0 is null, a clear high bit refers to an earlier object, a set one
    // names a class, and FFFF starts a new class. 7FFF announces a 32-bit tag with the same
    // meaning, where the top bit marks a class. References to objects are refused as badClass,
    // while a class tag whose index holds no class gives badIndex, as with 02 80, where entry 2 is
    // the first object.
    std::vector<TagCase> cases = {
        {"null reference", Hex("00 00") + ItemFields("a"), CArchiveException::badClass},
        {"back-reference to the first object", description + ItemFields("a") + Hex("02 00"),
         CArchiveException::badClass},
        {"big back-reference", description + ItemFields("a") + Hex("FF 7F 02 00 00 00"),
         CArchiveException::badClass},
        {"class tag before any class", Hex("01 80") + ItemFields("a"), CArchiveException::badIndex},
        {"class tag naming an object", description + ItemFields("a") + Hex("02 80"),
         CArchiveException::badIndex},
        {"unknown class name", ClassDescription("CPodcast") + ItemFields("a"),
         CArchiveException::badClass},
        {"class name in another case", ClassDescription("ctestitem"),
         CArchiveException::badClass},
        {"schema mismatch", ClassDescription("CTestItem", 1) + ItemFields("a"),
         CArchiveException::badSchema},
        {"absurd class name length", Hex("FF FF 00 00 FF FF") + QByteArray(100, 'C'),
         CArchiveException::badClass},
    };
    // A class tag one past the last map entry: the map holds the null entry, the class and
    // one entry per object read, so after n objects its size is n + 2. Cases in both tag
    // forms and at several map sizes, some of them where the map is exactly full.
    for (int objects = 1; objects <= 6; ++objects) {
        QByteArray bytes = description + ItemFields("a");
        for (int i = 1; i < objects; ++i)
            bytes += Hex("01 80") + ItemFields("b");
        // After one object the map holds null, the class and the object, so its size is 3 and the
        // last valid index is 2. The tag then becomes 03 80, or FF 7F 03 00 00 80 in the long
        // form.
        const auto size = static_cast<char>(objects + 2);
        cases.push_back({"class tag naming the map size", bytes + QByteArray(1, size) + Hex("80") + ItemFields("c"),
                         CArchiveException::badIndex});
        cases.push_back({"long class tag naming the map size",
                         bytes + Hex("FF 7F") + QByteArray(1, size) + Hex("00 00 80") + ItemFields("c"),
                         CArchiveException::badIndex});
    }
    for (const auto& c : cases) {
        try {
            Load(c.bytes, [&](CArchive& ar) {
                // Reading goes on until the bytes run out, so the valid objects in front are read
                // first and fill the map before the bad tag is reached.
                while (ar.GetBytesLeft() > 0)
                    ar.ReadObject<CTestItem>();
            });
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.name << ": " << e.what();
        }
    }

    // A class tag in the long form names the class as well as the short one.
    std::vector<QString> urls;
    // FF 7F leads in the 32-bit tag 0x80000001, which is class 1 again.
    Load(description + ItemFields("a") + Hex("FF 7F 01 00 00 80") + ItemFields("b"), [&](CArchive& ar) {
        urls.push_back(ar.ReadObject<CTestItem>()->m_strUrl);
        urls.push_back(ar.ReadObject<CTestItem>()->m_strUrl);
    });
    EXPECT_EQ(urls, (std::vector<QString>{"a", "b"}));
}

// A device that takes a fixed number of bytes and then fails, as a full disk does.
class CFullDevice : public QIODevice {
public:
    // The device opens itself for writing, so it can be handed to an archive straight away.
    explicit CFullDevice(qint64 room) : m_nRoom(room) { open(QIODevice::WriteOnly); }
    qint64 m_nRoom;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // The write that crosses the limit is taken in part and reports the smaller number; only the
    // next one returns -1. A writer thus meets both a short write and an outright error.
    qint64 writeData(const char*, qint64 size) override
    {
        if (m_nRoom <= 0)
            return -1;
        const qint64 n = std::min(size, m_nRoom);
        m_nRoom -= n;
        return n;
    }
};

TEST(ArchiveFormat, AWriteFailureIsAFileError)
{
    CFullDevice device(5000);
    CArchive ar(device, CArchive::store);
    // The loop stores 40000 bytes and the device takes 5000. Close is inside the checked block
    // because an archive that buffers may meet the failure only when it hands over its last bytes.
    EXPECT_THROW(
        {
            for (int i = 0; i < 10000; ++i)
                ar << static_cast<qint32>(i);
            ar.Close();
        },
        CFileException);
}

} // namespace
