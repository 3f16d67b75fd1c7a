#!/usr/bin/env python3
"""End-to-end tests of exitwatch.exe under Wine, up to the login page and no further.

    EXITWATCH_EXE=build/windows/platform/win32/exitwatch.exe python3 e2e/wine_exe_test.py [TestClass[.test]]

The program runs from an empty folder of its own on an Xvfb screen with openbox and trayer,
through scripts/wine/run.sh (the build's Wine prefix, code page 936), against the demo vendor
site on loopback. What start-up does before the vendor's pages matter is checked for real: the
settings file made and hidden, the tray icon docked, the connectivity wait fetching the probe
site's home page, the refusal of a screen narrower than 1280 pixels, and the close question. The
exe carries no site values (it is the package's): each test gives it a site.ini, which start-up
reads through the Win32 backend; the probe site it fetches is the file's.

Wine has no HTML engine here: the browser panes are created and navigate, but no document ever
completes. Start-up therefore waits for the login page for ever, and the login, the monitoring
of the exit lanes, the records and the link check cannot be reached under Wine; the Linux
program's end-to-end tests (e2e_test.py) cover those with the same core.

Every wait is bounded. Logs and screenshots stay under E2E_ARTEFACTS (default artefacts/e2e/
of the repository). The demo site takes the ports exitwatch is built for (8480, 8481, 8443), so
these tests run one at a time and never beside the other end-to-end tests.
"""

import ctypes
import os
import re
import shutil
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "demo"))
import desktop as dk  # noqa: E402
import e2e_test  # noqa: E402  (the base test case and the desktop set-up)

from wine_paths import EXITWATCH_EXE, RUN_SH, WINEPREFIX, end_wine  # noqa: E402

# Wine names an X window's class after the program's file.
WINE_CLASS = "exitwatch.exe"
CLOSE_TITLE = e2e_test.CLOSE_TITLE
CLOSE_TEXT = "点击（是）关闭程序，点击（否）最小化程序"
RESOLUTION_TITLE = "屏幕分辨率太低，告辞！"
RESOLUTION_TEXT = "屏幕分辨率太低，分辨率应大于或等于1920*1080，告辞！！"
FILE_ATTRIBUTE_HIDDEN = 0x2
PROBE_HOME_REQUEST = re.compile(r'^probe "GET / HTTP/1\.1" 200', re.M)


def dos_attributes(path):
    """The DOS attribute bits Wine keeps for a file (in the user.DOSATTRIB extended attribute,
    hexadecimal text, as Samba does); 0 when it keeps none."""
    try:
        value = os.getxattr(path, "user.DOSATTRIB")
    except OSError:
        return 0
    return int(value.rstrip(b"\0").decode("ascii"), 16)


class _ClientMessage(ctypes.Structure):
    # XClientMessageEvent, padded to the size of an XEvent.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def ask_window_to_close(display, wid):
    """Sends the window WM_DELETE_WINDOW, as a window manager's close button does. Wine windows
    here are unmanaged (no window manager frames them), so no tool closes them otherwise: xdotool's
    windowclose destroys the X window and wmctrl asks a window manager."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open display " + display)
    try:
        event = _ClientMessage(type=33, window=wid, format=32,  # 33: ClientMessage
                               message_type=x11.XInternAtom(connection, b"WM_PROTOCOLS", 0))
        event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(connection, wid, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


class WineDesktop(dk.Desktop):
    """A Desktop whose program is exitwatch.exe under Wine."""

    site_ini = None  # the bytes of site.ini beside the exe; the demo site's when None

    def start_exe(self):
        """Copies exitwatch.exe into an empty folder with a site.ini and starts it there; returns
        the Popen. The exe carries no site values of its own (as the package is built): the
        site.ini names the demo site, saved in GBK as Notepad on a Chinese Windows does."""
        self.run_dir = os.path.join(self.workdir, "booth")
        shutil.rmtree(self.run_dir, ignore_errors=True)
        os.makedirs(self.run_dir)
        target = os.path.join(self.run_dir, "exitwatch.exe")
        shutil.copy2(EXITWATCH_EXE, target)
        with open(os.path.join(self.run_dir, "site.ini"), "wb") as f:
            f.write(self.site_ini if self.site_ini is not None else dk.demo_site_ini().encode("gbk"))
        self.log_path = os.path.join(self.workdir, "exitwatch.log")
        self.exitwatch_env = self.env(EXITWATCH_WINEPREFIX=WINEPREFIX)
        self.exitwatch = self._spawn("exitwatch", ["bash", RUN_SH, "--keep-display", target],
                                     env=self.exitwatch_env, log=self.log_path, cwd=self.run_dir)
        return self.exitwatch

    def stop(self):
        # Everything of the prefix first, then the screen and the site.
        if self.exitwatch is not None:
            end_wine()
        super().stop()

    def exe_windows(self, name=None):
        return self.windows(name=name, cls=WINE_CLASS)

    def main_window(self):
        found = self.exe_windows(name=dk.MAIN_TITLE_START)
        return found[0] if found else None

    def tray_icon(self):
        """A window of Wine's docked in trayer's panel, or None (Wine's tray host docks the icons of
        every program of the prefix; this one is the only program)."""
        panels = {w["id"] for w in self.windows(name="panel", cls="trayer")}
        icons = [w for w in self.windows() if panels.intersection(w["parents"])
                 and any("wine" in part.lower() or part.lower().endswith(".exe") for part in w["class"])]
        return icons[0] if icons else None

    def demo_site_log(self):
        with open(os.path.join(self.workdir, "demo-site.log"), encoding="utf-8", errors="replace") as f:
            return f.read()


class WineTestCase(e2e_test.ExitwatchTestCase):
    screen = (1920, 1080)
    site_ini = None

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXITWATCH_EXE):
            raise unittest.SkipTest("no exitwatch.exe at %s (set EXITWATCH_EXE)" % EXITWATCH_EXE)

        def start(desk):
            desk.site_ini = cls.site_ini
            return desk.start_exe()
        cls.set_up_desktop("wine-" + cls.__name__, start, *cls.screen, kind=WineDesktop, log_requests=True)

    def assert_settings_file_made_hidden(self):
        path = os.path.join(self.desk.run_dir, "rez.ini")
        self.desk.wait(lambda: os.path.exists(path), 60, "rez.ini in the program's folder")
        self.desk.wait(lambda: dos_attributes(path) & FILE_ATTRIBUTE_HIDDEN, 10, "rez.ini hidden")
        with open(path, "rb") as f:
            text = f.read().decode("gbk")
        self.assertIn("[配置]", text)
        self.assertRegex(text, r"窗口热键\s*=\s*否")
        self.assertRegex(text, r"网络类型\s*=\s*内网")


class WineStartUpUntilTheLoginPageTest(WineTestCase):
    """Full HD: start-up runs up to the wait for the vendor's login page, which under Wine never
    ends (no document completes without an HTML engine)."""

    def test_1_settings_file_made_and_hidden_beside_the_exe(self):
        self.assert_settings_file_made_hidden()

    def test_2_tray_icon_docked_in_the_tray_host(self):
        self.desk.wait(self.desk.tray_icon, 60, "a Wine tray icon inside trayer")

    def test_3_connectivity_wait_fetches_the_probe_site(self):
        desk = self.desk
        desk.wait(lambda: PROBE_HOME_REQUEST.search(desk.demo_site_log()), 60, "the probe site's home page fetched")
        # The marker is on that page, so the wait ends and the window is shown for the login.
        desk.wait(lambda: (desk.main_window() or {}).get("mapped"), 60, "the main window shown")
        self.shot("waiting-for-login-page.png")
        self.assertIsNone(desk.exitwatch.poll())

    def test_4_close_question_no_keeps_the_program(self):
        desk = self.desk
        main = desk.wait(lambda: desk.main_window() if (desk.main_window() or {}).get("mapped") else None, 60,
                         "the main window shown")
        asked = len(desk.dialogs("question"))
        ask_window_to_close(desk.display, main["id"])
        box = desk.wait(lambda: next(iter(desk.exe_windows(name=CLOSE_TITLE)), None), 20, "the close question")
        questions = desk.dialogs("question")[asked:]
        if questions:  # the backend also logs its questions
            self.assertEqual((CLOSE_TITLE, CLOSE_TEXT), (questions[0]["title"], questions[0]["text"]))
        time.sleep(1)  # a new box can take a moment to be drawn on a busy machine
        self.shot("close-question.png")
        desk.xdotool("windowfocus", "--sync", str(box["id"]))
        desk.xdotool("key", "n")  # 否(&N)
        desk.wait(lambda: not desk.exe_windows(name=CLOSE_TITLE), 20, "the close question answered")
        desk.wait(lambda: not (desk.main_window() or {}).get("mapped"), 20, "the main window hidden")
        time.sleep(2)
        self.assertIsNone(desk.exitwatch.poll(), "the program ended after No")
        self.assertIsNotNone(desk.tray_icon(), "the tray icon went away after No")
        closed = desk.dialogs("question-closed")[asked:]
        if closed:
            self.assertEqual("no", closed[0]["answer"])


class WineNarrowScreenRefusedTest(WineTestCase):
    """A screen 1279 pixels wide: refused with the resolution notice, before the connectivity
    wait; the program ends once the notice has closed by itself."""
    screen = (1279, 1024)

    def test_refused_with_the_resolution_notice(self):
        desk = self.desk
        notice = desk.wait_notice(RESOLUTION_TITLE, timeout=60)
        self.assertEqual((RESOLUTION_TEXT, 10000, 16), (notice["text"], notice["timeout_ms"], notice["style"]))
        time.sleep(1)  # logged before the box is drawn
        self.shot("notice-resolution.png")
        # The settings file comes before the screen check.
        self.assert_settings_file_made_hidden()
        desk.wait(lambda: desk.exitwatch.poll() is not None, 40, "the program ending after the notice")
        self.assertIsNone(PROBE_HOME_REQUEST.search(desk.demo_site_log()), "the probe site was asked")
        self.assertEqual([], desk.exe_windows(name=dk.MAIN_TITLE_START), "a window stayed")


class WineUnfilledSiteFileTest(WineTestCase):
    """The package's site.ini template left as it is: the notice names every key to fill in and
    the program ends with exit code 1, having made no settings file and asked no site."""
    with open(dk.SITE_TEMPLATE, "rb") as template:
        site_ini = template.read()

    def test_the_keys_to_fill_in_are_named_and_nothing_else_is_done(self):
        desk = self.desk
        notice = desk.wait_notice("停车管理系统未启动：站点设置有误", timeout=60)
        self.assertIn("尚未填写：intranet_parking、extranet_parking、camera、intranet_gate、extranet_gate、"
                      "official_site、probe_site、probe_marker。", notice["text"])
        self.assertEqual((0, 16), (notice["timeout_ms"], notice["style"]))
        box = desk.wait(lambda: next(iter(desk.exe_windows(name=notice["title"])), None), 20, "the notice's box")
        time.sleep(1)  # logged before the box is drawn
        self.shot("notice-site-file-unfilled.png")
        desk.xdotool("windowfocus", "--sync", str(box["id"]))
        desk.xdotool("key", "Return")
        desk.wait(lambda: desk.exitwatch.poll() is not None, 40, "the program ending after the notice")
        self.assertEqual(1, desk.exitwatch.returncode)
        self.assertFalse(os.path.exists(os.path.join(desk.run_dir, "rez.ini")))
        self.assertIsNone(PROBE_HOME_REQUEST.search(desk.demo_site_log()), "the probe site was asked")


if __name__ == "__main__":
    unittest.main(verbosity=2)
