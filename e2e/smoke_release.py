"""Starts the release build briefly, as a new user would after the README's run command: on a
private display (Xvfb and openbox) with its own session bus, home and data folders, waits until its
window exists, asks the window manager's way to close it and expects a clean exit.
Run: python3 e2e/smoke_release.py build/app/quorvel"""

import ctypes
import subprocess
import sys
import time
from pathlib import Path

from harness import Display, Sandbox, SessionBus, terminate, wait_until, window_exists

WINDOW_TIMEOUT_S = 60
EXIT_TIMEOUT_S = 20


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(display_name: str, window: int) -> None:
    """Sends WM_DELETE_WINDOW to `window`: what a window manager's close button does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display_name.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        event = XEvent()
        event.client.type = 33  # ClientMessage
        event.client.display = connection
        event.client.window = window
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def main(exe: Path) -> int:
    display = Display()
    bus = SessionBus()
    sandbox = Sandbox(display, "smoke")
    app = None
    try:
        app = subprocess.Popen([str(exe)], cwd=sandbox.work,
                               env={**sandbox.env, "DBUS_SESSION_BUS_ADDRESS": bus.address},
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            wait_until(lambda: app.poll() is not None or window_exists(display), WINDOW_TIMEOUT_S, "the window")
        except AssertionError:
            print("smoke: the release build opened no window", file=sys.stderr)
            return 1
        if app.poll() is not None:
            print(f"smoke: the release build ended before its window appeared (exit {app.returncode}):\n"
                  f"{app.stdout.read()}", file=sys.stderr)
            return 1
        # Let the page load before closing: a start that crashes while loading shows here.
        time.sleep(2)
        found = subprocess.run(["xdotool", "search", "--name", "^Quorvel$"], capture_output=True, text=True,
                               env={"DISPLAY": display.name, "PATH": "/usr/bin:/bin"})
        for window in found.stdout.split():
            ask_to_close(display.name, int(window))
        try:
            output, _ = app.communicate(timeout=EXIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            print("smoke: the release build did not end after its window was closed", file=sys.stderr)
            return 1
        if app.returncode != 0:
            print(f"smoke: the release build exited with {app.returncode}:\n{output}", file=sys.stderr)
            return 1
        print("smoke: the release build started, showed its window and closed cleanly")
        return 0
    finally:
        if app is not None:
            terminate(app)
        sandbox.close()
        bus.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]).resolve()))
