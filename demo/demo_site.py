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

import argparse
import datetime
import html
import http.server
import ipaddress
import json
import math
import os
import re
import secrets
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

# ---------------------------------------------------------------------------------------------
# What the pages show
# ---------------------------------------------------------------------------------------------

VENDOR_NAME = "北京蓝卡科技股份有限公司"
PLATFORM_NAME = "场库平台"
LOGIN_USER, LOGIN_PASSWORD = "admin", "305127"
CAMERA_USER, CAMERA_PASSWORD = "admin", "k9063842"
# The exit page's greeting; another car park's vendor may greet otherwise (--welcome).
WELCOME = "欢迎您"
PROBE_MARKER = "立即体验"
DEFAULT_STATUS = "服务器连接正常"

LOGIN_PATHS = ("/webpark", "/webpark/", "/webpark/index.jsp")
MAIN_PATH = "/webpark/view/main.jsp"
MONITOR_PATH = "/webpark/view/inandoutpark/channelmonitor.jsp"
CHOICE_PATH = "/webpark/view/inandoutpark/choiceinandout2.jsp"
MONITOR_DATA_PATH = "/webpark/inandoutpark/monitordata.do"
SESSION_COOKIE = "JSESSIONID"
CAMERA_COOKIE = "camsession"

# The two exit lanes, in the order the exit page shows them (east first, then south).
LANES = {
    "east": {"name": "东区出口", "channel": "2", "free_button": "outfreeid_2"},
    "south": {"name": "南门出口", "channel": "3", "free_button": "outfreeid_3"},
}
LANE_ORDER = ("east", "south")
LANE_STATES = ("empty", "feedue", "mobile", "noentry", "noplate")

# DIV positions exitwatch reads on the exit page; the page builder refuses any other layout.
FIELD_POSITIONS = {
    "east": {"plate": 17, "exit_time": 18, "limit": 19, "approx_heading": 21, "entry": 29,
             "amount": 35},
    "south": {"plate": 41, "exit_time": 42, "limit": 43, "approx_heading": 45, "entry": 53,
              "amount": 59},
}
START_MONITOR_DIV = 14
STATUS_DIV = 400
CAMERA_CLICK_DIV = 161
CAMERA_CLICK_BUTTON = 14
# Every DIV identifier exitwatch reads by position: no earlier DIV may show one as its text.
READ_IDENTIFIERS = sorted({START_MONITOR_DIV, STATUS_DIV}
                          | {n for lane in FIELD_POSITIONS.values() for n in lane.values()})
OVERRIDABLE_FIELDS = ("plate", "exit_time", "limit", "approx_heading", "entry", "amount")

# Release reasons of the free-exit panel: (check box id, caption). They follow the three
# channel boxes, so the 4th check box of the page is the first reason.
RELEASE_REASONS = (("1", "无入场记录放行"), ("2", "特殊车辆放行"), ("3", "无牌车放行"),
                   ("4", "设备故障放行"), ("5", "其他原因放行"))
# The channel selection boxes, ids "1" to "3".
CHANNELS = (("1", "北门入口"), ("2", "东区出口"), ("3", "南门出口"))

TIME_FORMAT = "%Y-%m-%d %H:%M:%S"
MAX_BODY = 64 * 1024
DRAIN_LIMIT = 1024 * 1024
MAX_FIELD_TEXT = 64

LOOKALIKES = {"0": "D", "D": "0", "8": "B", "B": "8", "1": "7", "7": "1", "5": "S", "S": "5",
              "2": "Z", "Z": "2", "6": "G", "G": "6", "Q": "0", "A": "4", "4": "A"}
UNREAD_PLATE_GUESSES = ("粤B3K218", "粤BD1860", "粤B7Q0F5", "粤B52W19")


class ControlError(ValueError):
    """A control request that cannot be honoured; the message says why."""


def now_text():
    return datetime.datetime.now().strftime(TIME_FORMAT)


def esc(text):
    return html.escape(str(text), quote=True)


def fill(template, **values):
    """Replaces {{name}} in a page template; CSS and JS braces stay as they are."""
    def one(match):
        key = match.group(1)
        if key not in values:
            raise KeyError("template value missing: " + key)
        return str(values[key])
    return re.sub(r"\{\{(\w+)\}\}", one, template)


def approximate_plates(plate):
    """Four plates the recogniser might have meant, for the "可选近似车牌" list."""
    if not plate or plate == "无牌车":
        return list(UNREAD_PLATE_GUESSES)
    found = []
    for i in range(len(plate) - 1, 0, -1):
        swap = LOOKALIKES.get(plate[i].upper())
        if swap:
            candidate = plate[:i] + swap + plate[i + 1:]
            if candidate not in found and candidate != plate:
                found.append(candidate)
        if len(found) == 4:
            return found
    for province in ("湘", "桂", "闽", "赣"):
        if len(found) == 4:
            break
        candidate = province + plate[1:]
        if candidate != plate and candidate not in found:
            found.append(candidate)
    return found[:4]


# ---------------------------------------------------------------------------------------------
# Lane model
# ---------------------------------------------------------------------------------------------

def empty_lane():
    return {"state": "empty", "plate": "", "amount": "", "limit": "", "exit_time": "",
            "entry_time": "", "fields": {}}


def lane_texts(lane_key, lane):
    """Every text the exit page shows for one lane, keyed as its data-f attributes name them."""
    state = lane["state"]
    t = {}
    if state == "empty":
        t.update(plate="", exit_time="", limit="", approx_heading="", entry="", amount="",
                 entry_channel="", vehicle_type="", hint="通道空闲，等待车辆", state_label="空闲")
        approx = [""] * 4
    else:
        has_heading = state in ("noentry", "noplate")
        t.update(plate=lane["plate"], exit_time=lane["exit_time"], limit=lane["limit"],
                 approx_heading="可选近似车牌" if has_heading else "",
                 entry="入场:" + lane["entry_time"],
                 amount="应收:" + lane["amount"] + "元",
                 entry_channel="入场通道:" + ("北门入口" if lane["entry_time"] else "无记录"),
                 vehicle_type="车辆类型:" + ("未知" if state == "noplate" else "临时车"))
        t["hint"], t["state_label"] = {
            "feedue": ("请收取停车费后放行", "待缴费"),
            "mobile": ("车主已移动支付，请核对后放行", "已支付"),
            "noentry": ("无入场记录，请核对近似车牌后处理", "无入场记录"),
            "noplate": ("车牌无法识别，请人工确认", "无牌车"),
        }[state]
        approx = approximate_plates(lane["plate"]) if has_heading else [""] * 4
        approx += [""] * (4 - len(approx))
    for i, plate in enumerate(approx):
        t["approx.%d" % i] = plate
    t.update(lane["fields"])
    return {lane_key + "." + k: v for k, v in t.items()}


def lane_payments(lane):
    """Rows of the lane's payment table: (time, detail)."""
    if lane["state"] != "mobile":
        return []
    return [(lane["exit_time"], lane["plate"] + "移动支付:" + lane["amount"] + "元")]


def _number_text(value, what):
    if isinstance(value, bool):
        raise ControlError("%s must be a number, not %s" % (what, json.dumps(value)))
    if isinstance(value, int):
        if value < 0:
            raise ControlError("%s must not be negative" % what)
        return str(value)
    if isinstance(value, float):
        if value < 0 or not math.isfinite(value):
            raise ControlError("%s must be a non-negative number" % what)
        return ("%.2f" % value).rstrip("0").rstrip(".")
    if isinstance(value, str) and re.fullmatch(r"\d{1,7}(\.\d{1,2})?", value):
        return value
    raise ControlError("%s must be a non-negative number such as 5 or \"5.5\", got %s"
                       % (what, json.dumps(value, ensure_ascii=False)))


def _plain_text(value, what, limit=MAX_FIELD_TEXT, allow_empty=True):
    if not isinstance(value, str):
        raise ControlError("%s must be a text" % what)
    if len(value) > limit:
        raise ControlError("%s is longer than %d characters" % (what, limit))
    if any(ord(c) < 32 or ord(c) == 127 for c in value):
        raise ControlError("%s must not contain control characters" % what)
    if not allow_empty and not value.strip():
        raise ControlError("%s must not be empty" % what)
    return value


def _time_text(value, what):
    _plain_text(value, what)
    try:
        datetime.datetime.strptime(value, TIME_FORMAT)
    except ValueError:
        raise ControlError("%s must read YYYY-MM-DD HH:MM:SS, got %s"
                           % (what, json.dumps(value, ensure_ascii=False))) from None
    return value


def build_lane(request):
    """The lane a POST /control/lane body asks for; ControlError names what is wrong."""
    if not isinstance(request, dict):
        raise ControlError("the body must be a JSON object")
    known = {"lane", "state", "plate", "amount", "limit", "exit_time", "entry_time", "fields"}
    unknown = sorted(set(request) - known)
    if unknown:
        raise ControlError("unknown key(s): %s; known: %s" % (", ".join(unknown),
                                                             ", ".join(sorted(known))))
    lane_key = request.get("lane")
    if lane_key not in LANES:
        raise ControlError("lane must be \"south\" or \"east\"")
    state = request.get("state")
    if state not in LANE_STATES:
        raise ControlError("state must be one of " + ", ".join(LANE_STATES))
    lane = empty_lane()
    lane["state"] = state
    if state != "empty":
        paying = state in ("feedue", "mobile")
        if state == "noplate":
            if request.get("plate", "无牌车") != "无牌车":
                raise ControlError("a noplate lane shows the plate 无牌车; leave plate out")
            plate = "无牌车"
        else:
            plate = _plain_text(request.get("plate", "粤B12345" if paying else "粤B67890"),
                                "plate", limit=16, allow_empty=False)
        lane["plate"] = plate
        lane["amount"] = _number_text(request.get("amount", 5 if paying else 0), "amount")
        limit = request.get("limit", 15 if paying else 0)
        lane["limit"] = (_plain_text(limit, "limit", limit=16) if isinstance(limit, str)
                         else _number_text(limit, "limit"))
        lane["exit_time"] = _time_text(request.get("exit_time", now_text()), "exit_time")
        if "entry_time" in request:
            entry = request["entry_time"]
            lane["entry_time"] = "" if entry == "" else _time_text(entry, "entry_time")
        elif paying:
            minutes = int(lane["limit"]) if lane["limit"].isdigit() else 15
            exit_at = datetime.datetime.strptime(lane["exit_time"], TIME_FORMAT)
            lane["entry_time"] = (exit_at - datetime.timedelta(minutes=minutes)).strftime(TIME_FORMAT)
    fields = request.get("fields", {})
    if not isinstance(fields, dict):
        raise ControlError("fields must be an object of field name to text")
    for name, text in fields.items():
        if name not in OVERRIDABLE_FIELDS:
            raise ControlError("fields: unknown field %s; known: %s"
                               % (json.dumps(name, ensure_ascii=False), ", ".join(OVERRIDABLE_FIELDS)))
        lane["fields"][name] = _plain_text(text, "fields." + name)
    return lane_key, lane


def check_lane_collisions(lane_key, lane, positions):
    """Refuses texts that would hide a later field from the page driver.

    The driver takes the first DIV whose text equals an identifier before it counts positions,
    so a lane DIV reading "45" would be read in place of DIV 45."""
    for key, text in lane_texts(lane_key, lane).items():
        position = positions.get(key)
        shown = text.strip()
        if position is None or not shown.isdigit():
            continue
        for identifier in READ_IDENTIFIERS:
            if identifier > position and shown == str(identifier):
                raise ControlError(
                    "the %s lane's %s would read \"%s\" in DIV %d, and the page driver would "
                    "take that DIV for DIV %d; choose another value"
                    % (lane_key, key.split(".", 1)[1], shown, position, identifier))


# ---------------------------------------------------------------------------------------------
# Shared state: lanes, status text, action log, sessions
# ---------------------------------------------------------------------------------------------

class DemoState:
    def __init__(self, state_dir, require_login=True, verbose=False):
        self.lock = threading.Lock()
        self.state_dir = state_dir
        self.require_login = require_login
        self.verbose = verbose
        self.lanes = {key: empty_lane() for key in LANE_ORDER}
        self.status = DEFAULT_STATUS
        self.greeting = None  # the exit page's greeting when another than the usual one
        self.refuse_logins = False
        self.log = []
        self.next_seq = 1
        self.sessions = {}
        self.camera_sessions = set()
        self.set_camera_running = None  # main() gives the switch of the camera's server
        self.log_path = os.path.join(state_dir, "actions.jsonl")
        open(self.log_path, "w", encoding="utf-8").close()
        _, self.monitor_positions = render_monitor_page(self.snapshot(), "admin")

    def record(self, action, lane="", detail=""):
        with self.lock:
            entry = {"seq": self.next_seq,
                     "time": datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3],
                     "action": action, "lane": lane, "detail": detail}
            self.next_seq += 1
            self.log.append(entry)
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
        if self.verbose:
            print("action:", json.dumps(entry, ensure_ascii=False), file=sys.stderr, flush=True)
        return entry

    def log_since(self, since):
        with self.lock:
            return [e for e in self.log if e["seq"] > since]

    def snapshot(self):
        with self.lock:
            return {"lanes": {k: dict(v, fields=dict(v["fields"])) for k, v in self.lanes.items()},
                    "status": self.status, "greeting": self.greeting}

    def set_lane(self, request):
        lane_key, lane = build_lane(request)
        check_lane_collisions(lane_key, lane, self.monitor_positions)
        with self.lock:
            self.lanes[lane_key] = lane
        return lane_key, lane

    def set_status(self, text):
        with self.lock:
            self.status = text

    def reset(self):
        with self.lock:
            self.lanes = {key: empty_lane() for key in LANE_ORDER}
            self.status = DEFAULT_STATUS
            self.greeting = None
            self.refuse_logins = False
            self.log = []
            self.next_seq = 1
            open(self.log_path, "w", encoding="utf-8").close()

    def release(self, lane_key):
        """Lets the vehicle at the lane go; returns its plate, "" when the lane was empty."""
        with self.lock:
            lane = self.lanes[lane_key]
            if lane["state"] == "empty":
                return ""
            self.lanes[lane_key] = empty_lane()
            return lane["plate"] or "(none)"

    def new_session(self, user):
        token = secrets.token_hex(16)
        with self.lock:
            self.sessions[token] = user
        return token

    def session_user(self, token):
        with self.lock:
            return self.sessions.get(token)

    def end_session(self, token):
        with self.lock:
            self.sessions.pop(token, None)

    def end_all_sessions(self):
        """Ends every login session; returns how many there were."""
        with self.lock:
            ended = len(self.sessions)
            self.sessions.clear()
        return ended

    def new_camera_session(self):
        token = secrets.token_hex(16)
        with self.lock:
            self.camera_sessions.add(token)
        return token

    def camera_session_valid(self, token):
        with self.lock:
            return token in self.camera_sessions


def page_data(snapshot):
    """What the exit page's polling script receives: every field text and the payment rows."""
    texts = {}
    for key in LANE_ORDER:
        texts.update(lane_texts(key, snapshot["lanes"][key]))
    texts["status"] = snapshot["status"]
    return {"texts": texts, "greeting": snapshot.get("greeting"),
            "states": {k: snapshot["lanes"][k]["state"] for k in LANE_ORDER},
            "payments": {k: lane_payments(snapshot["lanes"][k]) for k in LANE_ORDER}}


# ---------------------------------------------------------------------------------------------
# Page building
# ---------------------------------------------------------------------------------------------

class LayoutError(RuntimeError):
    """A page's DIVs are not where exitwatch expects them."""


class PageBuilder:
    """Writes a page in document order and numbers its DIVs as the page driver counts them
    (every DIV below the body, in document order)."""

    def __init__(self):
        self.parts = []
        self.divs = 0
        self.positions = {}

    def raw(self, markup):
        self.parts.append(markup)

    def open(self, cls, attrs="", field=None, at=None):
        self.divs += 1
        if at is not None and self.divs != at:
            raise LayoutError("DIV %r is number %d, expected %d" % (cls, self.divs, at))
        if field:
            self.positions[field] = self.divs
            attrs += ' data-f="%s"' % esc(field)
        self.parts.append('<div class="%s"%s>' % (cls, (" " + attrs.strip()) if attrs else ""))

    def close(self):
        self.parts.append("</div>")

    def div(self, cls, text="", attrs="", field=None, at=None):
        self.open(cls, attrs, field, at)
        self.parts.append(esc(text))
        self.close()

    def html(self):
        return "".join(self.parts)


FONT_STACK = ('"Noto Sans CJK SC","Source Han Sans SC","WenQuanYi Zen Hei","Microsoft YaHei",'
              'sans-serif')

BASE_CSS = """
*{box-sizing:border-box}
html,body{margin:0;padding:0}
body{font:14px/1.5 FONTS;color:#2b3a4c;background:#edf1f6}
a{color:#1a5fb4;text-decoration:none}
ul{margin:0;padding:0;list-style:none}
.header{height:60px;background:linear-gradient(90deg,#0c3c78,#1558a6);color:#fff;display:flex;
  align-items:center;justify-content:space-between;padding:0 24px}
.brand{display:flex;align-items:center;gap:12px;white-space:nowrap}
.logo{width:38px;height:38px;border-radius:8px;background:#2f8cff;border:2px solid #9fcbff;
  color:#fff;font:bold 22px/34px Arial,sans-serif;text-align:center}
.brand-name{font-size:16px;letter-spacing:1px}
.brand-sep{width:1px;height:26px;background:rgba(255,255,255,.45)}
.brand-sub{font-size:22px;font-weight:bold;letter-spacing:3px}
.header-tools{display:flex;align-items:center;gap:14px;font-size:13px;color:#d7e6fb}
.header-tools a{color:#fff}
.header-tools input{width:180px;height:26px;border:0;border-radius:13px;padding:0 12px;
  font:12px FONTS;color:#333}
.menubar{height:40px;background:#1e6fd9;box-shadow:0 2px 3px rgba(0,0,0,.18);padding-left:24px;
  position:relative;z-index:50}
.menu>li{float:left;position:relative}
.menu .tab{display:block;height:40px;line-height:40px;padding:0 22px;color:#fff;font-size:15px;
  cursor:pointer;white-space:nowrap}
.menu .drop{display:none;position:absolute;left:0;top:40px;min-width:132px;background:#e9edf2;
  border:1px solid #c9d2dd;box-shadow:0 4px 10px rgba(0,0,0,.18)}
.menu>li:hover .drop{display:block}
.menu .drop a{display:block;height:34px;line-height:34px;padding:0 24px;color:#1a5fb4;
  font-size:14px;white-space:nowrap;background:#e9edf2;border-bottom:1px solid #dde3ea}
.menu .drop a.muted{color:#6a7b90}
.footer{height:34px;line-height:34px;text-align:center;color:#8493a6;font-size:12px}
""".replace("FONTS", FONT_STACK)

REPORT_JS = """
function reportAction(action, lane, detail, extra) {
  var body = {action: action, lane: lane || '', detail: detail || ''};
  if (extra) { for (var k in extra) body[k] = extra[k]; }
  try {
    // Synchronous on purpose: the server has the action before the click handler returns,
    // even when a navigation follows at once.
    var x = new XMLHttpRequest();
    x.open('POST', '{{action_url}}', false);
    x.setRequestHeader('Content-Type', 'application/json');
    x.send(JSON.stringify(body));
    return x.status === 200 ? JSON.parse(x.responseText) : null;
  } catch (e) { return null; }
}
// A right click that reaches the page is logged: exitwatch's panes must keep them away.
document.addEventListener('mousedown', function (e) {
  if (e.button === 2) reportAction('right_click', '', 'on=' + e.target.tagName.toLowerCase());
}, true);
document.addEventListener('contextmenu', function (e) {
  reportAction('right_click', '', 'on=' + e.target.tagName.toLowerCase() + ' event=contextmenu');
}, true);
// A page the browser shows again from its back-forward cache asks the server for nothing.
window.addEventListener('pageshow', function (e) {
  if (e.persisted) reportAction('page_restored', '', 'path=' + location.pathname);
});
"""

MENU = (
    ("首页", MAIN_PATH, ()),
    ("运行状态", None, (("通道监控", MONITOR_PATH), ("在场车辆", None), ("设备状态", None),
                    ("岗亭值守", None))),
    ("收费管理", None, (("收费记录", None), ("免费放行记录", None), ("交班结算", None))),
    ("车辆管理", None, (("月租车辆", None), ("黑名单", None), ("访客预约", None))),
    ("报表统计", None, (("日报表", None), ("月报表", None), ("车流统计", None))),
    ("系统设置", None, (("车场信息", None), ("通道设置", None), ("用户管理", None))),
)


def header_html(user, welcome, other_greeting=None):
    """The logged-in header. Only the exit page greets with 欢迎您: the login waits for that
    text to know the exit page is showing. `other_greeting` replaces it (a vendor's own words)."""
    greeting = ("%s，<b>%s</b>！" % (esc(WELCOME), esc(user))) if welcome else ("当前用户：%s" % esc(user))
    if welcome and other_greeting is not None:
        greeting = esc(other_greeting)
    return ('<span class="logo">P</span><span class="brand-name">%s</span>'
            '<span class="brand-sep"></span><span class="brand-sub">%s</span>'
            % (VENDOR_NAME, PLATFORM_NAME), greeting)


def menu_html():
    items = []
    for caption, href, entries in MENU:
        if not entries:
            items.append('<li><a class="tab" href="%s">%s</a></li>' % (href, caption))
            continue
        drop = "".join('<li><a href="%s"%s>%s</a></li>'
                       % (target or "#", "" if target else ' class="muted"', name)
                       for name, target in entries)
        # The tab is no link: it opens its list on hover, and clicking it changes nothing.
        items.append('<li><span class="tab">%s</span><ul class="drop">%s</ul></li>'
                     % (caption, drop))
    return '<ul class="menu">%s</ul>' % "".join(items)


# The looks the site can be drawn in. The second changes only style rules, after every page's
# own, so each page keeps its documents (what exitwatch reads by position) and only its pixels
# change: the login button and the menu take other colours, font sizes and places.
LOOKS = {
    "first": "",
    "second": """
.login-box{right:420px;top:110px}
.login-btn{width:186px;height:46px;border-radius:2px;background:#2e7d32;color:#fffde7;
  font:19px/46px FONTS;letter-spacing:6px}
.menubar{background:#5b2c6f;padding-left:96px}
.menu .tab{height:40px;line-height:40px;padding:0 30px;color:#ffe082;font-size:17px}
.menu .drop{min-width:150px;background:#fff8e1;border-color:#d7ccc8}
.menu .drop a{padding:0 30px;color:#6d4c41;font-size:15px;background:#fff8e1;border-bottom-color:#efe5d5}
""".replace("FONTS", FONT_STACK),
}
LOOK = {"css": ""}  # set once at start from --look


def page_shell(title, css, body, script=""):
    return ('<!DOCTYPE html><html lang="zh-CN"><head><meta charset="utf-8">'
            '<meta http-equiv="X-UA-Compatible" content="IE=edge">'
            '<title>%s</title><style>%s%s%s</style></head><body>%s%s</body></html>'
            % (esc(title), BASE_CSS, css, LOOK["css"], body,
               ("<script>%s</script>" % script) if script else ""))


# ---- Login page -------------------------------------------------------------------------------

LOGIN_CSS = """
body{background:#0f4d96}
.login-top{height:70px;background:#fff;display:flex;align-items:center;justify-content:space-between;
  padding:0 40px;border-bottom:3px solid #1e6fd9}
.login-top .brand-name{color:#0f4d96;font-size:20px;font-weight:bold}
.login-top .brand-sub{color:#1e6fd9;font-size:15px;letter-spacing:1px;font-weight:normal}
.login-top .brand-sep{background:#c3d3e8}
.search{display:flex;align-items:center;gap:8px;color:#6b7c92;font-size:13px}
.search input{width:200px;height:28px;border:1px solid #c6d2e1;border-radius:14px;padding:0 12px;
  font:12px FONTS}
.login-main{height:760px;position:relative;overflow:hidden;
  background:linear-gradient(160deg,#1565c0 0%,#0f4d96 55%,#0b3a74 100%)}
.skyline{position:absolute;left:0;right:0;bottom:0;height:260px;opacity:.22}
.skyline span{position:absolute;bottom:0;background:#cfe3ff}
.slogan{position:absolute;left:140px;top:210px;color:#fff}
.slogan h1{margin:0 0 14px;font-size:40px;letter-spacing:6px}
.slogan p{margin:0;font-size:18px;color:#cfe0f7;letter-spacing:2px}
.login-box{position:absolute;right:220px;top:150px;width:400px;background:#fff;border-radius:6px;
  box-shadow:0 10px 30px rgba(0,0,0,.3);padding:28px 40px 32px}
.login-title{font-size:22px;color:#0f4d96;text-align:center;margin-bottom:22px;letter-spacing:4px}
.field{display:flex;align-items:center;height:42px;border:1px solid #c9d4e2;border-radius:4px;
  margin-bottom:16px;background:#f9fbfd}
.field label{width:86px;text-align:center;color:#5a6b80;border-right:1px solid #dde4ee}
.field input{flex:1;height:40px;border:0;background:transparent;padding:0 12px;font:14px FONTS;
  outline:none}
.trap{position:absolute;left:-10000px;top:0;width:10px;height:10px;opacity:0}
.opts{display:flex;justify-content:space-between;font-size:13px;color:#5a6b80;margin:-4px 0 14px}
.error{height:20px;color:#d93025;font-size:13px;text-align:center;margin-bottom:8px}
.login-btn{display:block;margin:0 auto;width:140px;height:40px;border:0;border-radius:4px;
  background:#1e6fd9;color:#fff;font:16px/40px FONTS;letter-spacing:0;padding:0;cursor:pointer}
.login-btn:hover{background:#1558b0}
.login-foot{height:100px;background:#0b3a74;color:#a9c2e2;text-align:center;font-size:12px;
  padding-top:30px}
""".replace("FONTS", FONT_STACK)

LOGIN_BODY = """
<div class="login-top">
  <div class="brand"><span class="logo">P</span><span class="brand-name">{{vendor}}</span>
    <span class="brand-sep"></span><span class="brand-sub">智慧停车管理系统</span></div>
  <div class="search">站内搜索<input type="text" name="keyword" placeholder="输入关键字"></div>
</div>
<div class="login-main">
  <div class="skyline">{{skyline}}</div>
  <div class="slogan"><h1>智慧停车 · 畅行无忧</h1><p>车场管理 · 收费结算 · 通道监控 · 数据报表</p></div>
  <div class="login-box">
    <div class="login-title">用户登录</div>
    <form method="post" action="/webpark/login.do" autocomplete="off" onsubmit="return submitting()">
      <input type="hidden" name="loginType" value="account">
      <div class="field"><label>用户名</label><input type="text" name="username" placeholder="请输入用户名"></div>
      <!-- Decoys that keep the browser from filling the real fields with saved passwords. -->
      <input type="text" name="fakeusernameremembered" class="trap" tabindex="-1">
      <input type="password" name="fakepasswordremembered" class="trap" tabindex="-1">
      <div class="field"><label>密&nbsp;&nbsp;码</label><input type="password" name="password" placeholder="请输入密码"></div>
      <div class="field"><label>车场编号</label><input type="text" name="parkcode" value="BK-0001"></div>
      <div class="opts"><span><input type="checkbox" name="remember"> 记住用户名</span><span>忘记密码请联系管理员</span></div>
      <div class="error">{{error}}</div>
      <button type="submit" class="login-btn" id="loginBtn">登 录</button>
    </form>
  </div>
</div>
<div class="login-foot">Copyright &copy; {{vendor}} 版权所有 &nbsp;|&nbsp; 建议使用 1920×1080 分辨率浏览</div>
"""

LOGIN_JS = """
var sent = false;
function submitting() {
  if (sent) return false;
  sent = true;
  return true;
}
"""


def render_login_page(error=""):
    skyline = "".join('<span style="left:%dpx;width:%dpx;height:%dpx"></span>'
                      % (x, w, h) for x, w, h in
                      ((40, 90, 150), (150, 60, 210), (230, 110, 120), (360, 70, 240),
                       (450, 120, 170), (600, 80, 200), (700, 140, 110), (870, 60, 230),
                       (950, 100, 160), (1080, 90, 250), (1190, 130, 140), (1350, 70, 190),
                       (1440, 110, 220), (1580, 90, 130), (1690, 120, 200), (1830, 80, 170)))
    body = fill(LOGIN_BODY, vendor=VENDOR_NAME, skyline=skyline, error=esc(error))
    return page_shell("停车场管理系统 - 用户登录", LOGIN_CSS, body, LOGIN_JS)


# ---- Main page -------------------------------------------------------------------------------

MAIN_CSS = """
.content{padding:20px 24px}
.welcome{display:flex;align-items:baseline;gap:16px;margin-bottom:18px}
.welcome h2{margin:0;font-size:24px;color:#0f4d96;letter-spacing:2px}
.welcome span{color:#6a7b90}
.cards{display:flex;gap:18px;margin-bottom:20px}
.card{flex:1;background:#fff;border-radius:6px;padding:18px 22px;box-shadow:0 1px 3px rgba(0,0,0,.08);
  border-top:4px solid #1e6fd9}
.card .k{color:#6a7b90}
.card .v{font-size:30px;font-weight:bold;color:#1d2c3e;margin-top:6px}
.card:nth-child(2){border-top-color:#19a974}.card:nth-child(3){border-top-color:#f0a020}
.card:nth-child(4){border-top-color:#8e5bd8}.card:nth-child(5){border-top-color:#e5534b}
.grid{display:flex;gap:18px}
.box{flex:1;background:#fff;border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.08);min-height:420px}
.box h3{margin:0;padding:12px 18px;font-size:15px;border-bottom:1px solid #e3e9f0;color:#1d2c3e}
.box table{width:100%;border-collapse:collapse}
.box td,.box th{padding:9px 18px;border-bottom:1px solid #eef2f6;text-align:left;font-size:13px}
.box th{color:#6a7b90;font-weight:normal;background:#f7f9fc}
.ok{color:#19a974}.warn{color:#e5534b}
.notice li{padding:10px 18px;border-bottom:1px dashed #e3e9f0;font-size:13px}
.notice li span{float:right;color:#9aa8b8}
"""


def render_main_page(user):
    logo, greeting = header_html(user, welcome=False)
    channels = (("北门入口", "入口", "正常"), ("北门出口", "出口", "正常"), ("东区入口", "入口", "正常"),
                ("东区出口", "出口", "正常"), ("南门入口", "入口", "正常"), ("南门出口", "出口", "正常"),
                ("西区入口", "入口", "离线"), ("西区出口", "出口", "正常"))
    rows = "".join('<tr><td>%s</td><td>%s</td><td class="%s">%s</td></tr>'
                   % (n, kind, "ok" if s == "正常" else "warn", s) for n, kind, s in channels)
    body = (
        '<div class="header"><div class="brand">%s</div>'
        '<div class="header-tools"><span>%s</span><a href="/webpark/logout.do">退出</a></div></div>'
        '<div class="menubar">%s</div>'
        '<div class="content">'
        '<div class="welcome"><h2>%s</h2><span>车场：翠岭商城停车场 &nbsp; 岗亭：东区岗亭</span></div>'
        '<div class="cards">'
        '<div class="card"><div class="k">今日入场</div><div class="v">1,286 辆</div></div>'
        '<div class="card"><div class="k">今日出场</div><div class="v">1,241 辆</div></div>'
        '<div class="card"><div class="k">在场车辆</div><div class="v">345 辆</div></div>'
        '<div class="card"><div class="k">剩余车位</div><div class="v">155 个</div></div>'
        '<div class="card"><div class="k">今日收入</div><div class="v">¥ 8,460 元</div></div>'
        '</div>'
        '<div class="grid">'
        '<div class="box"><h3>通道概况</h3><table><tr><th>通道</th><th>类型</th><th>状态</th></tr>%s'
        '</table></div>'
        '<div class="box"><h3>系统公告</h3><ul class="notice">'
        '<li>岗亭值班人员交班前请完成交班结算<span>今天</span></li>'
        '<li>西区入口道闸计划检修，请引导车辆从北门入场<span>昨天</span></li>'
        '<li>月租车续费请到管理处办理<span>三天前</span></li>'
        '<li>无牌车出场请核对入场记录后放行<span>一周前</span></li>'
        '</ul></div>'
        '</div></div>'
        '<div class="footer">Copyright &copy; %s</div>'
        % (logo, greeting, menu_html(), PLATFORM_NAME, rows, VENDOR_NAME))
    return page_shell(PLATFORM_NAME, MAIN_CSS, body, fill(REPORT_JS, action_url="/webpark/action"))


# ---- Channel monitoring page (the exit page) ------------------------------------------------

MONITOR_CSS = """
.page{padding:12px 16px 0}
.crumb{color:#6a7b90;font-size:13px;margin-bottom:8px}
.toolbar{display:flex;align-items:center;gap:28px;background:#fff;border-radius:4px;padding:8px 16px;
  box-shadow:0 1px 3px rgba(0,0,0,.08);margin-bottom:12px}
.tb-group{display:flex;align-items:center;gap:10px;white-space:nowrap}
.tb-label{color:#6a7b90}
.channels td{padding:0 10px 0 0}
.channels input{vertical-align:middle;margin:0 4px 0 0}
.seg{display:flex;border:1px solid #1e6fd9;border-radius:3px;overflow:hidden}
.seg span{padding:1px 12px;color:#1e6fd9}.seg span.on{background:#1e6fd9;color:#fff}
.clock{font-family:Consolas,"DejaVu Sans Mono",monospace;color:#1d2c3e}
.tb-right{margin-left:auto}
.btn-div{width:108px;height:32px;line-height:32px;text-align:center;border-radius:4px;color:#fff;
  background:#19a974;cursor:pointer;user-select:none}
.btn-div.on{background:#13865c}
.lanes{display:flex;gap:14px}
.lane{flex:1;background:#fff;border-radius:4px;box-shadow:0 1px 3px rgba(0,0,0,.1);overflow:hidden;
  border:1px solid #d5dde7}
.lane-head{height:40px;line-height:40px;background:#2a6fd6;color:#fff;padding:0 16px;display:flex;
  justify-content:space-between;font-size:16px}
.lane-tag{font-size:12px;opacity:.8;margin-left:10px}
.lane-state{font-size:13px;background:rgba(255,255,255,.2);border-radius:3px;padding:2px 10px;
  line-height:20px;margin-top:9px}
.lane[data-state=feedue] .lane-state{background:#e5534b}
.lane[data-state=noentry] .lane-state,.lane[data-state=noplate] .lane-state{background:#f0a020}
.lane[data-state=mobile] .lane-state{background:#19a974}
.lane-body{display:flex;gap:16px;padding:14px 16px}
.lane-left{width:46%}
.plate{height:56px;line-height:52px;text-align:center;font-size:30px;font-weight:bold;letter-spacing:3px;
  color:#fff;background:#0a4fa8;border:3px solid #fff;outline:2px solid #0a4fa8;border-radius:6px;
  margin:2px 2px 12px}
.lane[data-state=empty] .plate{background:#eef2f6;outline-color:#d5dde7}
.lane[data-state=noplate] .plate{background:#7d8a99;outline-color:#7d8a99}
.kv li{display:flex;height:30px;line-height:30px;border-bottom:1px dashed #e3e9f0}
.kv .k{width:120px;color:#6a7b90}
.kv .v{flex:1;color:#1d2c3e}
.approx{margin-top:10px;border:1px solid #f3d9a8;background:#fffaf0;border-radius:4px;min-height:74px;
  padding:6px 10px}
.approx-head{height:22px;color:#c77c00;font-weight:bold}
.approx-list{display:flex;gap:8px;flex-wrap:wrap;margin-top:4px}
.approx-item{min-width:84px;height:28px;line-height:26px;text-align:center;border:1px solid #f0c77a;
  border-radius:3px;color:#8a5a00;background:#fff}
.approx-item:empty{visibility:hidden}
.lane-right{flex:1}
.rec,.fee{border:1px solid #e3e9f0;border-radius:4px;padding:8px 12px;margin-bottom:10px}
.rec-title,.fee-title{font-weight:bold;color:#1d2c3e;margin-bottom:4px}
.rec-line{height:24px;color:#3b4b5e}
.fee-rule{color:#6a7b90;font-size:12px}
.fee-amount{height:44px;line-height:44px;font-size:28px;font-weight:bold;color:#e5534b}
.paytable{width:100%;border-collapse:collapse;font-size:12px;margin-top:4px}
.paytable th,.paytable td{border:1px solid #e3e9f0;padding:3px 6px;text-align:left}
.paytable th{background:#f7f9fc;color:#6a7b90;font-weight:normal}
.lane-actions{display:flex;gap:8px;padding:0 16px}
.btn{height:32px;padding:0 16px;border:0;border-radius:4px;color:#fff;font:14px FONTS;cursor:pointer;
  background:#1e6fd9}
.btn.free{background:#f0a020}.btn.gate{background:#7d8a99}
.lane-hint{padding:8px 16px;color:#c77c00;height:38px}
.lane-foot{background:#f7f9fc;border-top:1px solid #e3e9f0;padding:6px 16px;font-size:12px;color:#6a7b90;
  display:flex;gap:24px}
.bottom{display:flex;gap:14px;margin-top:12px}
.panel{background:#fff;border-radius:4px;box-shadow:0 1px 3px rgba(0,0,0,.1);border:1px solid #d5dde7}
.panel-title{height:36px;line-height:36px;padding:0 14px;border-bottom:1px solid #e3e9f0;font-weight:bold}
.records{flex:3}.devices{flex:2}
.rec-row{display:flex;height:28px;line-height:28px;border-bottom:1px solid #f0f3f7;font-size:13px}
.rec-row.head{background:#f7f9fc;color:#6a7b90}
.rec-cell{flex:1;padding:0 14px;white-space:nowrap;overflow:hidden}
.rec-cell:nth-child(4){flex:1.6}
.panel-foot{padding:6px 14px;color:#9aa8b8;font-size:12px}
.dev-grid{display:flex;flex-wrap:wrap;padding:8px}
.dev{width:33.33%;padding:6px 8px;font-size:12px;border-bottom:1px dashed #eef2f6}
.dev-name{color:#1d2c3e}.dev-addr{color:#9aa8b8}.dev-state{color:#19a974}
.dev-state.off{color:#e5534b}
.statusbar{position:sticky;bottom:0;margin-top:12px;height:30px;line-height:30px;background:#1d2c3e;
  color:#c9d6e6;font-size:12px;display:flex;gap:28px;padding:0 16px;z-index:20}
.conn{color:#7ee2b8}
.mask{position:fixed;left:0;top:0;right:0;bottom:0;background:rgba(10,25,45,.45);z-index:100}
.dialog{position:absolute;left:50%;top:160px;width:460px;margin-left:-230px;background:#fff;border-radius:6px;
  box-shadow:0 10px 30px rgba(0,0,0,.35);overflow:hidden}
.dialog-title{height:42px;line-height:42px;background:#1e6fd9;color:#fff;padding:0 16px;font-size:15px}
.dialog-title a{float:right;color:#fff;font-size:20px}
.dialog-body{padding:14px 24px}
.dialog-plate{margin-bottom:8px;color:#1d2c3e}
.opt{height:30px;line-height:30px}
.opt input{vertical-align:middle;margin:0 8px 0 0}
.remark{margin-top:8px;display:flex;gap:8px;align-items:center}
.remark input{flex:1;height:28px;border:1px solid #c9d4e2;border-radius:3px;padding:0 8px}
.dialog-msg{height:22px;color:#e5534b;font-size:13px}
.dialog-foot{padding:0 24px 18px;text-align:right}
.dialog-foot a{display:inline-block;width:90px;height:32px;line-height:32px;text-align:center;border-radius:4px;
  margin-left:10px}
.dialog-foot .ok{background:#1e6fd9;color:#fff}.dialog-foot .cancel{background:#e9edf2;color:#3b4b5e}
""".replace("FONTS", FONT_STACK)

MONITOR_JS = """
var LANE_NAMES = {east: '东区出口', south: '南门出口'};
var FREE_BUTTONS = {east: 'outfreeid_2', south: 'outfreeid_3'};
var freeLane = '';

function fieldsNamed(name) { return document.querySelectorAll('[data-f="' + name + '"]'); }

function applyData(d) {
  var greeting = document.querySelector('.greeting');
  if (greeting && d.greeting !== null && d.greeting !== undefined && greeting.textContent !== d.greeting) {
    greeting.textContent = d.greeting;
  }
  var all = document.querySelectorAll('[data-f]');
  for (var i = 0; i < all.length; i++) {
    var key = all[i].getAttribute('data-f');
    if (key in d.texts && all[i].textContent !== d.texts[key]) all[i].textContent = d.texts[key];
  }
  for (var lane in d.states) {
    var box = document.querySelector('.lane[data-lane="' + lane + '"]');
    if (box && box.getAttribute('data-state') !== d.states[lane]) box.setAttribute('data-state', d.states[lane]);
    var table = document.querySelector('table[data-pay="' + lane + '"]');
    var rows = JSON.stringify(d.payments[lane]);
    if (table && table.getAttribute('data-rows') !== rows) {
      table.setAttribute('data-rows', rows);
      var body = table.tBodies[0];
      while (body.rows.length) body.deleteRow(0);
      var list = d.payments[lane];
      if (!list.length) {
        var empty = body.insertRow().insertCell();
        empty.colSpan = 2; empty.textContent = '暂无支付记录';
      }
      for (var r = 0; r < list.length; r++) {
        var row = body.insertRow();
        row.insertCell().textContent = list[r][0];
        row.insertCell().textContent = list[r][1];
      }
    }
  }
}

function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '{{data_url}}?t=' + Date.now(), true);
  x.timeout = 3000;
  x.onload = function () {
    // The session has ended: back to the login page, as the vendor's pages do.
    if (x.status === 401) { location.href = '/webpark/'; return; }
    if (x.status === 200) { try { applyData(JSON.parse(x.responseText)); } catch (e) {} }
  };
  x.send();
}

function pad(n) { return (n < 10 ? '0' : '') + n; }
function tickClock() {
  var d = new Date();
  var text = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
             pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
  var c = fieldsNamed('clock');
  for (var i = 0; i < c.length; i++) c[i].textContent = text;
}

function captionOf(box) {
  var next = box.nextElementSibling;
  return next ? next.textContent : '';
}

function tickChannel(box) {
  reportAction('channel_tick', '', 'id=' + box.id + ' channel=' + captionOf(box) + ' checked=' + box.checked);
}

function startMonitor(div) {
  div.className = 'btn-div on';
  reportAction('start_monitor', '', 'div=' + div.textContent);
}

function laneButton(button, lane) {
  reportAction('lane_button', lane, 'button=' + button.value);
}

function reasons() { return document.querySelectorAll('input[name="freeReason"]'); }

function openFree(lane) {
  freeLane = lane;
  var r = reasons();
  for (var i = 0; i < r.length; i++) r[i].checked = false;
  document.getElementById('freeLaneName').textContent = LANE_NAMES[lane];
  var plate = fieldsNamed(lane + '.plate');
  document.getElementById('freePlate').textContent = plate.length ? plate[0].textContent : '';
  document.getElementById('freeMsg').textContent = '';
  document.getElementById('freeMask').style.display = 'block';
  reportAction('free_button', lane, 'id=' + FREE_BUTTONS[lane]);
}

function closeFree() {
  document.getElementById('freeMask').style.display = 'none';
  freeLane = '';
}

// One reason per release: picking one clears the others. Runs on mouse-down, before a click
// would toggle the box itself.
function pickReason(box) {
  var r = reasons();
  for (var i = 0; i < r.length; i++) if (r[i] !== box) r[i].checked = false;
  reportAction('release_option', freeLane, 'id=' + box.id + ' label=' + captionOf(box) + ' checked=' + box.checked);
}

function confirmFree() {
  var ids = [], labels = [], r = reasons();
  for (var i = 0; i < r.length; i++) if (r[i].checked) { ids.push(r[i].id); labels.push(captionOf(r[i])); }
  var answer = reportAction('confirm', freeLane, '', {options: ids, labels: labels});
  if (!answer || answer.result !== 'released') {
    document.getElementById('freeMsg').textContent =
        !answer ? '服务器无响应，请重试' : (answer.message || '放行失败');
    return false;
  }
  closeFree();
  poll();
  return true;
}

setInterval(poll, 1000);
setInterval(tickClock, 1000);
tickClock();
"""


def _record_rows(count):
    """Recent passes for the record list: deterministic sample traffic ending now."""
    provinces = "粤粤粤粤湘桂闽赣"
    letters = "ABCDEFGHJKLMNPQRSTUVWXYZ"
    channels = ("北门入口", "东区出口", "南门出口", "东区入口", "南门入口", "北门出口")
    kinds = ("临时车", "月租车", "临时车", "储值车", "临时车")
    now = datetime.datetime.now().replace(microsecond=0)
    rows = []
    seed = 12345
    for i in range(count):
        seed = (seed * 1103515245 + 12345) % (1 << 31)
        # Mostly digits, now and then one letter, as plates usually read.
        tail = "".join("0123456789"[(seed >> (4 * k)) % 10] for k in range(5))
        if seed % 3 == 0:
            spot = (seed >> 9) % 5
            tail = tail[:spot] + "ABCDEFGHJKLMNPQRSTUVWXYZ"[(seed >> 13) % 24] + tail[spot + 1:]
        plate = provinces[seed % 8] + letters[(seed >> 7) % 24] + tail
        channel = channels[(seed >> 3) % 6]
        direction = "入场" if "入口" in channel else "出场"
        when = (now - datetime.timedelta(minutes=3 * i + 1, seconds=seed % 60)).strftime(TIME_FORMAT)
        rows.append((plate, channel, direction, when, kinds[(seed >> 11) % 5]))
    return rows


DEVICE_PLACES = ("北门入口", "北门出口", "东区入口", "东区出口", "南门入口", "南门出口",
                 "西区入口", "西区出口", "地库入口", "地库出口", "访客入口", "访客出口")
DEVICE_KINDS = ("抓拍相机", "道闸控制器", "显示屏")


def render_monitor_page(snapshot, user):
    """The exit page, and where its fields are: data-f name -> DIV number."""
    texts = page_data(snapshot)["texts"]
    b = PageBuilder()
    logo, greeting = header_html(user, welcome=True, other_greeting=snapshot.get("greeting"))
    b.open("header", at=1)
    b.open("brand", at=2); b.raw(logo); b.close()
    b.open("header-tools", at=3)
    b.raw('<input type="text" name="plateSearch" placeholder="车牌查询"><span class="greeting">%s</span>'
          '<span>岗亭：东区岗亭</span><a href="/webpark/logout.do">退出</a>' % greeting)
    b.close()
    b.close()
    b.open("menubar", at=4); b.raw(menu_html()); b.close()
    b.open("page", at=5)
    b.div("crumb", "当前位置：运行状态 > 通道监控", at=6)
    b.open("toolbar", at=7)
    b.open("tb-group", at=8)
    b.raw('<span class="tb-label">监控通道</span><table class="channels"><tr>%s</tr></table>'
          % "".join('<td><input type="checkbox" id="%s" name="channel" value="%s" '
                    'onmousedown="tickChannel(this)"><span>%s</span></td>' % (cid, cid, name)
                    for cid, name in CHANNELS))
    b.close()
    b.open("tb-group", at=9)
    b.raw('<span class="tb-label">显示方式</span>')
    b.open("seg", at=10); b.raw('<span class="on">双通道</span><span>四通道</span>'); b.close()
    b.close()
    b.open("tb-group", at=11)
    b.raw('<span class="tb-label">当前时间</span>')
    b.div("clock", now_text(), field="clock", at=12)
    b.close()
    b.open("tb-group tb-right", at=13)
    b.div("btn-div", "开始监控", attrs='onclick="startMonitor(this)"', at=START_MONITOR_DIV)
    b.close()
    b.close()  # toolbar
    b.raw('<section class="lanes">')
    for lane_key in LANE_ORDER:
        _lane_block(b, lane_key, snapshot["lanes"][lane_key], texts)
    b.raw("</section>")
    _lower_panels(b)
    b.close()  # page
    b.open("statusbar", at=STATUS_DIV - 1)
    b.div("conn", texts["status"], field="status", at=STATUS_DIV)
    b.div("sb-item", "在线用户：%s" % user)
    b.div("sb-item", "系统版本：V5.2.0")
    b.div("sb-item", "技术支持：%s" % VENDOR_NAME)
    b.close()
    _free_panel(b)
    page = page_shell("通道监控", MONITOR_CSS, b.html(),
                      fill(REPORT_JS, action_url="/webpark/action")
                      + fill(MONITOR_JS, data_url=MONITOR_DATA_PATH))
    return page, b.positions


def _lane_block(b, lane_key, lane, texts):
    lane_info = LANES[lane_key]
    at = FIELD_POSITIONS[lane_key]
    first = at["plate"] - 2

    def field(name):
        return lane_key + "." + name

    b.open("lane", 'data-lane="%s" data-state="%s"' % (lane_key, lane["state"]), at=first)
    b.open("lane-head")
    b.raw('<span><span class="lane-name">%s</span><span class="lane-tag">出口 · 通道%s</span></span>'
          '<span class="lane-state" data-f="%s">%s</span>'
          % (lane_info["name"], lane_info["channel"], field("state_label"),
             esc(texts[field("state_label")])))
    b.close()
    # Layout wrappers are sections, not DIVs: the plate must be the DIV right after the head.
    b.raw('<section class="lane-body"><section class="lane-left">')
    b.div("plate", texts[field("plate")], field=field("plate"), at=at["plate"])
    b.raw('<ul class="kv"><li><span class="k">出场时间</span>')
    b.div("v", texts[field("exit_time")], field=field("exit_time"), at=at["exit_time"])
    b.raw('</li><li><span class="k">停车时长(分钟)</span>')
    b.div("v", texts[field("limit")], field=field("limit"), at=at["limit"])
    b.raw("</li></ul>")
    b.open("approx")
    b.div("approx-head", texts[field("approx_heading")], field=field("approx_heading"),
          at=at["approx_heading"])
    b.open("approx-list")
    for i in range(4):
        b.div("approx-item", texts[field("approx.%d" % i)], field=field("approx.%d" % i))
    b.close()
    b.close()  # approx
    b.raw('</section><section class="lane-right">')
    b.open("rec")
    b.div("rec-title", "入场信息")
    b.div("rec-line", texts[field("entry")], field=field("entry"), at=at["entry"])
    b.div("rec-line", texts[field("entry_channel")], field=field("entry_channel"))
    b.div("rec-line", texts[field("vehicle_type")], field=field("vehicle_type"))
    b.close()
    b.open("fee")
    b.div("fee-title", "收费信息")
    b.div("fee-rule", "收费标准：首小时5元，之后每小时2元，封顶30元")
    b.div("fee-amount", texts[field("amount")], field=field("amount"), at=at["amount"])
    payments = lane_payments(lane)
    rows = ("".join("<tr><td>%s</td><td>%s</td></tr>" % (esc(t), esc(d)) for t, d in payments)
            or '<tr><td colspan="2">暂无支付记录</td></tr>')
    b.raw('<table class="paytable" data-pay="%s" data-rows="%s"><thead><tr><th>支付时间</th>'
          '<th>支付明细</th></tr></thead><tbody>%s</tbody></table>'
          % (lane_key, esc(json.dumps(payments, ensure_ascii=False, separators=(",", ":"))), rows))
    b.close()  # fee
    b.raw("</section></section>")
    b.open("lane-actions")
    b.raw('<input type="button" class="btn free" id="%s" value="免费放行" onclick="openFree(\'%s\')">'
          % (lane_info["free_button"], lane_key))
    for caption, cls in (("收费放行", "btn"), ("手动开闸", "btn gate"), ("修正车牌", "btn")):
        b.raw('<input type="button" class="%s" value="%s" onclick="laneButton(this, \'%s\')">'
              % (cls, caption, lane_key))
    b.close()
    b.div("lane-hint", texts[field("hint")], field=field("hint"))
    b.div("lane-foot", "相机：在线　道闸：落杆　显示屏：在线", at=first + 23)
    b.close()  # lane


def _lower_panels(b):
    """The record list and the device grid: they fill the DIVs between the lanes and the status
    DIV, which must be number 400."""
    b.raw('<section class="bottom">')
    b.open("panel records", at=63)
    b.div("panel-title", "实时过车记录")
    b.open("rec-row head")
    for caption in ("车牌号码", "通道", "方向", "过车时间", "车辆类型"):
        b.div("rec-cell", caption)
    b.close()
    rows = _record_rows(30)
    for row in rows:
        b.open("rec-row")
        for cell in row:
            b.div("rec-cell", cell)
        b.close()
    b.div("panel-foot", "显示最近三十条过车记录")
    b.close()
    b.open("panel devices")
    b.div("panel-title", "设备状态")
    b.open("dev-grid")
    for i, (place, kind) in enumerate((p, k) for p in DEVICE_PLACES for k in DEVICE_KINDS):
        offline = place.startswith("西区入口")
        b.open("dev")
        b.div("dev-name", place + kind)
        b.div("dev-addr", "地址：10.10.%d.%d" % (i // 3 + 1, 11 + i % 3))
        b.div("dev-state off" if offline else "dev-state", "离线" if offline else "在线")
        b.close()
    b.close()
    b.close()
    b.raw("</section>")


def _free_panel(b):
    """The one release panel both free-exit buttons open; its check boxes follow the channel boxes."""
    b.open("mask", 'id="freeMask" style="display:none"')
    b.open("dialog")
    b.open("dialog-title")
    b.raw('免费放行 - <span id="freeLaneName"></span>'
          '<a href="javascript:void(0)" onclick="closeFree()">×</a>')
    b.close()
    b.open("dialog-body")
    b.open("dialog-plate")
    b.raw('车牌号码：<span id="freePlate"></span>')
    b.close()
    for rid, caption in RELEASE_REASONS:
        b.open("opt")
        b.raw('<input type="checkbox" id="%s" name="freeReason" value="%s" '
              'onmousedown="pickReason(this)"><span>%s</span>' % (rid, rid, caption))
        b.close()
    b.open("remark")
    b.raw('<span>备注</span><input type="text" name="freeRemark" placeholder="选填">')
    b.close()
    b.div("dialog-msg", "", attrs='id="freeMsg"')
    b.close()
    b.open("dialog-foot")
    b.raw('<a id="free_inputOK" class="ok" href="%s" onclick="return confirmFree()">确 定</a>'
          '<a class="cancel" href="javascript:void(0)" onclick="closeFree()">取 消</a>'
          % CHOICE_PATH)
    b.close()
    b.close()  # dialog
    b.close()  # mask


# ---- In-and-out choice page -----------------------------------------------------------------

CHOICE_CSS = """
.content{padding:30px 24px}
.content h2{margin:0 0 6px;font-size:20px;color:#0f4d96}
.tip{color:#6a7b90;margin-bottom:20px}
.tip b{color:#e5534b}
.choices{display:flex;gap:20px;flex-wrap:wrap}
.choice{width:260px;height:120px;background:#fff;border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.1);
  border-left:5px solid #1e6fd9;padding:18px 22px;display:block;color:#1d2c3e}
.choice .n{font-size:20px;font-weight:bold}
.choice .d{color:#6a7b90;margin-top:8px}
.choice.out{border-left-color:#f0a020}
"""

CHOICE_JS = """
var left = 3;
function countdown() {
  left -= 1;
  var s = document.getElementById('secs');
  if (s) s.textContent = left > 0 ? left : 0;
  if (left <= 0) { location.replace('{{monitor}}'); return; }
  setTimeout(countdown, 1000);
}
setTimeout(countdown, 1000);
"""


def render_choice_page(user):
    logo, greeting = header_html(user, welcome=False)
    cards = "".join('<a class="choice%s" href="%s"><div class="n">%s</div><div class="d">%s</div></a>'
                    % (" out" if "出口" in name else "", MONITOR_PATH, name, desc)
                    for name, desc in (("北门入口", "入口通道 · 通道1"), ("东区出口", "出口通道 · 通道2"),
                                       ("南门出口", "出口通道 · 通道3"), ("全部通道", "双通道同屏监控")))
    body = ('<div class="header"><div class="brand">%s</div><div class="header-tools"><span>%s</span>'
            '<a href="/webpark/logout.do">退出</a></div></div><div class="menubar">%s</div>'
            '<div class="content"><h2>选择进出口通道</h2>'
            '<div class="tip">放行操作已提交。<b id="secs">3</b> 秒后自动返回通道监控。</div>'
            '<div class="choices">%s</div></div>'
            % (logo, greeting, menu_html(), cards))
    return page_shell("进出口选择", CHOICE_CSS, body, fill(CHOICE_JS, monitor=MONITOR_PATH))


# ---- Official site and error pages -----------------------------------------------------------

def render_about_page():
    body = ('<div class="header"><div class="brand"><span class="logo">P</span>'
            '<span class="brand-sub">停车管理助手</span></div></div>'
            '<div style="padding:40px 60px;max-width:900px"><h2>停车管理助手 官方网站</h2>'
            '<p>岗亭值守助手：自动登录车场系统，监视出口不开闸事件，自动放行无入场记录与无牌车辆，'
            '记录应收费车辆并提醒重复逃费。</p><p>支持开机启动、托盘常驻、全局热键。</p></div>')
    return page_shell("停车管理助手 - 官方网站", "", body)


def render_not_found(path):
    body = ('<div style="padding:60px;text-align:center"><h2>404 页面不存在</h2>'
            '<p>请求的地址 %s 不存在。</p><p><a href="/webpark/">返回登录页</a></p></div>' % esc(path))
    return page_shell("页面不存在", "", body)


# ---- Camera pages ----------------------------------------------------------------------------

CAMERA_CSS = """
body{background:#20252b;color:#d5dbe2}
.cam-top{height:54px;background:#2b3138;display:flex;align-items:center;justify-content:space-between;
  padding:0 24px;border-bottom:1px solid #3a424b}
.cam-logo{font-size:18px;color:#fff;letter-spacing:2px}
.cam-logo span{color:#e33e3e;font-weight:bold;margin-right:8px}
.cam-nav a{color:#c3ccd6;margin-left:22px}
.cam-nav a.on{color:#fff;border-bottom:2px solid #e33e3e;padding-bottom:14px}
.cam-login{width:420px;margin:120px auto 0;background:#2b3138;border:1px solid #3a424b;border-radius:4px;
  padding:26px 36px}
.cam-title{font-size:20px;color:#fff;text-align:center;margin-bottom:20px}
.cam-row{display:flex;align-items:center;margin-bottom:14px}
.cam-row label{width:80px;color:#aeb8c4}
.cam-row input[type=text],.cam-row input[type=password]{flex:1;height:34px;background:#1b1f24;
  border:1px solid #46505b;color:#fff;padding:0 10px;font:14px FONTS}
.cam-row select{flex:1;height:34px;background:#1b1f24;color:#fff;border:1px solid #46505b;
  -webkit-appearance:none;appearance:none;padding:0 10px;font:14px FONTS}
.cam-btn{height:36px;width:120px;border:0;border-radius:3px;background:#e33e3e;color:#fff;
  font:15px FONTS;cursor:pointer;margin-right:12px}
.cam-btn.gray{background:#46505b}
.cam-msg{height:20px;color:#ff8a80;text-align:center}
.live{display:flex;height:calc(100vh - 54px)}
.side{width:300px;background:#262b31;border-right:1px solid #3a424b;overflow:auto}
.side-title{height:34px;line-height:34px;padding:0 14px;background:#2f353c;color:#fff}
.ch{padding:6px 14px;color:#c3ccd6;border-bottom:1px solid #30363d}
.ch.on{color:#fff;background:#3a2a2a}
.prm{display:flex;padding:4px 14px;font-size:12px;border-bottom:1px dashed #30363d}
.prm-name{width:110px;color:#8e99a6}.prm-val{color:#d5dbe2}
.stage{flex:1;display:flex;flex-direction:column;padding:10px;min-width:0}
.video-wrap{flex:1;display:flex;min-height:0}
.video{flex:1;background:#000;border:2px solid #3a424b;position:relative;cursor:pointer;overflow:hidden}
.video.sel{border-color:#e33e3e}
.video svg{width:100%;height:100%;display:block}
.tools{height:48px;display:flex;align-items:center;gap:6px;flex-wrap:wrap;padding-top:8px}
.tool{height:30px;padding:0 12px;border:1px solid #46505b;background:#2b3138;color:#d5dbe2;
  border-radius:3px;font:13px FONTS;cursor:pointer}
""".replace("FONTS", FONT_STACK)

CAMERA_LOGIN_JS = """
function camLogin() {
  var f = document.forms[0];
  var x = new XMLHttpRequest();
  x.open('POST', '/api/login', true);
  x.setRequestHeader('Content-Type', 'application/json');
  x.onload = function () {
    if (x.status === 200) { location.href = '/preview.html'; return; }
    document.getElementById('msg').textContent = '用户名或密码错误';
  };
  x.onerror = function () { document.getElementById('msg').textContent = '网络异常，请重试'; };
  x.send(JSON.stringify({username: f.username.value, password: f.password.value}));
}
function camReset() {
  var f = document.forms[0];
  f.username.value = ''; f.password.value = '';
  document.getElementById('msg').textContent = '';
}
document.addEventListener('keydown', function (e) { if (e.key === 'Enter') camLogin(); });
"""


def render_camera_login(host):
    body = ('<div class="cam-top"><div class="cam-logo"><span>IPC</span>网络摄像机 WEB 管理系统</div>'
            '<div class="cam-nav">简体中文</div></div>'
            '<div class="cam-login"><div class="cam-title">用户登录</div><form onsubmit="return false">'
            '<div class="cam-row"><label>设备地址</label><input type="text" name="devaddr" value="%s" readonly></div>'
            '<div class="cam-row"><label>用户名</label><input type="text" name="username" id="username"></div>'
            '<div class="cam-row"><label>密码</label><input type="password" name="password" id="password"></div>'
            '<div class="cam-row"><label>语言</label><select name="lang"><option>简体中文</option>'
            '<option>English</option></select></div>'
            '<div class="cam-row"><label></label><input type="button" class="cam-btn" value="登录" onclick="camLogin()">'
            '<input type="button" class="cam-btn gray" value="重置" onclick="camReset()"></div>'
            '<div class="cam-msg" id="msg"></div></form></div>' % esc(host))
    return page_shell("网络摄像机 - 登录", CAMERA_CSS, body, CAMERA_LOGIN_JS)


CAMERA_TOOLS = ("开始预览", "停止预览", "抓图", "开始录像", "电子放大", "全屏", "云台上", "云台下",
                "云台左", "云台右", "变倍+", "变倍-", "子码流", "主码流", "声音", "对讲")

CAMERA_LIVE_JS = """
function camTool(button) {
  reportAction('camera_button', '', 'index=' + button.getAttribute('data-index') + ' label=' + button.value);
}
function camWindow(div) {
  div.className = 'video sel';
  reportAction('camera_div', '', 'index={{div_index}} label=视频窗口1');
}
function pad(n) { return (n < 10 ? '0' : '') + n; }
function osd() {
  var d = new Date();
  var t = document.getElementById('osdTime');
  if (t) t.textContent = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
      pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
}
setInterval(osd, 1000);
osd();
"""

LANE_SVG = """
<svg viewBox="0 0 1280 720" preserveAspectRatio="xMidYMid slice" xmlns="http://www.w3.org/2000/svg">
  <defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3d4a57"/>
  <stop offset="1" stop-color="#65717c"/></linearGradient></defs>
  <rect width="1280" height="720" fill="url(#sky)"/>
  <rect y="250" width="1280" height="470" fill="#4a4f55"/>
  <polygon points="420,250 860,250 1280,720 0,720" fill="#5b6168"/>
  <polygon points="630,250 650,250 690,720 590,720" fill="#e8e2a0" opacity=".7"/>
  <rect x="0" y="150" width="400" height="100" fill="#2e363e"/>
  <rect x="880" y="130" width="400" height="120" fill="#2e363e"/>
  <rect x="930" y="160" width="300" height="40" fill="#1c7a3c"/>
  <text x="1080" y="188" fill="#d8ffe0" font-size="24" text-anchor="middle" font-family="sans-serif">一路顺风</text>
  <rect x="880" y="330" width="60" height="190" fill="#d9dde1"/>
  <rect x="300" y="352" width="600" height="20" fill="#f2f2f2"/>
  <rect x="360" y="352" width="60" height="20" fill="#d62f2f"/><rect x="480" y="352" width="60" height="20" fill="#d62f2f"/>
  <rect x="600" y="352" width="60" height="20" fill="#d62f2f"/><rect x="720" y="352" width="60" height="20" fill="#d62f2f"/>
  <rect x="470" y="420" width="340" height="180" rx="30" fill="#b8c2cc"/>
  <rect x="505" y="440" width="270" height="70" rx="12" fill="#2a3540"/>
  <rect x="585" y="545" width="110" height="34" fill="#0a4fa8" stroke="#fff" stroke-width="3"/>
  <rect x="480" y="590" width="70" height="40" rx="8" fill="#222"/><rect x="730" y="590" width="70" height="40" rx="8" fill="#222"/>
  <rect x="490" y="525" width="60" height="20" rx="6" fill="#ffd36b"/><rect x="730" y="525" width="60" height="20" rx="6" fill="#ffd36b"/>
  <text x="24" y="44" fill="#fff" font-size="28" font-family="monospace" id="osdTime"></text>
  <text x="24" y="700" fill="#fff" font-size="26" font-family="sans-serif">南门出口 CAM-03</text>
</svg>
"""


def render_camera_live():
    b = PageBuilder()
    b.open("cam-top", at=1)
    b.open("cam-logo")
    b.raw("<span>IPC</span>网络摄像机 WEB 管理系统")
    b.close()
    b.open("cam-nav")
    b.raw('<a class="on" href="/preview.html">预览</a><a href="#">回放</a><a href="#">图片</a>'
          '<a href="#">配置</a><a href="/logout">注销</a>')
    b.close()
    b.close()
    b.open("live")
    b.open("side")
    b.div("side-title", "通道列表")
    for name, on in (("南门出口 CAM-03", True), ("东区出口 CAM-02", False), ("北门入口 CAM-01", False)):
        b.div("ch on" if on else "ch", name)
    b.div("side-title", "图像参数")
    params = (("亮度", "50%"), ("对比度", "50%"), ("饱和度", "50%"), ("锐度", "50%"),
              ("曝光模式", "自动"), ("快门", "1/250秒"), ("增益", "自动"), ("宽动态", "开启"),
              ("背光补偿", "关闭"), ("强光抑制", "开启"), ("白平衡", "自动"), ("日夜转换", "自动"),
              ("红外补光", "自动"), ("降噪", "普通模式"), ("透雾", "关闭"), ("镜像", "关闭"),
              ("走廊模式", "关闭"), ("视频制式", "PAL"), ("编码格式", "H.265"), ("分辨率", "1920×1080"),
              ("帧率", "25帧每秒"), ("码率类型", "定码率"), ("码率上限", "4096Kbps"), ("I帧间隔", "50帧"),
              ("OSD时间", "显示"), ("OSD名称", "显示"), ("字体颜色", "白色"), ("车牌识别", "开启"),
              ("识别区域", "出口车道"), ("触发方式", "视频触发"), ("抓拍数量", "两张"), ("车牌颜色", "全部"),
              ("默认省份", "粤"), ("白名单开闸", "开启"), ("道闸联动", "开启"), ("报警输出", "关闭"),
              ("网络地址", "DHCP"), ("时间同步", "NTP"), ("设备型号", "出入口抓拍机"), ("固件版本", "V5.6.3"),
              ("存储状态", "正常"), ("录像计划", "全天"), ("移动侦测", "关闭"), ("遮挡报警", "关闭"),
              ("区域入侵", "关闭"), ("越界侦测", "关闭"), ("音频输入", "线路"), ("音频编码", "G.711"),
              ("设备名称", "南门出口"), ("设备编号", "CAM-03"), ("运行时间", "在线"), ("温度", "正常"))
    # Parameter rows fill the side panel up to the video window, which must be DIV 161.
    side_end = CAMERA_CLICK_DIV - 3
    for name, value in params:
        if b.divs + 3 > side_end:
            break
        b.open("prm")
        b.div("prm-name", name)
        b.div("prm-val", value)
        b.close()
    while b.divs < side_end:
        b.div("prm", "参数只读，修改请进入配置页面")
    b.close()  # side
    b.open("stage")
    b.open("video-wrap")
    b.open("video", 'onclick="camWindow(this)" title="视频窗口1"', at=CAMERA_CLICK_DIV)
    b.raw(LANE_SVG)
    b.close()
    b.close()
    b.open("tools")
    for i, caption in enumerate(CAMERA_TOOLS, start=1):
        b.raw('<input type="button" class="tool" data-index="%d" value="%s" onclick="camTool(this)">'
              % (i, caption))
    b.close()
    b.close()  # stage
    b.close()  # live
    script = fill(REPORT_JS, action_url="/api/action") + fill(CAMERA_LIVE_JS, div_index=CAMERA_CLICK_DIV)
    return page_shell("网络摄像机 - 预览", CAMERA_CSS, b.html(), script)


# ---- Probe site ----------------------------------------------------------------------------

PROBE_HOME = """<!DOCTYPE html><html lang="zh-CN"><head><meta charset="utf-8"><title>云停车服务</title>
<style>body{margin:0;font:15px/1.6 FONTS;color:#1d2c3e}
.hero{height:520px;background:linear-gradient(135deg,#13315c,#1e6fd9);color:#fff;text-align:center;padding-top:150px;box-sizing:border-box}
.hero h1{font-size:44px;margin:0 0 16px;letter-spacing:4px}.hero p{font-size:18px;color:#d5e5fb;margin:0 0 36px}
.cta{display:inline-block;padding:14px 46px;background:#ff8a1f;color:#fff;border-radius:28px;font-size:18px;text-decoration:none}
.feat{display:flex;justify-content:center;gap:40px;padding:50px}.feat div{width:240px}</style></head>
<body><div class="hero"><h1>云停车服务</h1><p>车场数据随时查看，无感支付，远程值守</p>
<a class="cta" href="/">{{marker}}</a></div>
<div class="feat"><div><h3>无感支付</h3>车牌识别自动扣费，出场不停车。</div><div><h3>远程值守</h3>一个岗亭照看多个出口。</div>
<div><h3>数据报表</h3>车流、收入一目了然。</div></div></body></html>
""".replace("FONTS", FONT_STACK)


# ---------------------------------------------------------------------------------------------
# HTTP
# ---------------------------------------------------------------------------------------------

class BaseHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "webpark"
    sys_version = ""
    timeout = 60

    @property
    def demo(self):
        return self.server.demo

    def log_message(self, fmt, *args):
        if self.demo.verbose:
            sys.stderr.write("%s %s\n" % (self.server.label, fmt % args))

    # -- replies --
    def reply(self, status, body, content_type, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def reply_html(self, text, status=200, headers=()):
        self.reply(status, text.encode("utf-8"), "text/html; charset=utf-8", headers)

    def reply_json(self, obj, status=200, headers=()):
        self.reply(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"),
                   "application/json; charset=utf-8", headers)

    def reply_error(self, status, message):
        self.reply_json({"ok": False, "error": message}, status)

    def redirect(self, location, headers=()):
        self.reply(302, b"", "text/plain; charset=utf-8", (("Location", location),) + tuple(headers))

    # -- requests --
    def split_path(self):
        parts = urllib.parse.urlsplit(self.path)
        return parts.path, urllib.parse.parse_qs(parts.query)

    def cookie(self, name):
        for part in self.headers.get("Cookie", "").split(";"):
            key, _, value = part.strip().partition("=")
            if key == name:
                return value
        return ""

    def read_body(self):
        """The request body, or None after an error reply (missing length, too large)."""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            self.reply_error(411, "send the body with a Content-Length")
            return None
        length_text = self.headers.get("Content-Length", "0")
        try:
            length = int(length_text)
        except ValueError:
            self.reply_error(400, "bad Content-Length: " + length_text)
            return None
        if length < 0 or length > MAX_BODY:
            # Read a moderate excess before answering: closing on unread data resets the
            # connection, and the client would never see why.
            if 0 < length <= DRAIN_LIMIT:
                self.rfile.read(length)
            self.reply_error(413, "body larger than %d bytes" % MAX_BODY)
            self.close_connection = True
            return None
        return self.rfile.read(length) if length else b""

    def read_json(self):
        body = self.read_body()
        if body is None:
            return None, False
        if not body.strip():
            return {}, True
        try:
            return json.loads(body.decode("utf-8")), True
        except (UnicodeDecodeError, ValueError) as error:
            self.reply_error(400, "body is not valid UTF-8 JSON: %s" % error)
            return None, False

    def from_loopback(self):
        try:
            return ipaddress.ip_address(self.client_address[0]).is_loopback
        except ValueError:
            return False

    def do_HEAD(self):
        self.do_GET()


ACTION_FIELDS_LIMIT = 300
PARKING_ACTIONS = ("channel_tick", "start_monitor", "free_button", "lane_button", "release_option",
                   "confirm", "right_click", "page_restored")
CAMERA_ACTIONS = ("camera_button", "camera_div", "right_click")


def _action_from_request(request, allowed):
    """(action, lane, detail) of a page report, or a ControlError naming what is wrong."""
    if not isinstance(request, dict):
        raise ControlError("the body must be a JSON object")
    action = request.get("action")
    if action not in allowed:
        raise ControlError("unknown action %s" % json.dumps(action, ensure_ascii=False))
    lane = request.get("lane", "")
    if lane not in ("",) + tuple(LANES):
        raise ControlError("lane must be \"\", \"south\" or \"east\"")
    detail = _plain_text(request.get("detail", ""), "detail", limit=ACTION_FIELDS_LIMIT)
    return action, lane, detail


class ParkingHandler(BaseHandler):
    def network(self):
        return self.server.label

    def session_user(self):
        if not self.demo.require_login:
            return LOGIN_USER
        return self.demo.session_user(self.cookie(SESSION_COOKIE))

    def logged_in_page(self, path, render):
        user = self.session_user()
        if not user:
            self.redirect("/webpark/")
            return
        self.demo.record("page", "", "path=%s net=%s" % (path, self.network()))
        self.reply_html(render(user))

    def do_GET(self):
        path, query = self.split_path()
        if path.startswith("/control/"):
            return self.control_get(path, query)
        if path in LOGIN_PATHS:
            self.demo.record("page", "", "path=%s net=%s" % (path, self.network()))
            return self.reply_html(render_login_page())
        if path == "/":
            return self.redirect("/webpark/")
        if path == MAIN_PATH:
            return self.logged_in_page(path, render_main_page)
        if path == MONITOR_PATH:
            return self.logged_in_page(
                path, lambda user: render_monitor_page(self.demo.snapshot(), user)[0])
        if path == CHOICE_PATH:
            return self.logged_in_page(path, render_choice_page)
        if path == MONITOR_DATA_PATH:
            # A page left open after its session ended learns it here, as the vendor's pages do.
            if not self.session_user():
                return self.reply_json({"ok": False, "error": "not logged in"}, 401)
            return self.reply_json(page_data(self.demo.snapshot()))
        if path == "/webpark/logout.do":
            token = self.cookie(SESSION_COOKIE)
            if token and self.demo.session_user(token):
                self.demo.end_session(token)
                self.demo.record("logout", "", "net=%s" % self.network())
            return self.redirect("/webpark/", (("Set-Cookie", "%s=; Path=/webpark; Max-Age=0"
                                                % SESSION_COOKIE),))
        if path == "/about":
            return self.reply_html(render_about_page())
        self.reply_html(render_not_found(path), 404)

    def do_POST(self):
        path, _ = self.split_path()
        if path.startswith("/control/"):
            return self.control_post(path)
        if path == "/webpark/login.do":
            return self.login()
        if path == "/webpark/action":
            return self.page_action()
        body = self.read_body()
        if body is not None:
            self.reply_html(render_not_found(path), 404)

    def login(self):
        body = self.read_body()
        if body is None:
            return
        try:
            form = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)
        except UnicodeDecodeError:
            form = {}
        user = form.get("username", [""])[0]
        password = form.get("password", [""])[0]
        if user == LOGIN_USER and password == LOGIN_PASSWORD and not self.demo.refuse_logins:
            token = self.demo.new_session(user)
            self.demo.record("login", "", "user=%s result=ok net=%s" % (user, self.network()))
            return self.redirect(MAIN_PATH, (("Set-Cookie", "%s=%s; Path=/webpark; HttpOnly"
                                              % (SESSION_COOKIE, token)),))
        self.demo.record("login", "", "user=%s result=failed net=%s"
                         % (user.replace(" ", "_")[:32] or "(empty)", self.network()))
        message = "请输入用户名和密码" if not user or not password else "用户名或密码错误"
        self.reply_html(render_login_page(message))

    def page_action(self):
        request, ok = self.read_json()
        if not ok:
            return
        try:
            action, lane, detail = _action_from_request(request, PARKING_ACTIONS)
        except ControlError as error:
            return self.reply_error(400, str(error))
        if action != "confirm":
            entry = self.demo.record(action, lane, detail)
            return self.reply_json({"ok": True, "seq": entry["seq"]})
        options, labels = request.get("options", []), request.get("labels", [])
        if (not isinstance(options, list) or not isinstance(labels, list) or len(options) > 8
                or not all(isinstance(x, str) and len(x) <= 16 for x in options + labels)):
            return self.reply_error(400, "options and labels must be short lists of texts")
        detail = "options=%s labels=%s" % (",".join(options) or "(none)", ",".join(labels) or "(none)")
        if not lane:
            result, message = "refused", "请先选择放行通道"
        elif not options:
            result, message = "refused", "请选择放行原因"
        else:
            plate = self.demo.release(lane)
            result, message = ("released", "") if plate else ("empty", "通道无车辆")
            if plate:
                detail += " plate=" + plate
        entry = self.demo.record("confirm", lane, detail + " result=" + result)
        self.reply_json({"ok": True, "seq": entry["seq"], "result": result, "message": message})

    # -- control endpoint --
    def control_get(self, path, query):
        if not self.from_loopback():
            return self.reply_error(403, "the control endpoint answers loopback clients only")
        if path == "/control/log":
            try:
                since = int(query.get("since", ["0"])[0])
            except ValueError:
                return self.reply_error(400, "since must be a whole number")
            lines = "".join(json.dumps(e, ensure_ascii=False) + "\n"
                            for e in self.demo.log_since(since))
            return self.reply(200, lines.encode("utf-8"), "application/x-ndjson; charset=utf-8")
        if path == "/control/state":
            snapshot = self.demo.snapshot()
            data = page_data(snapshot)
            return self.reply_json({"ok": True, "lanes": snapshot["lanes"], "status": snapshot["status"],
                                    "texts": data["texts"], "payments": data["payments"]})
        if path in ("/control/lane", "/control/status", "/control/reset", "/control/end-sessions",
                    "/control/camera", "/control/logins", "/control/greeting"):
            return self.reply_error(405, "use POST for " + path)
        self.reply_error(404, "no control operation " + path)

    def control_post(self, path):
        if not self.from_loopback():
            return self.reply_error(403, "the control endpoint answers loopback clients only")
        request, ok = self.read_json()
        if not ok:
            return
        try:
            if path == "/control/lane":
                lane_key, lane = self.demo.set_lane(request)
                detail = "state=%s plate=%s amount=%s" % (lane["state"], lane["plate"] or "-",
                                                          lane["amount"] or "-")
                self.demo.record("control", lane_key, detail)
                texts = {k.split(".", 1)[1]: v for k, v in lane_texts(lane_key, lane).items()}
                return self.reply_json({"ok": True, "lane": lane_key, "texts": texts})
            if path == "/control/status":
                if not isinstance(request, dict) or set(request) != {"text"}:
                    raise ControlError("the body must be {\"text\": ...}")
                text = _plain_text(request["text"], "text")
                self.demo.set_status(text)
                self.demo.record("control", "", "status=" + text)
                return self.reply_json({"ok": True, "status": text})
            if path == "/control/reset":
                self.demo.reset()
                return self.reply_json({"ok": True})
            if path == "/control/end-sessions":
                ended = self.demo.end_all_sessions()
                self.demo.record("control", "", "sessions_ended=%d" % ended)
                return self.reply_json({"ok": True, "ended": ended})
            if path == "/control/logins":
                if not isinstance(request, dict) or set(request) != {"refuse"} or \
                        not isinstance(request["refuse"], bool):
                    raise ControlError("the body must be {\"refuse\": true|false}")
                self.demo.refuse_logins = request["refuse"]
                self.demo.record("control", "", "refuse_logins=%s" % ("on" if request["refuse"] else "off"))
                return self.reply_json({"ok": True, "refuse": request["refuse"]})
            if path == "/control/greeting":
                if not isinstance(request, dict) or set(request) != {"text"} or \
                        not (request["text"] is None or isinstance(request["text"], str)) or \
                        len(request["text"] or "") > 60:
                    raise ControlError("the body must be {\"text\": a text of at most 60 characters, or null}")
                with self.demo.lock:
                    self.demo.greeting = request["text"]
                self.demo.record("control", "", "greeting=%s" % ("(usual)" if request["text"] is None else "set"))
                return self.reply_json({"ok": True, "greeting": request["text"]})
            if path == "/control/camera":
                if not isinstance(request, dict) or set(request) != {"running"} or \
                        not isinstance(request["running"], bool):
                    raise ControlError("the body must be {\"running\": true|false}")
                self.demo.set_camera_running(request["running"])
                self.demo.record("control", "", "camera=%s" % ("on" if request["running"] else "off"))
                return self.reply_json({"ok": True, "running": request["running"]})
        except ControlError as error:
            return self.reply_error(400, str(error))
        if path in ("/control/log", "/control/state"):
            return self.reply_error(405, "use GET for " + path)
        self.reply_error(404, "no control operation " + path)


class CameraHandler(BaseHandler):
    def do_GET(self):
        path, _ = self.split_path()
        if path in ("/", "/index.html", "/login.html"):
            self.demo.record("page", "", "path=%s camera" % path)
            return self.reply_html(render_camera_login(self.headers.get("Host", "")))
        if path == "/preview.html":
            if not self.demo.camera_session_valid(self.cookie(CAMERA_COOKIE)):
                return self.redirect("/")
            self.demo.record("page", "", "path=%s camera" % path)
            return self.reply_html(render_camera_live())
        if path == "/logout":
            return self.redirect("/", (("Set-Cookie", "%s=; Path=/; Max-Age=0" % CAMERA_COOKIE),))
        self.reply_html(render_not_found(path), 404)

    def do_POST(self):
        path, _ = self.split_path()
        if path == "/api/login":
            request, ok = self.read_json()
            if not ok:
                return
            if not isinstance(request, dict):
                return self.reply_error(400, "the body must be a JSON object")
            user, password = request.get("username", ""), request.get("password", "")
            if user == CAMERA_USER and password == CAMERA_PASSWORD:
                token = self.demo.new_camera_session()
                self.demo.record("camera_login", "", "user=%s result=ok" % user)
                return self.reply_json({"ok": True}, headers=(
                    ("Set-Cookie", "%s=%s; Path=/; HttpOnly" % (CAMERA_COOKIE, token)),))
            shown = user if isinstance(user, str) and user else "(empty)"
            self.demo.record("camera_login", "", "user=%s result=failed" % shown.replace(" ", "_")[:32])
            return self.reply_error(401, "用户名或密码错误")
        if path == "/api/action":
            request, ok = self.read_json()
            if not ok:
                return
            try:
                action, lane, detail = _action_from_request(request, CAMERA_ACTIONS)
            except ControlError as error:
                return self.reply_error(400, str(error))
            entry = self.demo.record(action, lane, detail)
            return self.reply_json({"ok": True, "seq": entry["seq"]})
        if self.read_body() is not None:
            self.reply_html(render_not_found(path), 404)


class ProbeHandler(BaseHandler):
    def do_GET(self):
        path, _ = self.split_path()
        if path in ("/", "/index.html"):
            return self.reply_html(fill(PROBE_HOME, marker=PROBE_MARKER))
        self.reply_html(render_not_found(path), 404)

    def do_POST(self):
        if self.read_body() is not None:
            self.do_GET()


class LoopbackServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, demo, label, tls_context=None):
        self.demo = demo
        self.label = label
        self.tls_context = tls_context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        if self.tls_context is None:
            return super().finish_request(request, client_address)
        # The handshake runs in the connection's own thread, so a slow or plain-text client
        # holds up nobody else.
        try:
            request.settimeout(15)
            tls = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        if self.demo.verbose:
            super().handle_error(request, client_address)


def make_certificate(state_dir, host):
    """A self-signed certificate for the probe site, made with the openssl command."""
    if not shutil.which("openssl"):
        raise SystemExit("demo_site: the openssl command is needed for the probe site's certificate")
    cert, key = os.path.join(state_dir, "cert.pem"), os.path.join(state_dir, "key.pem")
    command = ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
               "-nodes", "-keyout", key, "-out", cert, "-days", "825", "-subj", "/CN=" + host,
               "-addext", "subjectAltName=IP:" + host]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit("demo_site: openssl failed:\n" + done.stdout)
    os.chmod(key, 0o600)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def loopback_host(text):
    try:
        address = ipaddress.IPv4Address(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%s is no IPv4 address" % text) from None
    if not address.is_loopback:
        raise argparse.ArgumentTypeError("%s is not a loopback address (127.0.0.0/8)" % text)
    return text


def port_number(text):
    try:
        port = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%s is no port number" % text) from None
    if not 0 <= port <= 65535:
        raise argparse.ArgumentTypeError("%s is no port number" % text)
    return port


def bind_parking(args, demo):
    """Intranet and extranet servers on one port; with port 0 both take the same free port."""
    for _ in range(20):
        intranet = LoopbackServer((args.intranet_host, args.parking_port), ParkingHandler, demo,
                                  "intranet")
        port = intranet.server_address[1]
        try:
            extranet = LoopbackServer((args.extranet_host, port), ParkingHandler, demo, "extranet")
            return intranet, extranet
        except OSError:
            intranet.server_close()
            if args.parking_port != 0:
                raise
    raise OSError("no port free on both %s and %s" % (args.intranet_host, args.extranet_host))


def parse_args(argv):
    parser = argparse.ArgumentParser(description="The demo vendor site on loopback.")
    parser.add_argument("--state-dir", help="certificate, ports.json and action log (default: a "
                        "temporary folder removed at exit)")
    parser.add_argument("--intranet-host", type=loopback_host, default="127.0.0.1")
    parser.add_argument("--extranet-host", type=loopback_host, default="127.0.0.2")
    parser.add_argument("--parking-port", type=port_number, default=8480)
    parser.add_argument("--camera-host", type=loopback_host, default="127.0.0.1")
    parser.add_argument("--camera-port", type=port_number, default=8481)
    parser.add_argument("--probe-host", type=loopback_host, default="127.0.0.1")
    parser.add_argument("--probe-port", type=port_number, default=8443)
    parser.add_argument("--look", choices=sorted(LOOKS), default="first",
                        help="how the login button and the menu are drawn (default: first, the "
                        "look the built-in login pictures were taken of)")
    parser.add_argument("--no-auth", action="store_true",
                        help="serve the pages behind the login without a session (for looking at them)")
    parser.add_argument("--verbose", action="store_true", help="log requests and actions to stderr")
    parser.add_argument("--camera-user", default=CAMERA_USER, help="the camera page's login user")
    parser.add_argument("--camera-password", default=CAMERA_PASSWORD, help="the camera page's login password")
    parser.add_argument("--welcome", default=WELCOME, help="the exit page's greeting")
    return parser.parse_args(argv)


def main(argv=None):
    global CAMERA_USER, CAMERA_PASSWORD, WELCOME
    args = parse_args(sys.argv[1:] if argv is None else argv)
    LOOK["css"] = LOOKS[args.look]
    CAMERA_USER, CAMERA_PASSWORD, WELCOME = args.camera_user, args.camera_password, args.welcome
    temporary = args.state_dir is None
    state_dir = tempfile.mkdtemp(prefix="exitwatch-demo-") if temporary else args.state_dir
    os.makedirs(state_dir, exist_ok=True)
    demo = DemoState(state_dir, require_login=not args.no_auth, verbose=args.verbose)
    tls = make_certificate(state_dir, args.probe_host)
    try:
        intranet, extranet = bind_parking(args, demo)
        camera = LoopbackServer((args.camera_host, args.camera_port), CameraHandler, demo, "camera")
        probe = LoopbackServer((args.probe_host, args.probe_port), ProbeHandler, demo, "probe", tls)
    except OSError as error:
        raise SystemExit("demo_site: cannot listen: %s" % error)
    servers = [intranet, extranet, camera, probe]
    for server in servers:
        threading.Thread(target=server.serve_forever, name=server.label, daemon=True).start()

    camera_lock = threading.Lock()

    def set_camera_running(running):
        # Closing the listening socket makes the port refuse connections; a new server on the
        # same address listens again.
        with camera_lock:
            current = servers[2]
            if running and current is None:
                server = LoopbackServer((args.camera_host, camera.server_address[1]), CameraHandler, demo, "camera")
                servers[2] = server
                threading.Thread(target=server.serve_forever, name=server.label, daemon=True).start()
            elif not running and current is not None:
                current.shutdown()
                current.server_close()
                servers[2] = None

    demo.set_camera_running = set_camera_running

    def url(scheme, server):
        host, port = server.server_address[:2]
        return "%s://%s:%d" % (scheme, host, port)

    ready = {"parking": url("http", intranet), "extranet": url("http", extranet),
             "camera": url("http", camera), "probe": url("https", probe), "state_dir": state_dir}
    with open(os.path.join(state_dir, "ports.json"), "w", encoding="utf-8") as f:
        json.dump(ready, f)
    print(json.dumps(ready), flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    for server in servers:
        if server is not None:
            server.shutdown()
            server.server_close()
    if temporary:
        shutil.rmtree(state_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
