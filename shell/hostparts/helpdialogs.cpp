/*
 * Builds the two Help windows: a table of the menus' keys and an about box with the library
 * versions. CollectMenuKeys walks the live menu bar through the recursive CollectFrom, so the key
 * list follows the menus and needs no upkeep of its own. Both windows take their table from
 * MakeTable and their button from AddCloseButton, and fill the cells once in the constructor;
 * later changes to the menus do not reach an open window.
 */
#include "helpdialogs.h"

#include "framework/core/resources.h"
#include "panel/libraryversions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

#ifndef MEDIAHOST_VERSION
// Used when the build defines no version; the heading then reads "mediahost 0".
#define MEDIAHOST_VERSION "0"
#endif

namespace {

// Resource strings of the Help windows.
constexpr unsigned IDS_KEYS_TITLE = 11737;
constexpr unsigned IDS_KEYS_COLUMNS = 11738;  // "Menu;Command;Keys"
constexpr unsigned IDS_ABOUT_TITLE = 11739;
constexpr unsigned IDS_ABOUT_TEXT = 11740;    // what the program is
constexpr unsigned IDS_ABOUT_LICENCE = 11741;
constexpr unsigned IDS_ABOUT_COLUMNS = 11742; // "Library;Version"
constexpr unsigned IDS_ABOUT_VERSION = 11743; // "mediahost %1"

// "&Add Podcast...\tCtrl+N" -> "Add Podcast..." ("&&" is a literal "&").
QString CommandText(const QString& text)
{
    // The part after a tab is a key hint, which CollectFrom reads separately.
    QString command = text.section(u'\t', 0, 0);
    // A doubled "&" is parked as a control character while the single ones are removed, then put
    // back as one. "Save && &Close" becomes "Save & Close"; removing every "&" at once would lose
    // the literal one.
    command.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    command.remove(u'&');
    command.replace(u'\x01', u'&');
    return command;
}

// Goes depth first and appends to keys, so the rows keep the order of the menus. The path grows
// with each level, as in "File > Recent".
void CollectFrom(const QMenu& menu, const QString& path, std::vector<CMenuKey>& keys)
{
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (const QMenu* sub = action->menu()) {
            CollectFrom(*sub, path + QStringLiteral(" > ") + CommandText(sub->title()), keys);
            // An action that opens a submenu gets no row itself; only the entries within it can.
            continue;
        }
        QStringList names;
        for (const QKeySequence& shortcut : action->shortcuts())
            if (!shortcut.isEmpty())
                names << shortcut.toString(QKeySequence::NativeText);
        // A key written after a tab is taken by the focused list, not by the menu.
        const QString hint = action->text().section(u'\t', 1).trimmed();
        // The hint comes first, and is left out when it equals a real shortcut's native text. A
        // hint "Del" with the shortcut Ctrl+D gives "Del, Ctrl+D".
        if (!hint.isEmpty() && !names.contains(hint))
            names.prepend(hint);
        // Commands without a key are left out of the table.
        if (!names.isEmpty())
            keys.push_back({path, CommandText(action->text()), names.join(QStringLiteral(", "))});
    }
}

QTableWidget* MakeTable(QWidget* parent, const char* name, unsigned columnsId, int rows)
{
    // The resource string sets the number of columns: "Menu;Command;Keys" gives three. A
    // translation must keep the number and order of the parts, as the callers fill the cells by
    // fixed position.
    const QStringList columns = LoadResourceString(columnsId).split(u';');
    auto* table = new QTableWidget(rows, int(columns.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels(columns);
    table->verticalHeader()->hide();
    // Row height follows the font, with 8 pixels to spare.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QDialogButtonBox* AddCloseButton(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role in Qt, so the button box emits rejected and not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

} // namespace

std::vector<CMenuKey> CollectMenuKeys(const QMenuBar& menuBar)
{
    std::vector<CMenuKey> keys;
    // Entries placed directly on the menu bar without a menu are skipped.
    for (const QAction* action : menuBar.actions())
        if (const QMenu* menu = action->menu())
            CollectFrom(*menu, CommandText(menu->title()), keys);
    return keys;
}

CKeysDialog::CKeysDialog(const QMenuBar& menuBar, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LoadResourceString(IDS_KEYS_TITLE));
    const std::vector<CMenuKey> keys = CollectMenuKeys(menuBar);
    QTableWidget* table = MakeTable(this, kTableName, IDS_KEYS_COLUMNS, int(keys.size()));
    for (int row = 0; row < int(keys.size()); ++row) {
        const CMenuKey& key = keys[size_t(row)];
        int column = 0;
        // The order here must match the column names in IDS_KEYS_COLUMNS. The table takes
        // ownership of the items.
        for (const QString& text : {key.strMenu, key.strCommand, key.strKeys})
            table->setItem(row, column++, new QTableWidgetItem(text));
    }
    // Widths are measured from the cells, so this has to come after they are filled.
    table->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    AddCloseButton(this, layout);
    resize(560, 480);
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LoadResourceString(IDS_ABOUT_TITLE));
    auto* heading = new QLabel(LoadResourceString(IDS_ABOUT_VERSION).arg(QLatin1String(MEDIAHOST_VERSION)), this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    auto* text = new QLabel(LoadResourceString(IDS_ABOUT_TEXT) + QStringLiteral("\n\n") + LoadResourceString(IDS_ABOUT_LICENCE), this);
    text->setObjectName(QLatin1String(kTextName));
    // Plain text keeps the blank line between the two strings and stops Qt from guessing that the
    // text is markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const auto libraries = GetLibraryVersions();
    QTableWidget* table = MakeTable(this, kLibrariesName, IDS_ABOUT_COLUMNS, int(libraries.size()));
    for (int row = 0; row < int(libraries.size()); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(libraries[size_t(row)].first));
        table->setItem(row, 1, new QTableWidgetItem(libraries[size_t(row)].second));
    }
    table->resizeColumnsToContents();
    // Header, rows and both frame edges: 25 for the header, six rows of 24 and a frame of 1 make
    // 171. The rows must exist by now, since length() adds up their heights.
    table->setFixedHeight(table->horizontalHeader()->height() + table->verticalHeader()->length() + 2 * table->frameWidth());
    // A list to read, not to work in: the Close button keeps the focus.
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::NoSelection);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(table);
    AddCloseButton(this, layout);
    setMinimumWidth(460);
}
