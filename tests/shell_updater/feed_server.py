#!/usr/bin/env python3
"""A local https update feed for the updater's tests.

Usage: feed_server.py <folder>

Makes a throw-away certificate authority and a server certificate for 127.0.0.1 with openssl in
<folder>, serves <folder>/feed over https on 127.0.0.1 and prints one line
"ready <https port> <silent port>" once both are listening. Paths under /cut/ serve the file
below them with its full Content-Length but close the connection after half of the body. The
silent port accepts connections and never answers. Runs until killed.
"""
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading


def make_certificates(folder):
    def run(*args):
        subprocess.run(args, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Updater Test CA")
    run("openssl", "req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class FeedHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if not self.path.startswith("/cut/"):
            return super().do_GET()
        path = self.translate_path(self.path[len("/cut"):])
        try:
            with open(path, "rb") as file:
                body = file.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)


class FeedServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that stop reading (a size limit, a cut-off) are part of the tests


def main():
    folder = os.path.abspath(sys.argv[1])
    make_certificates(folder)
    feed = os.path.join(folder, "feed")
    os.makedirs(feed, exist_ok=True)

    handler = lambda *args, **kwargs: FeedHandler(*args, directory=feed, **kwargs)
    server = FeedServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)

    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(16)
    held = []

    def hold():
        while True:
            connection, _ = silent.accept()
            held.append(connection)

    threading.Thread(target=hold, daemon=True).start()
    print("ready", server.server_address[1], silent.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
