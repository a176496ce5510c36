// Saving "podcast.dat" as the user's state changes, so that a process that is killed loses
// only the last few seconds.
#pragma once

#include "framework/core/export.h"

// Tells the archive's owner that something a user would not want to lose changed (a
// subscription, a merge, a download's end, a history entry, listening state). Callable from
// any thread; the owner saves soon after, several notes in a row giving one save.
void NoteArchiveChanged();

// The archive's owner takes the notes from here on (nullptr: nobody; notes are dropped).
using ArchiveChangeHandler = void (*)(void* context);
void SetArchiveChangeHandler(ArchiveChangeHandler handler, void* context);

// True when the last save of the archive failed (the file on disk stays the previous
// complete one). A host checks it after the panel is gone, for its exit status.
PODCAST_API bool PodcastArchiveSaveFailed();
void SetPodcastArchiveSaveFailed(bool failed);
