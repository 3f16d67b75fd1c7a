#!/usr/bin/env python3
"""Resident memory of exitwatch and its web processes after a stretch of lane traffic, beside a
plain WebKitGTK window showing the same two pages (the exit page and the camera page).

    python3 bench/linux/memory_run.py --exitwatch BUILD/platform/linux/exitwatch \
        --plain BUILD/platform/linux/exitwatch_plain_webkit [--minutes 60]

exitwatch starts with the automatic monitor page on, so that it loads the camera page as well.
Runs under its own Xvfb (1920 x 1080, openbox, trayer) with the demo site on its usual ports.
Traffic: every 12 seconds the next of a fee-due car, a mobile-paid car, a car without entry
record and a car without plate stops at one of the two lanes, and the lane is emptied again.
Memory is the sum over the program and every process below it (WebKit's web and network
processes): resident set (RSS) and proportional set (PSS, shared pages divided among sharers).
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "demo"))
import desktop as dk  # noqa: E402


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo.extend(children(p))
    return pids


def memory_kib(pid):
    """{name: (rss, pss)} in KiB for the process tree of pid."""
    out = {}
    for p in tree(pid):
        try:
            with open("/proc/%d/comm" % p) as f:
                name = f.read().strip()
            rss = pss = 0
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss = int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss = int(line.split()[1])
            key = name if name not in out else "%s(%d)" % (name, p)
            out[key] = (rss, pss)
        except OSError:
            pass
    return out


def report(label, table):
    rss = sum(v[0] for v in table.values())
    pss = sum(v[1] for v in table.values())
    print("%s: RSS %.1f MiB, PSS %.1f MiB" % (label, rss / 1024, pss / 1024))
    for name, (r, p) in sorted(table.items()):
        print("    %-24s RSS %7.1f MiB  PSS %7.1f MiB" % (name, r / 1024, p / 1024))
    return rss, pss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exitwatch", required=True)
    parser.add_argument("--plain", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--workdir", default=os.path.join(ROOT, "artefacts", "memory-run"))
    args = parser.parse_args()

    desk = dk.Desktop(args.workdir)
    try:
        desk.start_screen()
        desk.start_demo_site()
        # With the automatic monitor page on, start-up loads the camera page too (hidden), so
        # exitwatch holds the same two pages as the plain window.
        desk.start_exitwatch(args.exitwatch, rez_ini="[配置]\n窗口热键=否\n网络类型=内网\n自动监控=开启\n")
        desk.wait_monitoring(timeout=150)
        start = memory_kib(desk.exitwatch.pid)
        cars = [("south", "feedue", {"plate": "粤B12345", "amount": 5}), ("east", "mobile", {"plate": "粤B24680", "amount": 6}),
                ("east", "noentry", {"plate": "粤B67890"}), ("south", "noplate", {})]
        end = time.monotonic() + args.minutes * 60
        n = 0
        while time.monotonic() < end:
            lane, state, fields = cars[n % len(cars)]
            desk.set_lane(lane, state, **fields)
            time.sleep(12)
            desk.set_lane(lane, "empty")
            n += 1
        time.sleep(5)
        print("exitwatch after %.0f minutes of traffic (%d cars, %d notices, %d page actions):"
              % (args.minutes, n, len(desk.notices()), len(desk.actions())))
        report("  at monitoring start", start)
        report("  after the traffic", memory_kib(desk.exitwatch.pid))
        desk.exitwatch.terminate()
        desk.exitwatch.wait(timeout=20)

        plain = desk._spawn("plain-webkit", [args.plain, desk.demo_url + "/webpark/", "http://127.0.0.1:%d/" % dk.CAMERA_PORT],
                            env=desk.env(XDG_CACHE_HOME=os.path.join(args.workdir, "plain-xdg")))
        time.sleep(30)
        report("plain WebKitGTK window, the same two pages after 30 s", memory_kib(plain.pid))
    finally:
        desk.stop()


if __name__ == "__main__":
    main()
