// Downloading a URL into a file, with a status callback that sees the transfer begin,
// progress and end and can abort it.
//
// The transfer writes to a temporary file in the target's folder and renames it over the
// target only once every byte is written: a failed or aborted download never destroys an
// earlier file at the target and never leaves a partial one there.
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
    // failed HRESULT aborts the transfer, which then fails with E_ABORT. Called on the
    // downloading thread, often: keep it cheap.
    virtual HRESULT OnProgress(qint64 progress, qint64 total, ULONG statusCode) = 0;
};

// Blocks until url has been downloaded to fileName (replacing an existing file) or the
// transfer failed. HTTP status 400 and above is a failure. callback may be null.
HRESULT URLDownloadToFile(const QString& url, const QString& fileName, IBindStatusCallback* callback,
                          CUrlPolicy policy);
