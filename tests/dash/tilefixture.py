"""A tile server on loopback for the dashboard's map: every /Z/X/Y.png is a 256-pixel PNG, a
pale ground with a darker border and a road across, so that tiles show and join in a picture.
It counts the tiles asked for."""
import http.server
import re
import struct
import threading
import zlib


def tile_png(z, x, y):
    ground = (226, 222, 212) if (x + y) % 2 else (232, 228, 218)
    rows = []
    for row in range(256):
        line = bytearray([0])  # no filter
        for column in range(256):
            if row < 1 or column < 1:
                pixel = (200, 196, 186)
            elif abs(row - 128 - (column - 128) * ((z + x) % 3 - 1) // 2) < 4:
                pixel = (255, 255, 255)
            else:
                pixel = ground
            line += bytes(pixel)
        rows.append(bytes(line))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows)))
            + chunk(b"IEND", b""))


class TileServer:
    def __init__(self):
        self.asked = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                match = re.fullmatch(r"/(\d+)/(\d+)/(\d+)\.png", self.path)
                if not match:
                    self.send_error(404)
                    return
                z, x, y = (int(part) for part in match.groups())
                server.asked.append((z, x, y))
                body = tile_png(z, x, y)
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "image/png")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the map moved on and no longer wants this tile

            def log_message(self, *args):
                pass
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/{z}/{x}/{y}.png" % self.http.server_address[1]
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def stop(self):
        self.http.shutdown()
        self.http.server_close()
