# Serves a folder on 127.0.0.1 for bench/feedbench.sh: GET /plain/NAME without validators
# (every fetch gets the whole body), GET /cond/NAME with Last-Modified, answering 304 to a
# matching If-Modified-Since. Usage: python3 feedserve.py DIR PORTFILE
import http.server, os, sys

root, portfile = sys.argv[1], sys.argv[2]
STAMP = "Tue, 01 Oct 2024 10:00:00 GMT"

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        kind, _, name = self.path.lstrip("/").partition("/")
        path = os.path.join(root, os.path.basename(name))
        if kind not in ("plain", "cond") or not os.path.isfile(path):
            self.send_error(404)
            return
        if kind == "cond" and self.headers.get("If-Modified-Since") == STAMP:
            self.send_response(304)
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        if kind == "cond":
            self.send_header("Last-Modified", STAMP)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(portfile, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
