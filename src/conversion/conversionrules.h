// The rules a conversion run follows for each source: which sources the converter is given
// (by extension), where the output goes, and where the total progress bar stands.
#pragma once

#include "framework/core/types.h"

#include <QString>

// The converter's source type code for the source's extension: the text after the last "."
// of the path, lower-cased (the whole path when it has no "."). -1 when the extension is
// not one the converter takes ("mp4" and "3gp" included): such a source is skipped.
int GetConvertSourceType(const QString& strSource);

// The output beside the source: the source path up to and including its last "." followed
// by "aac" (CONVERT_FORMAT_AAC) or "m4a" (CONVERT_FORMAT_M4A). Empty for any other format.
QString GetConvertOutputPath(const QString& strSource, int nFormat);

// Each source's share of the total bar (0..100): 100 / number of sources. More than 100
// sources give 0.
UINT GetConvertShare(qsizetype nSources);

// The total bar's position when the source at index nCurrent reports nDone of nTotal
// units: share * done / total + share * current. The product is taken in 64 bits, so a
// converter counting in large units cannot wrap it. nTotal must not be 0.
UINT GetTotalProgressPos(UINT nShare, UINT nCurrent, UINT nDone, UINT nTotal);

// Which file a path named before a conversion: the converter writes its output under a
// temporary name and renames it over the output path, so a written output is always a
// file other than the one (if any) that was there before.
struct COutputStamp {
    bool m_bExists = false;
    quint64 m_nDevice = 0;
    quint64 m_nInode = 0;
    qint64 m_nModified = 0;  // nanoseconds
    qint64 m_nSize = 0;
};
COutputStamp GetOutputStamp(const QString& strPath);
// TRUE when strPath names a file now and that file is not the one stamped in before: a
// conversion that failed leaves an earlier file of that name as it was, and that file is
// not this run's output.
BOOL IsOutputWritten(const QString& strPath, const COutputStamp& before);
