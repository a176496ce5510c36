/*
 * Asks for a feed address in a modal Qt text dialog.
 */
#include "panel/subscribeprompt.h"

#include <QApplication>
#include <QInputDialog>

BOOL AskSubscribeAddress(QString& strUrl)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), QStringLiteral("Add Podcast"),
                                               QStringLiteral("Feed address (URL):"), QLineEdit::Normal, QString(), &ok);
    // Cancelling leaves strUrl untouched; confirmed text may be empty.
    if (!ok)
        return FALSE;
    strUrl = text;
    return TRUE;
}
