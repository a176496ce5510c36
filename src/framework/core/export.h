// What the panel library exports to its host. The library is built with hidden visibility,
// so a class or function the host calls is marked PODCAST_API; everything else stays inside.
#pragma once

#define PODCAST_API __attribute__((visibility("default")))
