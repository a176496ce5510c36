// mediahost's command line: options, their file names, and what cannot be used.
#include "shelloptions.h"

#include <gtest/gtest.h>

// Each row is parsed from scratch by ParseShellOptions, which gets the arguments alone, without a
// program name in front.
TEST(ShellOptions, OptionsAndTheirFileNames)
{
    // The values after the arguments stand in the order of these fields. An empty pair of braces
    // is a null QString, which compares equal to an empty one, so it means the option was not
    // given.
    const struct {
        QStringList arguments;
        QString screenshot, importOpml, exportOpml;
        bool demo, help, version, verbose;
        bool error;
    } cases[] = {
        {{}, {}, {}, {}, false, false, false, false, false},
        {{"--demo", "--screenshot", "a.png"}, "a.png", {}, {}, true, false, false, false, false},
        {{"--import-opml", "subs.opml", "--verbose"}, {}, "subs.opml", {}, false, false, false, true, false},
        {{"--export-opml", "out.opml"}, {}, {}, "out.opml", false, false, false, false, false},
        {{"-h"}, {}, {}, {}, false, true, false, false, false},
        {{"--help", "--version"}, {}, {}, {}, false, true, true, false, false},
        // Options of Qt's own pass through.
        {{"-platform", "offscreen", "--demo"}, {}, {}, {}, true, false, false, false, false},
        {{"--screenshot"}, {}, {}, {}, false, false, false, false, true},
        {{"--import-opml", ""}, {}, {}, {}, false, false, false, false, true},
        {{"--export-opml"}, {}, {}, {}, false, false, false, false, true},
        {{"--import-opml", "a", "--export-opml", "b"}, {}, "a", "b", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CShellOptions options = ParseShellOptions(c.arguments);
        // An error must be reported exactly when the row expects one, so a needless message fails
        // the test as much as an absent one.
        EXPECT_EQ(options.strError.isEmpty(), !c.error) << options.strError.toStdString();
        // After an error the other fields are left unchecked. The row giving both OPML options
        // therefore passes on its error alone, whatever was stored for "a" and "b".
        if (c.error)
            continue;
        EXPECT_EQ(options.strScreenshot, c.screenshot);
        EXPECT_EQ(options.strImportOpml, c.importOpml);
        EXPECT_EQ(options.strExportOpml, c.exportOpml);
        EXPECT_EQ(options.bDemo, c.demo);
        EXPECT_EQ(options.bHelp, c.help);
        EXPECT_EQ(options.bVersion, c.version);
        EXPECT_EQ(options.bVerbose, c.verbose);
        // Either OPML file name makes it an archive command: "--import-opml subs.opml" expects
        // true, "--demo --screenshot a.png" false.
        EXPECT_EQ(options.IsArchiveCommand(), !c.importOpml.isEmpty() || !c.exportOpml.isEmpty());
    }
}

// Sync counts as an archive command though it names no file, while the three options that set up
// credentials do not.
TEST(ShellOptions, SyncRunsWithoutAWindowAndNotWithTheListCommands)
{
    CShellOptions options = ParseShellOptions({"--sync", "--verbose"});
    EXPECT_TRUE(options.strError.isEmpty());
    EXPECT_TRUE(options.bSync);
    EXPECT_TRUE(options.IsArchiveCommand());
    // Assigning a fresh result drops the flags of the parse before, so bSync cannot carry over
    // into this check.
    options = ParseShellOptions({"--set-sync-password"});
    EXPECT_TRUE(options.bSetSyncPassword);
    EXPECT_FALSE(options.IsArchiveCommand());
    options = ParseShellOptions({"--nextcloud-login"});
    EXPECT_TRUE(options.bNextcloudLogin);
    EXPECT_FALSE(options.IsArchiveCommand());
    options = ParseShellOptions({"--set-podcastindex-secret"});
    EXPECT_TRUE(options.bSetPodcastIndexSecret);
    EXPECT_FALSE(options.IsArchiveCommand());
    // The conflict is tried with --sync first and last, since it must be found in either order.
    for (const QStringList& arguments : {QStringList{"--sync", "--import-opml", "a.opml"}, QStringList{"--export-opml", "b", "--sync"}})
        EXPECT_FALSE(ParseShellOptions(arguments).strError.isEmpty()) << arguments.join(' ').toStdString();
}

// The name must hold more than blanks: two spaces are refused just like a name left out, while the
// space inside "linux outlaws" is kept.
TEST(ShellOptions, SearchTakesANameToSearchFor)
{
    const struct {
        QStringList arguments;
        QString search;
        bool error;
    } cases[] = {
        {{"--search", "linux outlaws"}, "linux outlaws", false},
        {{"--search", "M\u00fcll", "--verbose"}, "M\u00fcll", false},
        {{"--search"}, {}, true},
        {{"--search", "  "}, {}, true},
        {{"--search", "a", "--import-opml", "b.opml"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CShellOptions options = ParseShellOptions(c.arguments);
        EXPECT_EQ(options.strError.isEmpty(), !c.error) << options.strError.toStdString();
        // The name is compared only where parsing succeeded; for refused rows the error is the
        // whole expectation.
        if (!c.error) {
            EXPECT_EQ(options.strSearch, c.search);
        }
    }
}
