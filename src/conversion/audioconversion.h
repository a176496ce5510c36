// The convert command: asks for the format and bit rate, converts the files of the given
// episodes beside them and offers the outputs to the host's default target.
#pragma once

#include <vector>

class CEpisode;
class CWnd;

// episodes: the selected rows' episodes in list order. Each one's file is checked first
// (LocateFile); the media kind plays no part, the extension decides. Nothing is shown when
// the options are cancelled, no file is there, or the run is cancelled.
void RunAudioConversion(const std::vector<CEpisode*>& episodes, CWnd* pParentWnd);
