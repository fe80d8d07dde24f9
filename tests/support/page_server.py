"""A web server for the browser panes' tests: Python's http.server on 127.0.0.1, serving one
folder. Prints "port N" once it listens, then an event line "get <path>" for every request;
a POST is answered with a small page and reported as "post <path> <body>", with a line
"header <name>: <value>" before it for every header whose name begins with "X-". A GET of
"/go?to=ADDRESS" is answered with a redirect to ADDRESS (percent-decoded). Reads commands on
stdin ("quit" ends it)."""
import functools
import http.server
import sys
import threading
import urllib.parse


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        print("get " + self.path, flush=True)
        if self.path.startswith("/go?to="):
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(self.path[len("/go?to="):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def do_POST(self):
        length = min(int(self.headers.get("Content-Length", "0") or 0), 65536)
        body = self.rfile.read(length).decode("latin-1")
        for name, value in self.headers.items():
            if name.lower().startswith("x-"):
                print("header %s: %s" % (name, value), flush=True)
        print("post %s %s" % (self.path, body), flush=True)
        page = b"<html><head><title>posted</title></head><body>posted</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)


def main():
    folder = sys.argv[1]
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "quit":
            print("ok", flush=True)
            break
        print("error unknown command", flush=True)
    server.shutdown()


if __name__ == "__main__":
    main()
