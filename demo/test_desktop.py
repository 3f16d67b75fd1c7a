#!/usr/bin/env python3
"""Tests of the desktop helpers' window lookup on an Xvfb screen with openbox and trayer: a
window that stays is found on every look, however many other windows open and close meanwhile
(as a notice does just before a test looks for the main window).

    python3 demo/test_desktop.py
"""

import ctypes
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import desktop as dk  # noqa: E402
import xwindows  # noqa: E402


def churn_windows(seconds):
    """Opens and closes top-level windows for `seconds`, each closed by request as a program
    closes a dialog, while its connection stays open; the window manager frames each one it
    gets to and takes the frame down again."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x11.XOpenDisplay(None)
    root = x11.XDefaultRootWindow(dpy)
    end, n = time.monotonic() + seconds, 0
    while time.monotonic() < end:
        window = x11.XCreateSimpleWindow(dpy, root, 20, 20, 200, 80, 0, 0, 0)
        x11.XStoreName(dpy, window, b"notice")
        x11.XMapWindow(dpy, window)
        x11.XSync(dpy, 0)
        time.sleep(0.002 * (n % 5))  # some are framed before they close, some not
        x11.XDestroyWindow(dpy, window)
        x11.XSync(dpy, 0)
        n += 1


class WindowLookupTest(unittest.TestCase):
    desk = None

    @classmethod
    def setUpClass(cls):
        cls.desk = dk.Desktop(tempfile.mkdtemp(prefix="exitwatch-desktop-test-"), 1366, 768)
        try:
            cls.desk.start_screen()
            # A stand-in for exitwatch's main window: its title and a class of that name.
            cls.desk._spawn("main", ["xmessage", "-name", "exitwatch", "-title", dk.MAIN_TITLE_START, "main"],
                            env=cls.desk.env())
            cls.desk.wait(cls.desk.main_window_mapped, 20, "the stand-in main window")
        except BaseException:
            cls.desk.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    def test_main_window_found_while_other_windows_open_and_close(self):
        desk = self.desk
        churn = subprocess.Popen([sys.executable, __file__, "--churn", "60"], env=desk.env())
        desk.procs.append(("churn", churn))
        try:
            looks = [desk.main_window() for _ in range(40)]
            self.assertIsNone(churn.poll(), "the windows stopped opening and closing before the looks ended")
        finally:
            churn.kill()
            churn.wait()
        self.assertEqual([], [k for k, look in enumerate(looks) if look is None or not look["mapped"]])
        self.assertEqual({looks[0]["id"]}, {look["id"] for look in looks})

    def test_window_gone_gives_only_its_id(self):
        # An id no client holds (the last resource of the last client slot): no X error ends the
        # tests, the answer is the id alone.
        unused = 0x1FFFFFFF
        self.assertEqual({"id": unused}, xwindows.window_info(self.desk.display, unused))
        main = self.desk.main_window()
        self.assertEqual(main, dict(xwindows.window_info(self.desk.display, main["id"]), parents=main["parents"]))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--churn"]:
        churn_windows(float(sys.argv[2]))
    else:
        unittest.main(verbosity=2)
