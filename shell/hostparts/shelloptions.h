// The command line of mediahost. Options it does not know are left to Qt (-platform,
// -style ...), which takes them from the same arguments.
#pragma once

#include <QString>
#include <QStringList>

struct CShellOptions {
    QString strScreenshot;  // --screenshot FILE
    QString strImportOpml;  // --import-opml FILE
    QString strExportOpml;  // --export-opml FILE
    QString strSearch;      // --search TERM: the podcast directories searched, no window
    bool bDemo = false;     // --demo
    bool bSync = false;     // --sync: one synchronisation, no window
    bool bSetSyncPassword = false; // --set-sync-password: from standard input to the secret service
    bool bNextcloudLogin = false;  // --nextcloud-login: an app password through the browser
    bool bSetPodcastIndexSecret = false; // --set-podcastindex-secret: from standard input to the secret service
    bool bHelp = false;     // --help, -h
    bool bVersion = false;  // --version
    bool bVerbose = false;  // --verbose: the libraries' messages reach the terminal
    QString strError;       // why the command line cannot be used; empty when it can

    // One of the commands that work on the archive without a window.
    bool IsArchiveCommand() const { return !strImportOpml.isEmpty() || !strExportOpml.isEmpty() || bSync; }
};

// arguments: the program's arguments after its name.
CShellOptions ParseShellOptions(const QStringList& arguments);
// The text of --help.
QString ShellUsage();
