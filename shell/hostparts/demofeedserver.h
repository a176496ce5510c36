// The sample podcast of "mediahost --demo": an HTTP server on 127.0.0.1 that serves the demo
// feed and its episodes, made at build time by makedemo, so the shell can subscribe,
// download and play with no internet. The feed's addresses carry the real port.
//
// The server takes the same port on every run when it is free (kPreferredPort), because a
// subscription keeps the feed's address and the episodes' addresses in the archive: with a
// new port each run, a podcast subscribed in one demo session could no longer be updated
// or downloaded from in the next. When that port is taken, any free port is used.
#pragma once

#include <QString>
#include <memory>

class CDemoFeedServer {
public:
    // The feed template's placeholder for "http://127.0.0.1:PORT".
    static constexpr const char* kBaseToken = "@DEMO_BASE@";
    static constexpr int kPreferredPort = 47811;

    // folder: where feed.xml and the episodes are.
    explicit CDemoFeedServer(QString folder = DefaultFolder());
    ~CDemoFeedServer();
    CDemoFeedServer(const CDemoFeedServer&) = delete;
    CDemoFeedServer& operator=(const CDemoFeedServer&) = delete;

    // Serves the feed on preferredPort when it is free, else on any free port (0: any free
    // port at once). Returns the feed's address, or empty when the demo files are missing or
    // no port can be bound (GetError says why). A running server just returns its address.
    QString Start(int preferredPort = kPreferredPort);
    // Stops serving and waits for the server thread; a transfer in progress is cut off.
    void Stop();

    bool IsRunning() const;
    int GetPort() const { return m_nPort; }
    QString GetFeedUrl() const { return m_strFeedUrl; }
    QString GetError() const { return m_strError; }
    const QString& GetFolder() const { return m_strFolder; }

    // The first folder holding feed.xml of: $MEDIAHOST_DEMO_DIR, "demo" beside the
    // program, "../share/mediahost/demo" from the program, the build tree's demo folder.
    static QString DefaultFolder();

private:
    struct Impl;
    static void StopServer(Impl& impl);
    std::unique_ptr<Impl> m_impl;
    QString m_strFolder;
    QString m_strFeedUrl;
    QString m_strError;
    int m_nPort = 0;
};
