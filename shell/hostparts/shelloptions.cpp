/*
 * Turns the program's arguments into a CShellOptions in one pass from left to right, then refuses
 * combinations that cannot run together. The first error ends the pass and comes back in strError,
 * so a caller has to look at that field before it acts on the others, which may be only partly
 * filled. An argument that matches no option is stepped over without an error. The help text is a
 * plain string kept apart from the parser, so an option added to one has to be added to the other
 * by hand.
 */
#include "shelloptions.h"

namespace {

// The file name (or what) after an option that takes one; an error when there is none.
bool TakeFileName(const QStringList& arguments, qsizetype& i, QString& target, CShellOptions& options,
                  const char* what = "a file name")
{
    const QString& option = arguments[i];
    // An empty value counts as a missing one, because an empty field in CShellOptions means that
    // the option was not given. The value is otherwise taken as it stands, even when it looks like
    // an option: "--screenshot --demo" sets the file name to "--demo" and leaves bDemo false.
    if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
        options.strError = QStringLiteral("%1 needs %2").arg(option, QLatin1String(what));
        return false;
    }
    // Moves the caller's index onto the value, so that the loop's own ++i steps past it. With
    // "--search news --demo", i goes from 0 to 1 here and the loop goes on at 2, so "news" is
    // never read as an option.
    target = arguments[++i];
    return true;
}

} // namespace

// An option given twice keeps its last value, since each match simply overwrites the field.
CShellOptions ParseShellOptions(const QStringList& arguments)
{
    CShellOptions options;
    // Because of the test on strError, nothing after the first error is read: "--search" with an
    // empty value followed by "--help" leaves bHelp false.
    for (qsizetype i = 0; i < arguments.size() && options.strError.isEmpty(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--screenshot"))
            TakeFileName(arguments, i, options.strScreenshot, options);
        else if (argument == QLatin1String("--import-opml"))
            TakeFileName(arguments, i, options.strImportOpml, options);
        else if (argument == QLatin1String("--export-opml"))
            TakeFileName(arguments, i, options.strExportOpml, options);
        else if (argument == QLatin1String("--search")) {
            // TakeFileName refuses only an empty string, so a term made of spaces is caught here.
            // Trimming serves the test alone: strSearch keeps the term as it was typed.
            if (TakeFileName(arguments, i, options.strSearch, options, "a name to search for") &&
                options.strSearch.trimmed().isEmpty())
                options.strError = QStringLiteral("--search needs a name to search for");
        }
        else if (argument == QLatin1String("--demo"))
            options.bDemo = true;
        else if (argument == QLatin1String("--sync"))
            options.bSync = true;
        else if (argument == QLatin1String("--set-sync-password"))
            options.bSetSyncPassword = true;
        else if (argument == QLatin1String("--nextcloud-login"))
            options.bNextcloudLogin = true;
        else if (argument == QLatin1String("--set-podcastindex-secret"))
            options.bSetPodcastIndexSecret = true;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            options.bHelp = true;
        else if (argument == QLatin1String("--version"))
            options.bVersion = true;
        else if (argument == QLatin1String("--verbose"))
            options.bVerbose = true;
    }
    // The combinations are checked after the loop, so the order of the options on the command line
    // does not matter. Each check first looks at strError, which keeps the earliest message.
    if (options.strError.isEmpty() && !options.strImportOpml.isEmpty() && !options.strExportOpml.isEmpty())
        options.strError = QStringLiteral("--import-opml and --export-opml cannot be given together");
    if (options.strError.isEmpty() && options.bSync && (!options.strImportOpml.isEmpty() || !options.strExportOpml.isEmpty()))
        options.strError = QStringLiteral("--sync cannot be given with --import-opml or --export-opml");
    if (options.strError.isEmpty() && !options.strSearch.isEmpty() && options.IsArchiveCommand())
        options.strError = QStringLiteral("--search cannot be given with --import-opml or --export-opml");
    return options;
}

QString ShellUsage()
{
    return QStringLiteral(
        "Usage: mediahost [OPTION]...\n"
        "A media manager with a podcast panel: subscribe to podcasts, download, play and convert\n"
        "their episodes, and hand them to the phone view.\n"
        "\n"
        "  --demo               serve a sample podcast on 127.0.0.1 and subscribe to it\n"
        "  --screenshot FILE    render the main window after start-up into the PNG FILE and exit\n"
        "  --import-opml FILE   add the podcasts of the OPML subscription list FILE to the\n"
        "                       subscriptions and exit (no window; they are read at the next check)\n"
        "  --export-opml FILE   write the subscriptions as an OPML list to FILE and exit (no window)\n"
        "  --sync               synchronise subscriptions and listening state once with the\n"
        "                       server of the [Sync] settings and exit (no window)\n"
        "  --set-sync-password  read the sync password from standard input and keep it in the\n"
        "                       desktop's secret service\n"
        "  --nextcloud-login    log in to the [Sync] Nextcloud in a browser and keep the app\n"
        "                       password it grants in the secret service\n"
        "  --set-podcastindex-secret\n"
        "                       read the Podcast Index secret of the [Search] key from standard\n"
        "                       input and keep it in the secret service\n"
        "  --search TERM        search the podcast directories for TERM and print one podcast a\n"
        "                       line, its title, a tab and its feed address (no window). Exits 0\n"
        "                       when a directory answered (no line: nothing found), 1 when none\n"
        "                       did; a directory that failed is named on stderr\n"
        "  --verbose            show the messages of the libraries (codecs, audio service) too\n"
        "  -h, --help           show this help and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "Subscriptions and downloads live in $MEDIAHOST_HOME, else ~/.local/share/mediahost/;\n"
        "the settings in ~/.config/mediahost/mediahost.ini.\n");
}
