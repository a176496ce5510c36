// The host's send targets, phone view and transfer messages: files handed over by the
// panel's messages land in the right folder, never replace a different file, and show up
// in the phone view; drop queries answer by the table of drop targets in hosttransfer.h.
#include "hosttransfer.h"
#include "phoneview.h"
#include "sendtargets.h"
#include "targetfolder.h"

#include "eventloop.h"
#include "framework/core/wnd.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Checks how files handed to the host are stored, named, reported and shown. The first tests call
// CTargetFolder directly; the later ones send messages to CHostTransfer, which picks a folder from
// CSendTargets and may have a CPhoneView attached. Source makes the input files under a temporary
// directory, and results come back as outcomes, a report text, rows in the view or an answer in
// the LRESULT. Message parameters carry raw pointers to lists, strings and buffers, so these must
// live until HandleMessage returns.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    // QFile::open does not create folders, and callers pass paths in subfolders that do not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Comparing the count makes a short or failed write count as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty bytes as a file of length zero.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of List, so comparing with an expected list checks the sorting too. The expected
// lists put "talk (2).mp3" before "talk.mp3", as a space sorts before a dot.
QStringList Names(const CTargetFolder& folder)
{
    QStringList names;
    for (const auto& entry : folder.List())
        names << entry.m_strName;
    return names;
}

// Every test gets its own temporary directory, which QTemporaryDir removes along with the fixture.
class HostPartsTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both paths end in a slash because the tests append names to them directly. Neither
        // folder is created here.
        m_strApp = m_dir.filePath(QStringLiteral("app")) + u'/';
        m_strSources = m_dir.filePath(QStringLiteral("src")) + u'/';
    }
    // The relative path may hold subfolders, which is how two sources can share one file name.
    // EXPECT is used since ASSERT only works in functions that return void.
    QString Source(const QString& relative, const QByteArray& bytes)
    {
        const QString path = m_strSources + relative;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    QTemporaryDir m_dir;
    QString m_strApp;
    QString m_strSources;
};

} // namespace

// What a second file of the same name does to the folder.
TEST_F(HostPartsTransfer, ReceivedFilesNeverReplaceADifferentFile)
{
    // Only the second file's outcome varies; the first always goes into an empty folder and is
    // copied. The number is put before the last extension: "show.part1.mp3" becomes "show.part1
    // (2).mp3", and "README", having none, gets it at the end.
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second;
        QStringList expected; // folder content after both arrived
        CTransferResult::EOutcome secondOutcome;
    } cases[] = {
        {"talk.mp3", "AAAA", "BBBBBB", {"talk (2).mp3", "talk.mp3"}, CTransferResult::Copied},
        {"talk.mp3", "same", "same", {"talk.mp3"}, CTransferResult::AlreadyThere},
        {"README", "one", "two", {"README", "README (2)"}, CTransferResult::Copied},
        {"show.part1.mp3", "x", "y", {"show.part1 (2).mp3", "show.part1.mp3"}, CTransferResult::Copied},
        {"empty.mp3", "", "", {"empty.mp3"}, CTransferResult::AlreadyThere},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, phone1, phone2 and so on, keeps the two "talk.mp3" cases from seeing
        // each other's files.
        CTargetFolder folder(QStringLiteral("Phone"), m_dir.filePath(QStringLiteral("phone%1").arg(++n)));
        const QString a = Source(QStringLiteral("a%1/").arg(n) + QLatin1String(c.name), c.first);
        const QString b = Source(QStringLiteral("b%1/").arg(n) + QLatin1String(c.name), c.second);
        // Both files go in one call, so the second is compared with a file that this same call has
        // just stored.
        const auto results = folder.Receive({a, b});
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].m_nOutcome, CTransferResult::Copied) << results[0].m_strError.toStdString();
        EXPECT_EQ(results[1].m_nOutcome, c.secondOutcome) << results[1].m_strError.toStdString();
        EXPECT_EQ(Names(folder), c.expected);
        // Both contents are kept, each under the name its result reports.
        EXPECT_EQ(ReadBytes(results[0].m_strStored), c.first);
        // This holds for AlreadyThere as well: m_strStored then names the file that was already in
        // the folder, which has the same content.
        EXPECT_EQ(ReadBytes(results[1].m_strStored), c.second);
    }
}

TEST_F(HostPartsTransfer, ThirdCopyTakesTheNextNumberAndSizesAreListed)
{
    CTargetFolder folder(QStringLiteral("Phone"), m_strApp + QStringLiteral("Phone/"));
    // The contents are 1, 2 and 3 bytes long, so a listed size tells which source got which name:
    // the first keeps "ep.mp3", the second becomes "ep (2).mp3" and the third "ep (3).mp3".
    const auto results = folder.Receive({Source(QStringLiteral("1/ep.mp3"), "1"), Source(QStringLiteral("2/ep.mp3"), "22"),
                                         Source(QStringLiteral("3/ep.mp3"), "333")});
    for (const auto& r : results)
        EXPECT_EQ(r.m_nOutcome, CTransferResult::Copied);
    const auto entries = folder.List();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].m_strName, QStringLiteral("ep (2).mp3"));
    EXPECT_EQ(entries[0].m_nSize, 2);
    EXPECT_EQ(entries[1].m_strName, QStringLiteral("ep (3).mp3"));
    EXPECT_EQ(entries[1].m_nSize, 3);
    EXPECT_EQ(entries[2].m_strName, QStringLiteral("ep.mp3"));
    EXPECT_EQ(entries[2].m_nSize, 1);
    // No temporary copy is left behind.
    EXPECT_EQ(QDir(folder.GetFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(HostPartsTransfer, BadSourcesFailWithAReasonAndLeaveTheFolderAlone)
{
    CTargetFolder folder(QStringLiteral("Phone"), m_strApp + QStringLiteral("Phone/"));
    const QString good = Source(QStringLiteral("ok.mp3"), "fine");
    // A folder as source: the path exists, but it is not a file that can be copied.
    QDir().mkpath(m_strSources + QStringLiteral("adir"));
    // The good file comes last, so it is copied only if the three failures before it do not end
    // the run.
    const auto results =
        folder.Receive({QString(), m_strSources + QStringLiteral("missing.mp3"), m_strSources + QStringLiteral("adir"), good});
    // There is one result per source, in the order given, failed ones included.
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[size_t(i)].m_nOutcome, CTransferResult::Failed) << i;
        EXPECT_FALSE(results[size_t(i)].m_strError.isEmpty()) << i;
        // A failed file has no stored path, so callers must look at the outcome before using
        // m_strStored.
        EXPECT_TRUE(results[size_t(i)].m_strStored.isEmpty()) << i;
    }
    EXPECT_EQ(results[3].m_nOutcome, CTransferResult::Copied);
    EXPECT_EQ(Names(folder), QStringList{QStringLiteral("ok.mp3")});
    const QString summary = CTargetFolder::Summary(folder.GetName(), results);
    EXPECT_TRUE(summary.contains(QStringLiteral("1 file copied to Phone"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("3 failed"))) << summary.toStdString();

    // A folder that cannot be made (a file stands in its way) fails every file.
    WriteBytes(m_dir.filePath(QStringLiteral("blocked")), "file");
    CTargetFolder blocked(QStringLiteral("Phone"), m_dir.filePath(QStringLiteral("blocked/Phone")));
    const auto r = blocked.ReceiveFile(good);
    EXPECT_EQ(r.m_nOutcome, CTransferResult::Failed);
    // The same source was copied without trouble above, so the reason has to speak of the folder,
    // not of the file.
    EXPECT_TRUE(r.m_strError.contains(QStringLiteral("folder"))) << r.m_strError.toStdString();
}

TEST_F(HostPartsTransfer, TargetListStartsWithTheHeaderAndNamesTheFolders)
{
    CSendTargets targets(m_strApp);
    // The phone view is optional; without one the target list is still answered.
    CHostTransfer transfer(targets, nullptr);
    // wParam points to the list to fill, and lParam says whether all files are audio.
    for (LPARAM allAudio : {LPARAM(1), LPARAM(0)}) {
        CStringList list;
        LRESULT result = -1;
        ASSERT_TRUE(transfer.HandleMessage(WM_HOST_GET_TARGETS, reinterpret_cast<WPARAM>(&list), allAudio, &result));
        // The same list either way, so a target keeps its menu position.
        EXPECT_EQ(list, (QStringList{QStringLiteral("Send to"), QStringLiteral("Phone"), QStringLiteral("Music folder")}));
    }
    EXPECT_EQ(targets.GetPhone().GetFolder(), m_strApp + QStringLiteral("Phone/"));
    // The target's name and its directory differ: "Music folder" is kept in Music/.
    EXPECT_EQ(targets.GetMusic().GetFolder(), m_strApp + QStringLiteral("Music/"));
    // Find matches the exact name, upper and lower case included. It returns the address of the
    // member itself, not of a copy, and null for an unknown name.
    EXPECT_EQ(targets.Find(QStringLiteral("Music folder")), &targets.GetMusic());
    EXPECT_EQ(targets.Find(QStringLiteral("music folder")), nullptr);
}

// Every hand-over message, with where its files end up.
TEST_F(HostPartsTransfer, HandOverMessagesCopyIntoTheirTargets)
{
    CSendTargets targets(m_strApp);
    // View and transfer share one CSendTargets, so the view lists the same folders that the
    // messages fill.
    CPhoneView view(targets.GetPhone(), targets.GetMusic());
    CHostTransfer transfer(targets, &view);
    QStringList reports;
    // The handler keeps a reference to reports, which is declared after transfer and so is
    // destroyed before it; no message may be sent once the test body ends.
    transfer.SetReportHandler([&](const QString& text) { reports << text; });

    const QString music = QStringLiteral("Music folder");
    const QString unknown = QStringLiteral("Tape deck");
    // Each case uses target or code, depending on its message, and leaves the other at null or 0.
    struct Case {
        const char* what;
        UINT message;
        const QString* target; // WM_HOST_SEND_FILES
        int code;              // WM_HOST_SEND_FILES_TO
        const char* folder;    // where the file lands; nullptr: nowhere
    } cases[] = {
        {"to phone", WM_HOST_SEND_TO_PHONE, nullptr, 0, "Phone"},
        {"default target", WM_HOST_SEND_FILES, nullptr, 0, "Phone"},
        {"named music folder", WM_HOST_SEND_FILES, &music, 0, "Music"},
        {"unknown name", WM_HOST_SEND_FILES, &unknown, 0, nullptr},
        {"code 0", WM_HOST_SEND_FILES_TO, nullptr, 0, "Phone"},
        {"drop code 7", WM_HOST_SEND_FILES_TO, nullptr, 7, "Phone"},
        {"unknown code", WM_HOST_SEND_FILES_TO, nullptr, 5, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("file%1.mp3").arg(++n);
        // Case n sends n bytes, so file1.mp3 is the one that the view must later show as "1 B".
        CStringList paths{Source(name, QByteArray(n, 'x'))};
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        // The place of the list depends on the message: wParam when sending to the phone,
        // otherwise lParam, because wParam then holds the target's name or code.
        if (c.message == WM_HOST_SEND_TO_PHONE) {
            wParam = reinterpret_cast<WPARAM>(&paths);
        } else if (c.message == WM_HOST_SEND_FILES) {
            // A null name becomes 0, which stands for the default target, Phone. A name that is
            // given but unknown is refused instead.
            wParam = reinterpret_cast<WPARAM>(c.target);
            lParam = reinterpret_cast<LPARAM>(&paths);
        } else {
            wParam = WPARAM(c.code);
            lParam = reinterpret_cast<LPARAM>(&paths);
        }
        const qsizetype before = reports.size();
        LRESULT result = -1;
        ASSERT_TRUE(transfer.HandleMessage(c.message, wParam, lParam, &result));
        // The result is 0 even when no target was found; only the report tells the two apart.
        EXPECT_EQ(result, 0);
        // One report per message, however it ends. The check also guards the calls to last()
        // below.
        ASSERT_EQ(reports.size(), before + 1);
        // Looks in both folders, so a file that landed in the wrong one, or in both, is noticed.
        for (const char* folder : {"Phone", "Music"}) {
            const bool expected = c.folder && qstrcmp(c.folder, folder) == 0;
            EXPECT_EQ(QFile::exists(m_strApp + QLatin1String(folder) + u'/' + name), expected) << folder;
        }
        if (!c.folder) {
            EXPECT_TRUE(reports.last().startsWith(QStringLiteral("There is no send target")))
                << reports.last().toStdString();
        }
    }
    // The phone view lists what reached the phone, and shows the last report.
    auto* list = view.findChild<QTreeWidget*>(QLatin1String(CPhoneView::kListName));
    ASSERT_NE(list, nullptr);
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown << list->topLevelItem(i)->text(0);
    // file3.mp3 went to Music, and file4.mp3 and file7.mp3 had no valid target, which leaves 1, 2,
    // 5 and 6. No event loop runs in this test, so the view must be up to date by the time the
    // calls return.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("file1.mp3"), QStringLiteral("file2.mp3"), QStringLiteral("file5.mp3"),
                                  QStringLiteral("file6.mp3")}));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1 B"));
    EXPECT_EQ(view.findChild<QLabel*>(QLatin1String(CPhoneView::kReportName))->text(), reports.last());

    // Mixed media is noted on the next hand-over only.
    CStringList more{Source(QStringLiteral("clip.mp4"), "v")};
    // This only sets a note that the next send uses up. The result pointer may be null when the
    // sender does not want the answer.
    transfer.HandleMessage(WM_HOST_MIXED_MEDIA, 0, 0, nullptr);
    transfer.HandleMessage(WM_HOST_SEND_FILES, 0, reinterpret_cast<LPARAM>(&more), nullptr);
    EXPECT_TRUE(reports.last().contains(QStringLiteral("not every file is audio")));
    transfer.HandleMessage(WM_HOST_SEND_FILES, 0, reinterpret_cast<LPARAM>(&more), nullptr);
    EXPECT_FALSE(reports.last().contains(QStringLiteral("not every file is audio")));
    // The second send offers the same content under the same name, so nothing is copied and no
    // "clip (2).mp4" appears.
    EXPECT_TRUE(reports.last().contains(QStringLiteral("already on Phone"))) << reports.last().toStdString();
}

TEST_F(HostPartsTransfer, PhoneQueriesAndNullParametersAreSafe)
{
    CSendTargets targets(m_strApp);
    CHostTransfer transfer(targets, nullptr);
    int flag = 1;
    int scratch = 0;
    LRESULT result = -1;
    // The return value says whether the message was handled; the answer itself comes through
    // result.
    ASSERT_TRUE(transfer.HandleMessage(WM_HOST_CAN_SEND, reinterpret_cast<WPARAM>(&flag),
                                       reinterpret_cast<LPARAM>(&scratch), &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(flag, 1);
    ASSERT_TRUE(transfer.HandleMessage(WM_HOST_QUERY_PHONE, 0, 0, &result));
    // The phone counts as present although its folder does not exist yet, as the check further
    // down shows.
    EXPECT_EQ(result, 1);
    // Lists that are not there are empty lists; nothing is created for them.
    for (UINT message : {WM_HOST_SEND_TO_PHONE, WM_HOST_SEND_FILES, WM_HOST_SEND_FILES_TO, WM_HOST_GET_TARGETS,
                         WM_HOST_CAN_SEND, WM_HOST_DROP_QUERY})
        EXPECT_TRUE(transfer.HandleMessage(message, 0, 0, &result)) << message;
    EXPECT_FALSE(QDir(m_strApp + QStringLiteral("Phone")).exists());
    // Messages of the main window itself are not this class's.
    EXPECT_FALSE(transfer.HandleMessage(WM_HOST_NEW_FILES, 0, 0, &result));
    EXPECT_FALSE(transfer.HandleMessage(WM_HOST_PLAY_REQUEST, 0, 0, &result));
}

TEST_F(HostPartsTransfer, DropQueryAnswersByTheAreaUnderThePoint)
{
    CSendTargets targets(m_strApp);
    CPhoneView view(targets.GetPhone(), targets.GetMusic());
    CHostTransfer transfer(targets, &view);
    // The offset from the screen's corner leaves room for the outside point, 20 pixels up and to
    // the left of the view.
    view.setGeometry(200, 150, 300, 400);
    view.show();
    ASSERT_TRUE(PumpUntil([&] { return view.isVisible(); }));
    auto* list = view.findChild<QWidget*>(QLatin1String(CPhoneView::kListName));
    auto* zone = view.findChild<QWidget*>(QLatin1String(CPhoneView::kMusicZoneName));
    ASSERT_TRUE(list && zone);
    // Drop points are in screen coordinates, so each widget's centre has to be mapped first.
    auto centre = [](QWidget* w) { return w->mapToGlobal(w->rect().center()); };
    const QPoint outside = view.mapToGlobal(QPoint(-20, -20));

    // Only HOST_DROP_NAMED comes with a name; for the other answers the buffer must hold an empty
    // string.
    struct Case {
        const char* where;
        QPoint point;
        LRESULT answer;
        const char16_t* name;
    } cases[] = {
        {"phone list", centre(list), HOST_DROP_PHONE, u""},
        {"phone view corner", view.mapToGlobal(QPoint(2, 2)), HOST_DROP_PHONE, u""},
        {"music zone", centre(zone), HOST_DROP_NAMED, u"Music folder"},
        {"outside", outside, HOST_DROP_NONE, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CPoint point{c.point.x(), c.point.y()};
        char16_t buffer[HOST_DROP_TARGET_CHARS];
        // With every character set to '#', the comparison below works only if the handler writes
        // the terminator itself, for an empty name too.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        LRESULT result = -1;
        ASSERT_TRUE(transfer.HandleMessage(WM_HOST_DROP_QUERY, reinterpret_cast<WPARAM>(&point),
                                           reinterpret_cast<LPARAM>(buffer), &result));
        EXPECT_EQ(result, c.answer);
        EXPECT_EQ(QString::fromUtf16(buffer), QString::fromUtf16(c.name));
    }
    // A hidden phone view is no target.
    view.hide();
    // The same spot in the list was answered with HOST_DROP_PHONE while the view was visible.
    CPoint point{centre(list).x(), centre(list).y()};
    char16_t buffer[HOST_DROP_TARGET_CHARS] = {u'#'};
    // Calls the handler directly with the two pointers that the message would carry.
    EXPECT_EQ(transfer.OnDropQuery(&point, buffer), HOST_DROP_NONE);
    EXPECT_EQ(buffer[0], 0);
}

// Sent files take the names the host's rule gives them (the panel names episodes after
// their podcast and title), numbered when another file has the name; a name that would not
// be one plain file in the folder is not taken, and nothing lands outside it.
TEST_F(HostPartsTransfer, SentFilesTakeTheirGivenNamesInsideTheFolder)
{
    CSendTargets targets(m_strApp);
    CHostTransfer transfer(targets, nullptr);
    QHash<QString, QString> names;
    // The rule gets the full source path. For a path without an entry, value() gives an empty
    // string, which means that the file keeps its own name.
    transfer.SetNameRule([&](const QString& path) { return names.value(path); });
    // A given name with a path in it, "..", or one starting with a dot is passed over, and the
    // source's own name is used: "../up-and-out.mp3" for d/up.mp3 is stored as "up.mp3".
    const struct {
        const char* source;
        QString given;
        const char* stored;
    } cases[] = {
        {"a/audio.mp3", "Show - Week 1.mp3", "Show - Week 1.mp3"},
        {"b/audio.mp3", "Show - Week 1.mp3", "Show - Week 1 (2).mp3"}, // another file, the same name
        {"c/plain.mp3", "", "plain.mp3"},                               // no name: its own
        {"d/up.mp3", "../up-and-out.mp3", "up.mp3"},
        {"e/abs.mp3", "/tmp/abs-out.mp3", "abs.mp3"},
        {"f/dot.mp3", "..", "dot.mp3"},
        {"g/hidden.mp3", ".hidden.mp3", "hidden.mp3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Each source has a different length, at least 1 byte. So b/audio.mp3 (2 bytes) differs
        // from a/audio.mp3 (1 byte) and is numbered instead of being taken as already there, and a
        // missing file cannot pass for a stored one.
        const QString path = Source(QString::fromLatin1(c.source), QByteArray(++n, 'x'));
        // The name has to be in the table before the message is sent, since the rule is asked
        // while the files are copied.
        names.insert(path, c.given);
        CStringList paths{path};
        transfer.HandleMessage(WM_HOST_SEND_TO_PHONE, reinterpret_cast<WPARAM>(&paths), 0, nullptr);
        EXPECT_EQ(ReadBytes(targets.GetPhone().GetFolder() + QString::fromLatin1(c.stored)), QByteArray(n, 'x'));
    }
    // Seven sources give seven files: none was lost, replaced or stored twice.
    EXPECT_EQ(Names(targets.GetPhone()).size(), int(std::size(cases)));
    // This is where "../up-and-out.mp3" would end up if it were followed from the Phone folder.
    EXPECT_FALSE(QFileInfo::exists(m_strApp + QStringLiteral("up-and-out.mp3")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/abs-out.mp3")));
}
