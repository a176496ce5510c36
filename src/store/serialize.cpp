// Placeholder bodies until the archive format lands in store/archive.cpp.
#include "store/episode.h"
#include "store/historyitem.h"
#include "store/podcast.h"

void CPodcast::Serialize(CArchive&) {}
void CEpisode::Serialize(CArchive&) {}
void CHistoryItem::Serialize(CArchive&) {}
