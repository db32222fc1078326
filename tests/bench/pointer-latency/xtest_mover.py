#!/usr/bin/env python3
"""Moves the X pointer on request, as a mouse does: each move is an XTest motion event, which the
X server delivers like a device's own, so Wine sees it as hardware input (the low-level mouse hook
included) and its pointer stays in step with the X server's. A move asked of Wine through
SendInput instead leaves the X pointer where it was, and the next crossing event puts Wine's
pointer back there.

Listens on 127.0.0.1 at an ephemeral port, prints "port N", and serves connections one after
another: every 8 bytes are two little-endian int32 screen coordinates to move to. Ends when no
connection comes for two minutes (the script that started it ends it sooner)."""

import ctypes
import socket
import struct
import sys


def main() -> int:
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        print("FAIL cannot open the X display", flush=True)
        return 1

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(120)
    print(f"port {server.getsockname()[1]}", flush=True)
    while True:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            return 0
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection.settimeout(600)
        pending = b""
        while True:
            data = connection.recv(4096)
            if not data:
                break
            pending += data
            while len(pending) >= 8:
                x, y = struct.unpack("<ii", pending[:8])
                pending = pending[8:]
                xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
                x11.XFlush(display)
        connection.close()


if __name__ == "__main__":
    sys.exit(main())
