#!/usr/bin/env python3
"""exitwatch.exe --self-check under Wine, which has no HTML engine: the engine's line must refuse
clearly and quickly, the site's lines still report what the servers answered (nothing listens on
the ports the test's site.ini names), nothing hangs, and nothing of the program is left behind.

    EXITWATCH_EXE=build/windows/platform/win32/exitwatch.exe python3 e2e/wine_self_check_test.py

The program runs from an empty folder of its own through scripts/wine/run.sh --display (the
build's Wine prefix, code page 936, an Xvfb screen of its own). Its notice closes itself, so
nothing has to answer it; the backend's log shows it.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from wine_paths import EXITWATCH_EXE, RUN_SH, WINEPREFIX, end_wine

NO_ENGINE_LINE = "FAIL HTML engine: no HTML engine available (no document completed within 15 s)"
# The load wait (15 s), the site's lines (refused at once on loopback), the notice's own time-out
# (20 s) and Wine's start, with room to spare.
BOUND_S = 60
# Every server on a loopback port where nothing listens (9, discard); the gate is loopback itself.
SITE_INI = ("[site]\r\nintranet_parking = 127.0.0.1:9\r\nextranet_parking = 127.0.0.2:9\r\n"
            "camera = 127.0.0.1:9\r\nintranet_gate = 127.0.0.1\r\nextranet_gate = 127.0.0.2\r\n"
            "official_site = http://127.0.0.1:9\r\nprobe_site = https://127.0.0.1:9\r\n"
            "probe_marker = 立即体验\r\nuser = admin\r\npassword = 305127\r\n")
# The site's lines, in order, as patterns (the pages cannot show without an engine, whatever the
# screen's width says of the login button), and the keep-awake line last.
SITE_LINES = [
    r"PASS site file: read from .*site\.ini",
    re.escape("FAIL probe site: https://127.0.0.1:9: connection refused by 127.0.0.1:9"),
    re.escape("FAIL intranet parking server: http://127.0.0.1:9/webpark/: connection refused by 127.0.0.1:9"),
    re.escape("FAIL camera page: http://127.0.0.1:9: connection refused by 127.0.0.1:9"),
    r"(PASS intranet gate server: 127\.0\.0\.1 answered a ping in \d+ ms"
    r"|FAIL intranet gate server: 127\.0\.0\.1: no answer to a ping within 10 s)",
    # The set by the naming of Wine's version, whatever the prefix says it is.
    r"PASS login pictures: the (Windows 7 set|set for systems other than Windows 7) \(this system: .+\), built in",
    r"(FAIL login button: not searched: the pane does not show the login page"
    r"|PASS login button: not used at this width \(\d+ pixels; the operator logs in by hand\))",
    # The texts in force; the password named, never shown.
    re.escape('PASS site texts: probe_marker="立即体验", user="admin", password=(值未显示), ') + ".*",
    # Then the machine's own line.
    re.escape("PASS keep awake: system and display kept awake (SetThreadExecutionState)"),
]


class SelfCheckUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXITWATCH_EXE):
            raise unittest.SkipTest("no exitwatch.exe at %s (set EXITWATCH_EXE)" % EXITWATCH_EXE)
        # The first use of the build's prefix makes it (half a minute): not part of the bound.
        subprocess.run(["bash", RUN_SH, "cmd.exe", "/c", "exit"], env=dict(os.environ, EXITWATCH_WINEPREFIX=WINEPREFIX),
                       capture_output=True, timeout=600)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="exitwatch-self-check-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.exe = os.path.join(self.folder, "exitwatch.exe")
        shutil.copy2(EXITWATCH_EXE, self.exe)
        with open(os.path.join(self.folder, "site.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(SITE_INI)

    def run_self_check(self):
        env = dict(os.environ, EXITWATCH_WINEPREFIX=WINEPREFIX)
        started = time.monotonic()
        try:
            finished = subprocess.run(["bash", RUN_SH, "--display", self.exe, "--self-check"], cwd=self.folder,
                                      env=env, capture_output=True, timeout=BOUND_S * 2)
        finally:
            end_wine()
        return finished, time.monotonic() - started

    def test_refuses_clearly_without_an_engine_and_still_reports_the_site(self):
        finished, seconds = self.run_self_check()

        self.assertNotEqual(finished.returncode, 0, finished.stderr.decode(errors="replace")[-2000:])
        self.assertLess(seconds, BOUND_S)
        report_path = os.path.join(self.folder, "self_check.txt")
        self.assertTrue(os.path.exists(report_path), os.listdir(self.folder))
        with open(report_path, "rb") as report:
            lines = report.read().decode("gbk").split("\r\n")
        self.assertRegex(lines[0], r"^exitwatch \d+\.\d+ self-check on .+, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(lines[1], NO_ENGINE_LINE)
        self.assertEqual(lines[-1], "", "the report ends with a line end")
        self.assertEqual(len(lines[2:-1]), len(SITE_LINES), "\n".join(lines))
        for line, pattern in zip(lines[2:-1], SITE_LINES):
            self.assertRegex(line, "^" + pattern + "$")
        self.assertNotIn("305127", "\n".join(lines))
        # Nothing of the program's own: no settings file, no records; only the booth's log of what
        # happened, which never holds the password.
        self.assertEqual(sorted(os.listdir(self.folder)), ["exitwatch.exe", "exitwatch.log", "self_check.txt", "site.ini"])
        with open(os.path.join(self.folder, "exitwatch.log"), "rb") as log:
            self.assertNotIn(b"305127", log.read())
        # The message box said so too, and closed itself.
        output = (finished.stdout + finished.stderr).decode("utf-8", errors="replace")
        notices = [json.loads(line.split(" ", 2)[2]) for line in output.splitlines()
                   if line.startswith(("exitwatch: notice ", "exitwatch: notice-closed "))]
        self.assertEqual(len(notices), 2, output[-2000:])
        self.assertEqual((notices[0]["title"], notices[0]["style"]), ("exitwatch 自检", 16))
        self.assertIn(NO_ENGINE_LINE, notices[0]["text"])
        self.assertEqual(notices[1]["by"], "timeout")


if __name__ == "__main__":
    sys.exit(unittest.main())
