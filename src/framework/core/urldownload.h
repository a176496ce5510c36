// Downloading a URL into a file, with a status callback that sees the transfer begin,
// progress and end and can abort or suspend it.
//
// The transfer writes to a partial file in a hidden folder beside the target
// (PartialDownloadPath) and renames it over the target only once every byte is written: a
// failed or aborted download never destroys an earlier file at the target and never leaves a
// partial one there. No file name an episode can have reaches into that folder.
//
// Resuming: as soon as the body begins, the address and the validator (strong ETag, else
// Last-Modified) of the response are kept in a second file beside the partial file, flushed
// to the disk. A try that fails after data arrived, for a reason worth another try, keeps
// both; so does a suspended download, and a process killed midway leaves them too. The next
// download of the same address into the same target asks for the rest ("Range: bytes=N-"
// with "If-Range"): 206 appends, 200 starts over, 416 starts over at once. An aborted
// download, and one that fails for good, remove both.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/types.h"

#include <QString>

using ULONG = quint32;

// Status codes passed to IBindStatusCallback::OnProgress.
constexpr ULONG BINDSTATUS_CONNECTING = 2;          // before the body: sizes still unknown
constexpr ULONG BINDSTATUS_BEGINDOWNLOADDATA = 4;   // the body starts; total is known now (0: none announced)
constexpr ULONG BINDSTATUS_DOWNLOADINGDATA = 5;     // more of the body has arrived
constexpr ULONG BINDSTATUS_ENDDOWNLOADDATA = 6;     // the body is complete and written

// Failure codes of URLDownloadToFile besides E_ABORT.
constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004u);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005u); // HTTP 4xx
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008u);   // transfer broke, 5xx
constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002u);        // also: scheme not allowed
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);          // disk full, write error
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);        // cannot create the file

class IBindStatusCallback {
public:
    virtual ~IBindStatusCallback() = default;
    // progress: bytes of the body so far; total: the announced length (0 when none). A
    // failed HRESULT aborts the transfer, which then fails with E_ABORT; E_PENDING suspends
    // it instead: it ends with E_PENDING and keeps its partial data for a later resume.
    // Called on the downloading thread, often: keep it cheap.
    virtual HRESULT OnProgress(qint64 progress, qint64 total, ULONG statusCode) = 0;
};

// What a download did besides its result.
struct CDownloadInfo {
    QString strError;      // the short reason of a failure ("HTTP 404 Not Found", "disk full")
    long nHttpStatus = 0;  // of the last response
    int nTries = 0;
    qint64 nReceived = 0;  // body bytes that arrived, over all tries
    bool bResumed = false; // a try went on from an earlier partial file
};

// Blocks until url has been downloaded to fileName (replacing an existing file), the
// transfer failed, or the callback aborted (E_ABORT) or suspended (E_PENDING) it. HTTP status 400 and above is a failure. A failure that IsRetryable
// (urltransfer.h) is tried again, at most settings.nMaxTries times in all; the wait between
// tries asks the callback (BINDSTATUS_CONNECTING) every 10 ms, so an abort ends it at once.
// callback and info may be null.
HRESULT URLDownloadToFile(const QString& url, const QString& fileName, IBindStatusCallback* callback,
                          CUrlPolicy policy, const CNetworkSettings& settings = {}, CDownloadInfo* info = nullptr);

// The files an unfinished download of target keeps, in the hidden folder beside target
// (PartialDownloadFolder): the partial body, and the address and validator it came with.
QString PartialDownloadFolder(const QString& target);
// The same folder for the targets in folder.
QString PartialDownloadFolderIn(const QString& folder);
QString PartialDownloadPath(const QString& target);
QString PartialDownloadStatePath(const QString& target);
// True for a file name that a download's partial files have in that folder ("NAME.part" and
// "NAME.part.state").
bool IsPartialDownloadName(const QString& fileName);
// True for the names partial files had beside their targets in earlier versions
// (".NAME.part", ".NAME.part.state", ".NAME.HEX.part").
bool IsLegacyPartialDownloadName(const QString& fileName);

// What a state file says: the address and the validator, each as CleanHeaderValue
// (urltransfer.h) leaves a response header's value (an address may be longer than a
// validator); both empty when the text is not two such lines with a value each.
struct CPartialDownloadState {
    QByteArray url;
    QByteArray validator;
};
CPartialDownloadState ParsePartialDownloadState(QByteArrayView text);

// True while a download (of this or another process) writes the partial file at path.
bool IsPartialDownloadInUse(const QString& path);
