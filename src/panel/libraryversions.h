// The libraries the program runs on, with the versions loaded at run time (for the About
// box): Qt, libcurl, libxml2, FFmpeg's libavformat and TagLib. TagLib 1 has no run-time
// version call; its entry is the version the program was built with.
#pragma once

#include "framework/core/export.h"

#include <QString>
#include <utility>
#include <vector>

// (name, version) in the order above.
PODCAST_API std::vector<std::pair<QString, QString>> GetLibraryVersions();
