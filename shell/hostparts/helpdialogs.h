// The Help menu's windows: the keys of every menu command, read from the menus themselves
// (their shortcuts and the key named after a tab in an item's text, for keys a list takes
// itself), so the list is always what the menus do; and the About box with the version,
// the licence and the libraries with the versions that are loaded.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QMenuBar;

struct CMenuKey {
    QString strMenu;    // "Podcast", or "Playback > Play Mode" for a submenu
    QString strCommand; // without its mnemonic mark
    QString strKeys;    // "Ctrl+N", several keys separated by ", "
};

// Every command of the menu bar's menus that has a key, in menu order.
std::vector<CMenuKey> CollectMenuKeys(const QMenuBar& menuBar);

class CKeysDialog : public QDialog {
public:
    static constexpr const char* kTableName = "keysTable";
    explicit CKeysDialog(const QMenuBar& menuBar, QWidget* parent = nullptr);
};

class CAboutDialog : public QDialog {
public:
    static constexpr const char* kTextName = "aboutText";
    static constexpr const char* kLibrariesName = "aboutLibraries";
    explicit CAboutDialog(QWidget* parent = nullptr);
};
