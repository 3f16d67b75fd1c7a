#!/usr/bin/env python3
"""Resident memory of exitwatch and its web processes after a stretch of lane traffic with a
vendor outage in the middle, beside a plain WebKitGTK window showing the same two pages (the
exit page and the camera page).

    python3 bench/linux/memory_run.py --exitwatch BUILD/platform/linux/exitwatch \
        --plain BUILD/platform/linux/exitwatch_plain_webkit [--minutes 60] \
        [--outage-at-minute N] [--outage-seconds 60]

exitwatch starts with the automatic monitor page on, so that it loads the camera page as well.
Runs under its own Xvfb (1920 x 1080, openbox, trayer) with the demo site on its usual ports, or
on those of EXITWATCH_DEMO_PORTS for an exitwatch built with other ones (see demo/desktop.py).
Traffic: every 12 seconds the next of a fee-due car, a mobile-paid car, a car without entry
record and a car without plate stops at one of the two lanes, and the lane is emptied again.
The outage: at --outage-at-minute (default: half way) the demo site stops for --outage-seconds
(0: no outage) and starts again, with no sessions, as a vendor's server restarting does; the
traffic pauses meanwhile. Memory is the sum over the program and every process below it
(WebKit's web and network processes): resident set (RSS) and proportional set (PSS, shared
pages divided among sharers), at monitoring start, just before the outage, just after it (the
site answering again), and at the end.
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


def vendor_outage(desk, seconds):
    """Stops the demo site for `seconds` and starts it again; returns exitwatch's memory just
    before and just after, the page actions the site logged before it stopped and the notices
    exitwatch showed until the site came back."""
    before = memory_kib(desk.exitwatch.pid)
    actions = len(desk.actions())
    print("outage: the demo site stops for %.0f s at %s" % (seconds, time.strftime("%H:%M:%S")), flush=True)
    desk.stop_demo_site()
    time.sleep(seconds)
    desk.start_demo_site()
    after = memory_kib(desk.exitwatch.pid)
    print("outage: the demo site answers again at %s" % time.strftime("%H:%M:%S"), flush=True)
    return before, after, actions, len(desk.notices())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exitwatch", required=True)
    parser.add_argument("--plain", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--outage-at-minute", type=float,
                        help="minute of the run at which the demo site stops (default: half way)")
    parser.add_argument("--outage-seconds", type=float, default=60,
                        help="how long the demo site stays stopped (0: no outage)")
    parser.add_argument("--workdir", default=os.path.join(ROOT, "artefacts", "memory-run"))
    args = parser.parse_args()
    outage_at = args.minutes / 2 if args.outage_at_minute is None else args.outage_at_minute
    if args.outage_seconds > 0 and not 0 <= outage_at < args.minutes:
        parser.error("--outage-at-minute must lie within the run (0 to %g)" % args.minutes)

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
        started = time.monotonic()
        end = started + args.minutes * 60
        outage = None  # what vendor_outage() returns
        n = 0
        while time.monotonic() < end:
            if args.outage_seconds > 0 and outage is None and time.monotonic() - started >= outage_at * 60:
                outage = vendor_outage(desk, args.outage_seconds)
                continue
            lane, state, fields = cars[n % len(cars)]
            desk.set_lane(lane, state, **fields)
            time.sleep(12)
            desk.set_lane(lane, "empty")
            n += 1
        time.sleep(5)
        actions_before_outage = outage[2] if outage else 0
        print("exitwatch after %.0f minutes of traffic (%d cars, %d notices, %d page actions):"
              % (args.minutes, n, len(desk.notices()), actions_before_outage + len(desk.actions())))
        report("  at monitoring start", start)
        if outage:
            report("  just before the outage", outage[0])
            report("  just after the outage (%.0f s, the site answering again)" % args.outage_seconds, outage[1])
            # Whether exitwatch went on handling cars: its notices and its own page actions (the
            # lane controls are this run's) since then.
            own = [a for a in desk.actions() if a["action"] != "control"]
            print("  since the site came back: %d notices, %d page actions by exitwatch (%s)"
                  % (len(desk.notices()) - outage[3], len(own), " ".join(a["action"] for a in own)))
        report("  at the end", memory_kib(desk.exitwatch.pid))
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
