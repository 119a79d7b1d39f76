#!/usr/bin/python3
"""The web-font service as the font test needs it, on loopback:

  fonts_server.py <scene> <module> <port file> <lifetime seconds>

Serves the page's font module (<module>, script text whose "https://%FONT_HOST%" becomes this
server) at /fonts.js and takes the stylesheet requests (/css2...). Scene "answer-once"
answers the first with a stylesheet that may not be stored and holds every later one open,
unanswered; scene "hold" holds them all. /report?<text> lets the page say where it is.
Each stylesheet request and report goes to standard output as "SHEET <n> <path>" and
"REPORT <text>". The port is written to <port file> once the server listens; the server
ends by itself after <lifetime seconds>, held requests and all.
"""
import http.server
import os
import sys
import threading
import urllib.parse

# The page's own rule turns the late block blue; this turns it green, and marks the root.
SHEET = b":root { --fonts-arrived: yes; }\nhtml .late { background: rgb(0, 160, 0); }\n"

scene, module_path, port_file, lifetime = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
if scene not in ("answer-once", "hold"):
    sys.exit(f"unknown scene {scene}")
module = open(module_path, encoding="utf-8").read()
if "https://%FONT_HOST%" not in module:
    sys.exit(f"{module_path} does not name the font service as https://%FONT_HOST%")

lock = threading.Lock()
sheets = 0
release = threading.Event()  # never set: held requests wait until the server ends


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global sheets
        path = self.path
        if path == "/fonts.js":
            origin = f"http://127.0.0.1:{self.server.server_address[1]}"
            text = module.replace("https://%FONT_HOST%", origin)
            self.answer(200, "text/javascript", text.encode())
        elif path.startswith("/css2"):
            with lock:
                sheets += 1
                n = sheets
            say(f"SHEET {n} {path}")
            if scene == "answer-once" and n == 1:
                self.answer(200, "text/css", SHEET)
            else:
                release.wait()
        elif path.startswith("/report?"):
            say("REPORT " + urllib.parse.unquote(path[len("/report?"):]))
            self.answer(204, "text/plain", b"")
        else:
            self.answer(404, "text/plain", b"not here")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
threading.Timer(float(lifetime), lambda: os._exit(0)).start()
server.serve_forever()
