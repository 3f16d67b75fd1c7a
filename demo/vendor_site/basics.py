"""What every part of the demo site shares: names, paths, lanes, DIV positions, small text helpers."""

import datetime
import html
import re

VENDOR_NAME = "北京蓝卡科技股份有限公司"
PLATFORM_NAME = "场库平台"
LOGIN_USER, LOGIN_PASSWORD = "admin", "305127"
CAMERA_USER, CAMERA_PASSWORD = "admin", "k9063842"
# The exit page's greeting; another car park's vendor may greet otherwise (--welcome).
WELCOME = "欢迎您"
# What the command line may change (--camera-user, --camera-password, --welcome): main() sets
# these once, before any server starts; the pages and handlers read them from here.
CHOSEN = {"camera_user": CAMERA_USER, "camera_password": CAMERA_PASSWORD, "welcome": WELCOME}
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
