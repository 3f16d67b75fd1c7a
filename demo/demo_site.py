#!/usr/bin/env python3
"""The demo vendor site on loopback: parking pages, exit camera page, HTTPS probe site, control endpoint.

Stands in for the vendor's parking system and exit camera so that exitwatch can run end to end
here. Standard library only (plus the `openssl` command for the probe site's certificate).

    python3 demo/demo_site.py [--state-dir DIR] [--parking-port 8480] [--camera-port 8481]
                              [--probe-port 8443] [--look first|second] [--no-auth] [--verbose]

Servers (loopback only; a port of 0 picks a free one and the ready line tells which):
  parking   http://127.0.0.1:8480 (intranet) and http://127.0.0.2:8480 (extranet), same pages
  camera    http://127.0.0.1:8481
  probe     https://127.0.0.1:8443, self-signed certificate made at start in the state dir
When every server listens, one JSON line goes to stdout with their addresses
({"parking": ..., "extranet": ..., "camera": ..., "probe": ..., "state_dir": ...}); the state dir
gets the same as ports.json, plus cert.pem, key.pem and actions.jsonl (the action log).

Parking pages: /webpark/ (login; admin / 305127), /webpark/view/main.jsp,
/webpark/view/inandoutpark/channelmonitor.jsp (the exit page: both lanes with every field at a
fixed DIV position), /webpark/view/inandoutpark/choiceinandout2.jsp (returns to the exit page
after 3 s), /about. Camera: / (login; admin / k9063842), /preview.html (live view).
--look second draws the login button and the menu in other colours, font sizes and places (the
same documents): a site whose pages look unlike the one the built-in login pictures come from.

Control endpoint, JSON over HTTP on the parking port, loopback clients only:
  POST /control/lane    {"lane": "south"|"east", "state": "empty"|"feedue"|"mobile"|"noentry"|
                         "noplate", "plate", "amount", "limit", "exit_time" (default now),
                         "entry_time", "fields": {field: raw text}}
  POST /control/status  {"text": ...}   the text of the status DIV (400)
  POST /control/reset                   both lanes empty, default status, log cleared
  POST /control/end-sessions            ends every login session, as a server restart or a
                                        session time-out does: the exit page's next poll is
                                        refused and the page goes back to the login page
  POST /control/camera  {"running": false|true}   the camera's server stops listening (its port
                         refuses connections, as a camera switched off does) or listens again
  POST /control/logins  {"refuse": true|false}  every login fails as with a wrong password, or
                         is checked as usual again
  POST /control/greeting {"text": "..."|null}   the exit page's greeting, on its next poll and
                         load (null: the usual "欢迎您，<user>！")
  GET  /control/log[?since=SEQ]         the action log as JSON lines
  GET  /control/state                   what each lane and the status DIV show now
Log lines: {"seq", "time", "action", "lane", "detail"}; actions: page, login, logout, control,
channel_tick, start_monitor, free_button, lane_button, release_option, confirm, camera_login,
camera_button, camera_div, right_click (a right button press or context menu the page saw),
page_restored (a page shown again from the browser's back-forward cache). `detail` is "key=value" pairs separated by blanks.
"""

import os
import sys

# The site itself is the vendor_site package beside this file; this is the command that the
# demo, the tests and the scripts start.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vendor_site.server import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
