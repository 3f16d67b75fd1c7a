#!/usr/bin/env python3
"""Command line for the demo site's control endpoint: set a lane or the status text, read the log.

    democtl.py lane south feedue --plate 粤B12345 --amount 5 [--limit 15] [--exit-time "..."]
    democtl.py lane east noentry --plate 粤B67890
    democtl.py lane east noplate
    democtl.py lane south empty
    democtl.py lane south feedue --set amount=应收5元      (raw text of one field)
    democtl.py status 与服务器连接成功
    democtl.py log [--since SEQ] [--follow]
    democtl.py state
    democtl.py reset
    democtl.py end-sessions                               (every session ends: pages go to the login)
    democtl.py camera off|on                              (the camera's port refuses, or listens)
    democtl.py logins refuse|accept                       (every login fails as with a wrong password)
    democtl.py greeting "您好，admin"                       (the exit page's greeting; --usual for 欢迎您)
The site is http://127.0.0.1:8480 unless --url or DEMO_URL says otherwise.
"""

import argparse
import json
import os
import sys
import time
import urllib.error
import urllib.request

LANE_STATES = ("empty", "feedue", "mobile", "noentry", "noplate")


def call(base, path, body=None):
    """(status, text) of one control request; body None means GET."""
    data = None if body is None else json.dumps(body, ensure_ascii=False).encode("utf-8")
    request = urllib.request.Request(base.rstrip("/") + path, data=data,
                                     method="GET" if body is None else "POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, reply.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace")


def number_or_text(text):
    return int(text) if text.isdigit() else text


def lane_request(args):
    body = {"lane": args.lane, "state": args.state}
    for key in ("plate", "exit_time", "entry_time"):
        if getattr(args, key) is not None:
            body[key] = getattr(args, key)
    if args.amount is not None:
        body["amount"] = number_or_text(args.amount)
    if args.limit is not None:
        body["limit"] = number_or_text(args.limit)
    if args.set:
        fields = {}
        for item in args.set:
            name, sep, value = item.partition("=")
            if not sep:
                raise SystemExit("democtl: --set wants FIELD=TEXT, got %r" % item)
            fields[name] = value
        body["fields"] = fields
    return body


def print_reply(status, text):
    try:
        shown = json.dumps(json.loads(text), ensure_ascii=False, indent=1)
    except ValueError:
        shown = text
    print(shown)
    return 0 if status == 200 else 1


def main(argv=None):
    parser = argparse.ArgumentParser(description="Control the demo vendor site.")
    parser.add_argument("--url", default=os.environ.get("DEMO_URL", "http://127.0.0.1:8480"),
                        help="the parking server (default %(default)s)")
    sub = parser.add_subparsers(dest="command", required=True)
    lane = sub.add_parser("lane", help="what stands at an exit lane")
    lane.add_argument("lane", choices=("south", "east"))
    lane.add_argument("state", choices=LANE_STATES)
    lane.add_argument("--plate")
    lane.add_argument("--amount", help="amount due, e.g. 5")
    lane.add_argument("--limit", help="minutes parked, e.g. 15")
    lane.add_argument("--exit-time", dest="exit_time", help="YYYY-MM-DD HH:MM:SS (default now)")
    lane.add_argument("--entry-time", dest="entry_time", help="YYYY-MM-DD HH:MM:SS, or '' for none")
    lane.add_argument("--set", action="append", metavar="FIELD=TEXT",
                      help="raw text of plate, exit_time, limit, approx_heading, entry or amount")
    status = sub.add_parser("status", help="the text of the status DIV")
    status.add_argument("text")
    log = sub.add_parser("log", help="the actions the pages reported")
    log.add_argument("--since", type=int, default=0, help="only entries after this sequence number")
    log.add_argument("--follow", action="store_true", help="keep printing new entries")
    sub.add_parser("state", help="what the exit page shows now")
    sub.add_parser("reset", help="both lanes empty, default status, log cleared")
    sub.add_parser("end-sessions", help="end every login session: open pages go back to the login page")
    camera = sub.add_parser("camera", help="switch the camera's server off (its port refuses) or on")
    camera.add_argument("switch", choices=("off", "on"))
    logins = sub.add_parser("logins", help="refuse every login as with a wrong password, or accept again")
    logins.add_argument("choice", choices=("refuse", "accept"))
    greeting = sub.add_parser("greeting", help="the exit page's greeting, in place of 欢迎您")
    greeting.add_argument("text", nargs="?")
    greeting.add_argument("--usual", action="store_true", help="back to the usual 欢迎您 greeting")
    args = parser.parse_args(argv)

    try:
        if args.command == "lane":
            return print_reply(*call(args.url, "/control/lane", lane_request(args)))
        if args.command == "status":
            return print_reply(*call(args.url, "/control/status", {"text": args.text}))
        if args.command == "state":
            return print_reply(*call(args.url, "/control/state"))
        if args.command == "reset":
            return print_reply(*call(args.url, "/control/reset", {}))
        if args.command == "end-sessions":
            return print_reply(*call(args.url, "/control/end-sessions", {}))
        if args.command == "logins":
            return print_reply(*call(args.url, "/control/logins", {"refuse": args.choice == "refuse"}))
        if args.command == "greeting":
            if args.usual == (args.text is not None):
                raise SystemExit("democtl: greeting wants a text or --usual")
            return print_reply(*call(args.url, "/control/greeting", {"text": None if args.usual else args.text}))
        if args.command == "camera":
            return print_reply(*call(args.url, "/control/camera", {"running": args.switch == "on"}))
        since = args.since
        while True:
            code, text = call(args.url, "/control/log?since=%d" % since)
            if code != 200:
                return print_reply(code, text)
            for line in text.splitlines():
                print(line, flush=True)
                since = max(since, json.loads(line)["seq"])
            if not args.follow:
                return 0
            time.sleep(0.5)
    except urllib.error.URLError as error:
        print("democtl: cannot reach %s: %s" % (args.url, error.reason), file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
