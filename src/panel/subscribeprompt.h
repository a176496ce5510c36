// Asks the user for the address of a feed to subscribe to: a plain address prompt, used by
// the panel's subscribe command until the subscribe dialog with its address history
// replaces it.
#pragma once

#include "framework/core/types.h"

#include <QString>

// TRUE with the address as entered when the user confirmed, FALSE when cancelled.
BOOL AskSubscribeAddress(QString& strUrl);
