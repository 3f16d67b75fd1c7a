#!/usr/bin/env python3
"""The demo: exitwatch against the demo vendor site, with a few vehicles driven through both
exit lanes, and a plain account of what exitwatch did.

    python3 demo/run_demo.py --exitwatch PATH [--xvfb] [--once] [--workdir DIR]

Uses the display in DISPLAY when there is one that answers (and --xvfb is not given), else an
Xvfb screen of 1920 x 1080 with openbox and trayer. Starts the demo site, starts exitwatch from a
fresh run directory, waits until it monitors the exit page, then drives: a fee-due car at the
south gate, a car without entry record at the east gate, a car without plate at the south gate.
It prints each notice exitwatch showed (exitwatch writes them to its stderr as
"exitwatch: notice {json}" lines), each page action the demo site received, the record files
converted to UTF-8, and where the screenshots are. Then it keeps everything running until
Ctrl+C (or ends at once with --once); either way every process it started is ended.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import desktop as dk  # noqa: E402

ROOT = os.path.dirname(HERE)


class Reporter:
    """Prints new notices and page actions as they happen."""

    def __init__(self, desk):
        self.desk = desk
        self.notices_seen = 0
        self.actions_seen = 0

    def poll(self):
        notices = self.desk.notices()
        for notice in notices[self.notices_seen:]:
            text = notice["text"].replace("\r\n", " / ")
            print("  notice  %s  [%s] %s  (closes after %s ms, style %s)"
                  % (notice["time"], notice["title"], text, notice["timeout_ms"], notice["style"]), flush=True)
        self.notices_seen = len(notices)
        actions = self.desk.actions()
        for action in actions[self.actions_seen:]:
            if action["action"] in ("page", "control"):
                continue  # page loads and our own control calls: noise here
            print("  action  %s  %-15s %-6s %s" % (action["time"][11:], action["action"], action["lane"] or "-",
                                                   action["detail"]), flush=True)
        self.actions_seen = len(actions)

    def sleep(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.poll()
            time.sleep(0.3)
        self.poll()


def wait_reporting(reporter, predicate, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        reporter.poll()
        value = predicate()
        if value:
            return value
        time.sleep(0.3)
    raise dk.WaitTimeout("waited %d s for %s\n%s" % (timeout, what, reporter.desk.describe()))


def drive(desk, reporter, shots):
    def notice_count():
        return len(desk.notices())

    def shot(name):
        path = desk.screenshot(os.path.join(shots, name))
        return path

    print("\n1. A car that owes a fee stops at the south gate (粤B12345, 5 元).", flush=True)
    before = notice_count()
    desk.set_lane("south", "feedue", plate="粤B12345", amount=5)
    wait_reporting(reporter, lambda: notice_count() > before, 40, "the fee-due notice")
    time.sleep(0.7)
    shot("1-fee-due-notice.png")
    reporter.sleep(4)
    desk.set_lane("south", "empty")  # the operator took the fee: the car leaves
    reporter.sleep(2)

    print("\n2. A car without entry record at the east gate (粤B67890); automatic handling is on.", flush=True)
    last = desk.actions()[-1]["seq"] if desk.actions() else 0
    desk.set_lane("east", "noentry", plate="粤B67890")
    wait_reporting(reporter, lambda: any(a["seq"] > last and a["action"] == "confirm" for a in desk.actions()), 50,
                   "the free exit of the east lane")
    shot("2-no-entry-released.png")
    reporter.sleep(3)

    print("\n3. A car without plate at the south gate.", flush=True)
    last = desk.actions()[-1]["seq"] if desk.actions() else 0
    desk.set_lane("south", "noplate")
    wait_reporting(reporter, lambda: any(a["seq"] > last and a["action"] == "confirm" for a in desk.actions()), 50,
                   "the free exit of the south lane")
    reporter.sleep(1)
    shot("3-no-plate-released.png")
    title = (desk.main_window() or {}).get("name", "")
    print("  window title now: " + title[:40] + "...", flush=True)
    # Each case pauses ten seconds after its notice; the window stays in the tray throughout.
    reporter.sleep(10)


def main():
    parser = argparse.ArgumentParser(description="exitwatch against the demo vendor site")
    parser.add_argument("--exitwatch", required=True, help="the built exitwatch executable")
    parser.add_argument("--xvfb", action="store_true", help="use an Xvfb screen even when DISPLAY is set")
    parser.add_argument("--once", action="store_true", help="end after the demo instead of waiting for Ctrl+C")
    parser.add_argument("--workdir", help="where the run directory, logs and screenshots go")
    args = parser.parse_args()

    stamp = time.strftime("%Y%m%d-%H%M%S")
    workdir = os.path.abspath(args.workdir or os.path.join(ROOT, "artefacts", "demo-" + stamp))
    display = None
    if not args.xvfb and os.environ.get("DISPLAY"):
        if subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0:
            display = os.environ["DISPLAY"]
    desk = dk.Desktop(workdir, use_display=display)
    # Ctrl+C and a plain kill both end up in the finally below (SIGINT too when a shell started
    # us in the background with it ignored).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    status = 0
    try:
        desk.start_screen()
        print("Screen: %s (%s)" % (desk.display, "your display" if display else "Xvfb 1920x1080, openbox, trayer"))
        desk.start_demo_site()
        print("Demo site: %s (log of page actions: %s)" % (desk.demo_url, os.path.join(desk.demo_state, "actions.jsonl")))
        desk.start_exitwatch(args.exitwatch)
        print("exitwatch: run directory %s, its log %s" % (desk.run_dir, desk.log_path))
        print("Waiting for the automatic login (pictures found on the screen, clicked with the mouse)...", flush=True)
        reporter = Reporter(desk)
        wait_reporting(reporter, lambda: any(a["action"] == "start_monitor" for a in desk.actions()), 150,
                       "the login to open the exit page")
        desk.screenshot(os.path.join(workdir, "0-after-login.png"))
        wait_reporting(reporter, lambda: not desk.main_window_mapped(), 30, "the window hidden after the login")
        print("Logged in; exitwatch now watches the exit page every 10 s from the tray.", flush=True)

        drive(desk, reporter, workdir)

        print("\nRecord files (GBK on disk, shown in UTF-8):")
        for name in dk.RECORD_FILES:
            text = desk.record_text(name)
            print("--- %s ---" % name)
            print(text.replace("\r\n", "\n").rstrip("\n") if text else "(none)")
        print("\nScreenshots: " + workdir)
        for shot in desk.shots:
            print("  " + shot)
        if not args.once:
            print("\nexitwatch keeps running (tray icon; Home / F2 hot-keys once switched on in its menu).")
            print("Set lanes yourself with: python3 demo/democtl.py lane east noentry --plate 粤B24680")
            print("Press Ctrl+C to stop everything.", flush=True)
            while True:
                reporter.sleep(1)
                if desk.exitwatch.poll() is not None:
                    print("exitwatch ended (exit code %s)." % desk.exitwatch.returncode)
                    break
    except KeyboardInterrupt:
        print("\nStopping.")
    except (dk.WaitTimeout, RuntimeError) as error:
        print("\nDemo failed: %s" % error, file=sys.stderr)
        status = 1
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        desk.stop()
        print("Every process the demo started has ended. Files stay in " + workdir)
    return status


if __name__ == "__main__":
    sys.exit(main())
