#!/usr/bin/env python3
"""End-to-end tests: the real exitwatch under Xvfb (with openbox and trayer) against the demo
vendor site on loopback. They assert on what the site's action log, the record files, the notices
exitwatch logs to stderr, the X window list and the screen show.

    EXITWATCH=/path/to/exitwatch python3 e2e/e2e_test.py [TestClass[.test]]

Every wait is bounded; a failed wait says what it waited for and what the desktop showed then
(windows, last notices, last page actions, a screenshot). Screenshots and logs stay under
E2E_ARTEFACTS (default artefacts/e2e/ of the repository). The demo site takes the ports
exitwatch is built for (8480, 8481, 8443), so these tests run one at a time.
"""

import os
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest
from datetime import date, timedelta

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "demo"))
import desktop as dk  # noqa: E402
import screenshot  # noqa: E402
from postgres_server import PostgresServer  # noqa: E402

EXITWATCH = os.environ.get("EXITWATCH", os.path.join(ROOT, "build", "default", "platform", "linux", "exitwatch"))
# The same program built without site values, as the package is (it needs a site.ini).
EXITWATCH_WITHOUT_SITE_VALUES = os.environ.get("EXITWATCH_WITHOUT_SITE_VALUES",
                                               os.path.join(os.path.dirname(EXITWATCH), "exitwatch_without_site_values"))
ARTEFACTS = os.environ.get("E2E_ARTEFACTS", os.path.join(ROOT, "artefacts", "e2e"))

FEE_DUE_TITLE = "发现不开闸事件！"
RELOGIN_TITLE = "停车管理系统已重新登录"
PAUSED_TITLE = "不开闸事件监视已暂停！"
RELOGIN_TEXT = (r"^停车管理系统于\d{4}年\d{2}月\d{2}日 \d{2}时\d{2}分\d{2}秒结束了登录，"
                r"已于\d{4}年\d{2}月\d{2}日 \d{2}时\d{2}分\d{2}秒自动重新登录，不开闸事件监视照常进行。$")
CLOSE_TITLE = "是否关闭停车管理系统？"
NO_PLATE_TITLE_HEAD = "软件启动后已自动处理无牌车事件"
FEE_RECORDS, NO_ENTRY_RECORDS = dk.RECORD_FILES
EARLIER_FEE_RECORDS = ("翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
                       "以下是应收费车牌信息，系统已自动记录，请确认是否已收费！！\r\n"
                       "===================2020年01月02日=====================\r\n"
                       "粤B12345发现时间：2020年01月02日 09时15分00秒应收:5元 南门出口\r\n")


def new_desktop(name, width=1920, height=1080, kind=dk.Desktop, log_requests=False, look="first", site_options=()):
    workdir = os.path.join(ARTEFACTS, name)
    shutil.rmtree(workdir, ignore_errors=True)
    desk = kind(workdir, width, height)
    try:
        desk.start_screen()
        desk.start_demo_site(log_requests, look, site_options)
    except BaseException:
        desk.stop()
        raise
    return desk


# ---- what the window manager was told and did ----

# _MOTIF_WM_HINTS function bits.
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 2, 4, 8, 16, 32


def window_manager_offer(desk, wid):
    """(the actions the window manager offers for a window (_NET_WM_ALLOWED_ACTIONS, without the
    _NET_WM_ACTION_ prefix), the Motif function bits the window asked for, or None)."""
    out = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS"], env=desk.env(),
                         capture_output=True, text=True).stdout
    actions, functions = set(), None
    for line in out.splitlines():
        if "=" not in line:
            continue
        name, value = line.split("=", 1)
        if name.startswith("_NET_WM_ALLOWED_ACTIONS"):
            actions = {a.strip().replace("_NET_WM_ACTION_", "") for a in value.split(",") if a.strip()}
        elif name.startswith("_MOTIF_WM_HINTS"):
            flags, functions = (int(v, 16) for v in value.split(",")[:2])
            if not flags & 1:  # no functions given: all of them
                functions = None
    return actions, functions


def watch_root_windows(desk):
    """Starts xev on the root window's children (frames, and client windows before the window
    manager takes them in); its log is read by frame_rectangles()."""
    desk._spawn("xev-root", ["xev", "-root", "-event", "substructure"], env=desk.env())
    time.sleep(0.5)  # xev selects its events before anything of interest is created


def frame_rectangles(desk, client):
    """The rectangles (left, top, width, height) the window manager's frame of `client` had,
    from its first map up to now or to its first unmap, in order; the first is the rectangle it
    was mapped with."""
    with open(os.path.join(desk.workdir, "xev-root.log"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    rectangles, frame, mapped = {}, None, None
    for block in text[:text.rfind("\n\n") + 1].split("\n\n"):  # whole events only
        kind = re.match(r"\s*(\w+) event,", block)
        body = block.split("\n", 1)[1] if "\n" in block else ""
        window = re.search(r"window (0x[0-9a-f]+)", body)
        if not kind or not window:
            continue
        kind, window = kind.group(1), int(window.group(1), 16)
        rect = re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", body)
        if kind == "ReparentNotify" and window == client and frame is None:
            frame = int(re.search(r"parent (0x[0-9a-f]+)", body).group(1), 16)
        elif kind in ("CreateNotify", "ConfigureNotify") and rect:
            rectangles[window] = tuple(int(v) for v in rect.groups())
            if window == frame and mapped is not None:
                mapped.append(rectangles[window])
        elif kind == "MapNotify" and window == frame and mapped is None:
            mapped = [rectangles.get(frame)]
        elif kind == "UnmapNotify" and window == frame and mapped is not None:
            break
    return mapped or []


# ---- the login pictures, to find captions on the screen as an operator's eye would ----

def login_picture(stem):
    """(width, height, rows of RGB bytes, top row first) of one picture the program carries."""
    with open(os.path.join(ROOT, "page", "login_pictures_data.inc")) as f:
        text = f.read()
    match = re.search(r"%s\[\] = \{(.*?)\};" % stem, text, re.S)
    data = bytes(int(x, 16) for x in re.findall(r"0x([0-9a-f]{2})", match.group(1)))
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for r in range(height - 1, -1, -1):
        line = data[54 + r * stride:54 + r * stride + 3 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(bytes(rgb))
    return width, height, rows


def find_on_screen(desk, stem):
    """The screen centre of the first exact occurrence of a login picture, or None."""
    _, screen_height, screen = screenshot.capture_rgb(desk.display)
    width, height, rows = login_picture(stem)
    for y in range(screen_height - height + 1):
        start = 0
        while True:
            at = screen[y].find(rows[0], start)
            if at < 0:
                break
            if at % 3 == 0 and all(screen[y + k][at:at + 3 * width] == rows[k] for k in range(1, height)):
                return at // 3 + width // 2, y + height // 2
            start = at + 1
    return None


def colour_boxes(desk, rgb, gap=20, rows=None):
    """Boxes (left, top, right, bottom) around the screen pixels of exactly the colour `rgb` (in
    the screen rows `rows`, a range, when given), one per group of columns no more than `gap`
    pixels apart, left to right."""
    _, height, screen = screenshot.capture_rgb(desk.display)
    pixel = bytes(rgb)
    columns = {}
    for y in rows or range(height):
        line, start = screen[y], 0
        while True:
            at = line.find(pixel, start)
            if at < 0:
                break
            if at % 3 == 0:
                low, high = columns.get(at // 3, (y, y))
                columns[at // 3] = (min(low, y), max(high, y))
            start = at + 1
    boxes = []
    for x in sorted(columns):
        low, high = columns[x]
        if boxes and x - boxes[-1][2] <= gap:
            left, top, _, bottom = boxes[-1]
            boxes[-1] = (left, min(top, low), x, max(bottom, high))
        else:
            boxes.append((x, low, x, high))
    return boxes


def centre(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def bmp_header(path):
    """(width, height, bits per pixel, compression) of a BMP file."""
    with open(path, "rb") as f:
        data = f.read(54)
    return (int.from_bytes(data[18:22], "little"), int.from_bytes(data[22:26], "little", signed=True),
            int.from_bytes(data[28:30], "little"), int.from_bytes(data[30:34], "little"))


def clock_ms(stamp):
    """Milliseconds since midnight of a logged "hh:mm:ss.mmm"."""
    hours, minutes, seconds = stamp.split(":")
    return round(((int(hours) * 60 + int(minutes)) * 60 + float(seconds)) * 1000)


def late_timed_notices(notices, closings, now_ms, running=True, slack_ms=1000):
    """Timed notices (from exitwatch's "notice" lines) that did not close within their time-out
    plus `slack_ms`: each paired with the first unpaired closing of the same title and text after
    it (nested notices close in any order); one still open counts once `now_ms` is past its
    deadline, while the program still `running` (one that ended took its notices with it).
    Times are the clock times logged; a day's turn is allowed for."""
    def after(start, stamp):
        return (clock_ms(stamp) - start) % (24 * 3600 * 1000)

    unpaired = list(closings)
    late = []
    for notice in notices:
        opened = clock_ms(notice["time"])
        closing = next((c for c in unpaired if (c["title"], c["text"]) == (notice["title"], notice["text"])
                        and after(opened, c["time"]) < 12 * 3600 * 1000), None)
        if closing is not None:
            unpaired.remove(closing)
        if notice["timeout_ms"] <= 0 or (closing is None and not running):
            continue
        took = after(opened, closing["time"]) if closing is not None else (now_ms - opened) % (24 * 3600 * 1000)
        if took > notice["timeout_ms"] + slack_ms and (closing is not None or took < 12 * 3600 * 1000):
            late.append("%s %r (time-out %d ms): %s" % (notice["time"], notice["title"], notice["timeout_ms"],
                                                         "closed after %d ms" % took if closing else "still open"))
    return late


class ExitwatchTestCase(unittest.TestCase):
    desk = None

    @classmethod
    def set_up_desktop(cls, name, start, width=1920, height=1080, **desktop):
        """cls.desk: a new desktop (new_desktop's `kind`, `log_requests` and `look` given in `desktop`) on
        which `start(desk)` starts exitwatch; the desktop is stopped again when that fails, so a
        failed set-up leaves nothing running."""
        cls.desk = new_desktop(name, width, height, **desktop)
        try:
            start(cls.desk)
        except BaseException:
            cls.desk.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.desk is None:
            return
        # Every timed notice of the suite closed by itself on time (or was answered before).
        now = time.localtime()
        now_ms = ((now.tm_hour * 60 + now.tm_min) * 60 + now.tm_sec) * 1000
        program = getattr(cls.desk, "exitwatch", None)
        running = program is not None and program.poll() is None
        late = late_timed_notices(cls.desk.dialogs("notice"), cls.desk.dialogs("notice-closed"), now_ms, running)
        cls.desk.stop()
        if late:
            raise AssertionError("timed notices that did not close within their time-out plus 1 s:\n  " +
                                 "\n  ".join(late))

    def shot(self, name):
        return self.desk.screenshot(os.path.join(self.desk.workdir, name))

    def last_seq(self):
        actions = self.desk.actions()
        return actions[-1]["seq"] if actions else 0

    def lane_actions(self, after_seq):
        return [(a["action"], a["lane"]) for a in self.desk.actions()
                if a["seq"] > after_seq and a["action"] in ("free_button", "lane_button", "release_option", "confirm")]

    def tray_icon_point(self):
        icon = self.desk.tray_icon()
        if icon is None:
            self.fail("no exitwatch icon in the tray\n" + self.desk.describe())
        return icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2

    def tray_click(self, button, repeat=1):
        x, y = self.tray_icon_point()
        self.desk.xdotool("mousemove", "--sync", str(x), str(y))
        self.desk.xdotool("click", "--repeat", str(repeat), "--delay", "120", str(button))

    def tray_menu(self, keys):
        """Pops up the tray menu and walks it with the keyboard."""
        self.tray_click(3)
        time.sleep(0.8)
        for key in keys:
            self.desk.xdotool("key", key)
            time.sleep(0.15)

    def restore_from_tray(self):
        self.tray_click(1, repeat=2)
        self.desk.wait(self.desk.main_window_mapped, 15, "the main window shown by a double click on the tray icon")

    def answer_fill_done_notice(self):
        """Answers the "填表完成" notice with the keyboard, as the operator does."""
        desk = self.desk
        closed = len(desk.dialogs("notice-closed"))
        dialog = desk.wait(lambda: desk.window_ids(name="填表完成"), 10, "the notice's window")
        desk.xdotool("windowactivate", "--sync", str(dialog[0]))
        desk.xdotool("key", "Return")
        desk.wait(lambda: len(desk.dialogs("notice-closed")) > closed, 10, "the notice closing on Return")
        self.assertEqual("answer", desk.dialogs("notice-closed")[closed]["by"])

    def log_in_by_hand(self):
        """The operator clicks the login button (the form is filled), then opens the exit page
        from the menu, finding each on the screen."""
        desk = self.desk
        seq = self.last_seq()
        point = desk.wait(lambda: find_on_screen(desk, "kLoginButtonBmp"), 20, "the login button on the screen")
        desk.xdotool("mousemove", "--sync", str(point[0]), str(point[1]))
        desk.xdotool("click", "1")
        desk.wait_action("login", after_seq=seq, timeout=20)
        point = desk.wait(lambda: find_on_screen(desk, "kRunStatusBmp"), 20, "the menu head on the screen")
        desk.xdotool("mousemove", "--sync", str(point[0]), str(point[1]))
        entry = desk.wait(lambda: find_on_screen(desk, "kChannelMonitorBmp"), 20, "the menu entry on the screen")
        desk.xdotool("mousemove", "--sync", str(entry[0]), str(entry[1]))
        desk.xdotool("click", "1")


class FullHdTest(ExitwatchTestCase):
    """1920 x 1080 from an empty run directory: the login by picture, then vehicles at the lanes."""

    @classmethod
    def setUpClass(cls):
        def start(desk):
            # The fee-due record file already knows 粤B12345 from an earlier day, so its return
            # today is a repeat with both notices.
            run_dir = os.path.join(desk.workdir, "exitwatch")
            os.makedirs(run_dir, exist_ok=True)
            with open(os.path.join(run_dir, FEE_RECORDS), "wb") as f:
                f.write(EARLIER_FEE_RECORDS.encode("gbk"))
            watch_root_windows(desk)
            desk.start_exitwatch(EXITWATCH, run_dir=run_dir)
            # The window stays up ten seconds after the login has started the exit page's monitor.
            desk.wait_action("start_monitor", timeout=150)
            desk.screenshot(os.path.join(desk.workdir, "main-window-after-login.png"))
            main = desk.main_window()
            cls.geometry_at_login = desk.frame_geometry(main["id"]) if main else None
            cls.frames_at_login = frame_rectangles(desk, main["id"]) if main else []
            cls.offer_at_login = window_manager_offer(desk, main["id"]) if main else (set(), None)
            desk.wait(lambda: not desk.main_window_mapped(), 30, "the main window hidden after the login")

        cls.set_up_desktop("fullhd", start)

    def test_1_start_up_logs_in_by_picture_and_hides(self):
        desk = self.desk
        actions = desk.actions()
        names = [a["action"] for a in actions]
        # The login form was sent by a click on the button (the form has no other way to go) and
        # the exit page was opened from the menu entry, both found on the screen by picture.
        login = next(a for a in actions if a["action"] == "login")
        self.assertIn("result=ok", login["detail"])
        pages = [a["detail"].split()[0] for a in actions if a["action"] == "page"]
        self.assertEqual(["path=/webpark/", "path=/webpark/view/main.jsp",
                          "path=/webpark/view/inandoutpark/channelmonitor.jsp"], pages[:3])
        self.assertEqual(["channel_tick"] * 3 + ["start_monitor"],
                         [n for n in names if n in ("channel_tick", "start_monitor")][:4])
        # rez.ini made from nothing, hidden.
        rez = os.path.join(desk.run_dir, "rez.ini")
        with open(rez, "rb") as f:
            self.assertEqual("[配置]\r\n窗口热键=否\r\n网络类型=内网\r\n".encode("gbk"), f.read())
        self.assertEqual(b"0x2", os.getxattr(rez, "user.DOSATTRIB"))
        if not desk.tray_icon_embedded():
            self.fail("no tray icon\n" + desk.describe())
        self.assertFalse(desk.main_window_mapped())
        self.assertEqual([], desk.notices())
        # The designed 1910 x 980 with its frame, centred on the screen, and so from its first map.
        self.assertEqual((5, 50, 1910, 980), self.geometry_at_login)
        self.assertEqual([(5, 50, 1910, 980)], sorted(set(self.frames_at_login)), self.frames_at_login)
        # A fixed border: the window manager offers no maximising or resizing, only moving,
        # minimising and closing (the minimise button is on again after the login).
        actions, functions = self.offer_at_login
        self.assertLessEqual({"MOVE", "MINIMIZE", "CLOSE"}, actions)
        self.assertEqual(set(), actions & {"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"})
        self.assertEqual(MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE, functions)

    def test_2_fee_due_car_recorded_and_noticed(self):
        desk = self.desk
        before = len(desk.notices())
        desk.set_lane("south", "feedue", plate="粤B12345", amount=5)
        notice = desk.wait_notice(FEE_DUE_TITLE, after=before, timeout=30)
        time.sleep(0.8)
        self.shot("notice-fee-due.png")
        # The repeat warning comes first, then the event notice.
        shown = desk.notices()[before:]
        self.assertEqual(["发现重复应收费车辆", FEE_DUE_TITLE], [n["title"] for n in shown[:2]])
        self.assertEqual("发现重复应收费车辆，车牌号：粤B12345应收:5元，请注意是否恶意逃费！", shown[0]["text"])
        self.assertEqual((3000, 64), (shown[0]["timeout_ms"], shown[0]["style"]))
        self.assertEqual("发现疑似应收费车辆！车牌号：粤B12345\r\n\r\n应收:5元\r\n\r\n系统已自动记录，请确认并处理！",
                         notice["text"])
        self.assertEqual((3000, 64), (notice["timeout_ms"], notice["style"]))
        records = desk.record_text(FEE_RECORDS)
        self.assertTrue(records.startswith(EARLIER_FEE_RECORDS), records)
        self.assertRegex(records[len(EARLIER_FEE_RECORDS):],
                         r"^={19}\d{4}年\d{2}月\d{2}日={21}\r\n"
                         r"粤B12345发现时间：\d{4}年\d+月\d+日 \d+时\d+分\d+秒应收:5元重复出现1次。 南门出口\r\n$")
        # The notice closes by itself after three seconds; the window stays in the tray.
        desk.wait(lambda: any(c["title"] == FEE_DUE_TITLE and c["by"] == "timeout"
                              for c in desk.dialogs("notice-closed")[before:]), 10, "the notice closing itself")
        self.assertFalse(desk.main_window_mapped())
        # exitwatch.log beside the program keeps the start and the notices, one UTF-8 line each.
        with open(os.path.join(desk.run_dir, "exitwatch.log"), "rb") as f:
            booth_log = f.read().decode("utf-8").split("\r\n")
        stamp = r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} "
        self.assertRegex(booth_log[0], stamp + "start$")
        self.assertTrue(any(re.match(stamp + r'notice \{"title":"' + FEE_DUE_TITLE + '"', line)
                            for line in booth_log), booth_log[-10:])
        self.assertTrue(any(re.match(stamp + r'notice-closed \{"title":"' + FEE_DUE_TITLE + '".*"by":"timeout"\}$', line)
                            for line in booth_log), booth_log[-10:])
        desk.set_lane("south", "empty")
        time.sleep(11)  # a tick inside the car's stay may still be showing its notice

    def test_3_mobile_paid_car_passes_quietly(self):
        desk = self.desk
        before, seq = len(desk.notices()), self.last_seq()
        records = desk.record_text(FEE_RECORDS)
        desk.set_lane("east", "mobile", plate="粤B24680", amount=6)
        time.sleep(22)  # two ticks see it
        self.assertEqual([], desk.notices()[before:])
        self.assertEqual([], self.lane_actions(seq))
        # One payment line (the plate rotated: its last six bytes first), however many ticks saw it.
        added = desk.record_text(FEE_RECORDS)[len(records):]
        self.assertRegex(added, r"^B24680粤移动支付已收费:6元 东区出口 收费时间\d{4}年\d{2}月\d{2}日\r\n$")
        desk.set_lane("east", "empty")

    def test_4_no_entry_car_released_at_its_lane(self):
        desk = self.desk
        before, seq = len(desk.notices()), self.last_seq()
        desk.set_lane("east", "noentry", plate="粤B67890")
        desk.wait_action("confirm", lane="east", after_seq=seq, timeout=30)
        self.assertEqual([("free_button", "east"), ("release_option", "east"), ("confirm", "east")],
                         self.lane_actions(seq))
        option = next(a for a in desk.actions() if a["seq"] > seq and a["action"] == "release_option")
        self.assertIn("label=无入场记录放行", option["detail"])  # the page's fourth check box
        notice = desk.wait_notice(FEE_DUE_TITLE, after=before, timeout=10)
        self.assertEqual("发现无入场记录车辆！\r\n\r\n系统已自动处理并记录车牌信息！", notice["text"])
        self.assertRegex(desk.record_text(NO_ENTRY_RECORDS), r"粤B67890发现时间：[^\r\n]* 东区出口\r\n$")
        time.sleep(11)  # the case's pause after the release

    def test_5_no_plate_car_counted_in_title(self):
        desk = self.desk
        seq = self.last_seq()
        desk.set_lane("south", "noplate")
        desk.wait_action("confirm", lane="south", after_seq=seq, timeout=30)
        self.assertEqual([("free_button", "south"), ("release_option", "south"), ("confirm", "south")],
                         self.lane_actions(seq))
        title = desk.wait(lambda: (desk.main_window() or {}).get("name", "").startswith(NO_PLATE_TITLE_HEAD)
                          and desk.main_window()["name"], 10, "the count in the title")
        self.assertTrue(title.startswith(NO_PLATE_TITLE_HEAD + "1次，其他事件请通过菜单查看。翠岭商城停车管理系统1.0"), title)
        time.sleep(11)

    def test_6_automatic_handling_off_leaves_the_page_alone(self):
        desk = self.desk
        # The fifth item of the tray menu switches automatic handling off.
        self.tray_menu(["Down"] * 5 + ["Return"])
        time.sleep(1)
        before, seq = len(desk.notices()), self.last_seq()
        desk.set_lane("east", "noentry", plate="粤B13579")
        notice = desk.wait_notice(FEE_DUE_TITLE, after=before, timeout=30)
        self.assertEqual("发现无入场记录车辆！\r\n\r\n系统已自动记录车牌信息，请确认并尽快处理！", notice["text"])
        time.sleep(2)
        if self.lane_actions(seq):
            self.fail("page actions with automatic handling off\n" + desk.describe())
        self.assertIn("粤B13579", desk.record_text(NO_ENTRY_RECORDS))
        desk.set_lane("east", "empty")
        time.sleep(11)


    def test_7_record_viewer_shows_the_gbk_text(self):
        desk = self.desk
        self.restore_from_tray()
        # F10 opens the menu bar; the second menu's first item shows the no-entry records.
        main = desk.main_window()
        desk.xdotool("windowactivate", "--sync", str(main["id"]))
        for key in ["F10", "Right", "Down", "Return"]:
            desk.xdotool("key", key)
            time.sleep(0.3)
        viewer = desk.wait(lambda: [w for w in desk.window_ids(name="无入场记录") if desk.window_info(w).get("mapped")],
                           15, "the record viewer")
        time.sleep(1)
        self.shot("record-viewer.png")
        self.assertEqual([], [n for n in desk.notices() if n["title"] == "文件不存在"])
        # Closed as the operator closes it (xdotool's windowclose would destroy its X window behind
        # GTK's back, which GDK reports as criticals in the log).
        subprocess.run(["wmctrl", "-i", "-c", hex(viewer[0])], env=desk.env(), check=True)
        desk.wait(lambda: not [w for w in desk.window_ids(name="无入场记录") if desk.window_info(w).get("mapped")],
                  10, "the record viewer closed")

    def next_fee_due_car_recorded_and_told(self, plate):
        """After a login again: automatic handling is off since test 6, so the car is recorded and
        the operator told."""
        desk = self.desk
        notices = len(desk.notices())
        desk.set_lane("south", "feedue", plate=plate, amount=8)
        notice = desk.wait_notice(FEE_DUE_TITLE, after=notices, timeout=30)
        self.assertIn(plate, notice["text"])
        self.assertIn(plate, desk.record_text(FEE_RECORDS))
        desk.set_lane("south", "empty")

    def test_8_vendor_ending_the_session_is_logged_in_again(self):
        desk = self.desk
        # The operator has the window open when the vendor ends the session: the login waits
        # while the window is in use, and the exit page goes back to the login page.
        if not desk.main_window_mapped():
            self.restore_from_tray()
        main = desk.main_window()
        desk.xdotool("windowactivate", "--sync", str(main["id"]))
        geometry = desk.frame_geometry(main["id"])
        before, seq = len(desk.notices()), self.last_seq()
        desk.end_sessions()
        # The operator leaves the pointer on the login button, which lights it up in its hover
        # colour: as the page now stands, the login picture is nowhere on the screen.
        button = desk.wait(lambda: find_on_screen(desk, "kLoginButtonBmp"), 30, "the login page")
        desk.xdotool("mousemove", "--sync", str(button[0]), str(button[1]))
        desk.wait(lambda: find_on_screen(desk, "kLoginButtonBmp") is None, 10, "the login button lit")
        self.shot("login-button-lit.png")
        # Minimised, the window goes back to the tray; the next tick's login shows it again where
        # it was, the lit button under the pointer, and still finds the button.
        desk.xdotool("windowminimize", "--sync", str(main["id"]))
        login = desk.wait_action("login", after_seq=seq, timeout=60)
        self.assertIn("result=ok", login["detail"])
        self.assertEqual(geometry, desk.frame_geometry(desk.main_window()["id"]))
        desk.wait_action("start_monitor", after_seq=login["seq"], timeout=60)
        relogin = desk.wait_notice(RELOGIN_TITLE, after=before, timeout=40)
        # Blind for less than the minute after which the operator is told of a pause, on a quick
        # machine; a slow one may have told, and then the notice says the pause has ended.
        self.assertRegex(relogin["text"], RELOGIN_TEXT[:-1] + r"(\r\n（监视自\d{4}年\d{2}月\d{2}日 "
                                                            r"\d{2}时\d{2}分\d{2}秒起暂停，现已恢复。）)?$")
        self.assertEqual((10000, 64), (relogin["timeout_ms"], relogin["style"]))
        desk.wait(lambda: not desk.main_window_mapped(), 30, "the main window hidden after the login")
        self.next_fee_due_car_recorded_and_told("粤B97532")

    @unittest.skipUnless(os.environ.get("E2E_LONG"), "waits out the five minutes between two logins; "
                                                     "run with E2E_LONG=1 (README: long runs)")
    def test_8b_a_refused_login_is_tried_again_five_minutes_later(self):
        desk = self.desk
        # The operator is done with the window: minimised, it goes back to the tray (the login
        # waits while the operator uses the window).
        main = desk.main_window()
        if main and main["mapped"]:
            desk.xdotool("windowminimize", "--sync", str(main["id"]))
            desk.wait(lambda: not desk.main_window_mapped(), 10, "the main window back in the tray")
        before, seq = len(desk.notices()), self.last_seq()
        # The vendor ends the session while the password is refused for one login: the exit
        # page's poll is refused, the page goes to the login page, and the next tick logs in again
        # by picture, which fails.
        desk.control("/control/logins", {"refuse": True})
        desk.end_sessions()
        # Five minutes after test 8's login at the soonest.
        failed = desk.wait_action("login", after_seq=seq, timeout=400)
        self.assertIn("result=failed", failed["detail"])
        desk.control("/control/logins", {"refuse": False})
        # The next login, five minutes after the first, finds the login button again (the failed
        # one left the cursor on it, lit in its hover colour) and opens the exit page.
        login = desk.wait(lambda: next((a for a in desk.actions() if a["seq"] > failed["seq"] and
                                        a["action"] == "login" and "result=ok" in a["detail"]), None),
                          400, "the next login")
        # The failed login's second click may reach the login page the refusal brought back.
        failures = [a for a in desk.actions() if seq < a["seq"] < login["seq"] and a["action"] == "login"]
        self.assertLessEqual(len(failures), 2, failures)
        desk.wait_action("start_monitor", after_seq=login["seq"], timeout=60)
        self.shot("relogin-exit-page.png")
        relogin = desk.wait_notice(RELOGIN_TITLE, after=before, timeout=40)
        # The five minutes blind were told of, and the notice says that the pause has ended.
        self.assertRegex(relogin["text"], RELOGIN_TEXT[:-1] + r"\r\n（监视自\d{4}年\d{2}月\d{2}日 "
                                                            r"\d{2}时\d{2}分\d{2}秒起暂停，现已恢复。）$")
        self.assertEqual((10000, 64), (relogin["timeout_ms"], relogin["style"]))
        self.assertEqual(1, len([n for n in desk.notices()[before:] if n["title"] == PAUSED_TITLE]))
        desk.wait(lambda: not desk.main_window_mapped(), 30, "the main window hidden after the login")
        pages = [a["detail"].split()[0] for a in desk.actions() if a["seq"] > login["seq"] and a["action"] == "page"]
        self.assertEqual(["path=/webpark/view/main.jsp", "path=/webpark/view/inandoutpark/channelmonitor.jsp"],
                         pages[:2])
        self.next_fee_due_car_recorded_and_told("粤B97531")

    def test_9_a_car_is_handled_whatever_the_greeting_says(self):
        desk = self.desk
        before = len(desk.notices())
        try:
            for number, greeting in enumerate(("欢迎您 admin", "您好，admin　[注销]", "")):
                with self.subTest(greeting=greeting):
                    desk.control("/control/greeting", {"text": greeting})
                    time.sleep(3)  # the exit page's poll shows the greeting
                    plate = "粤B8642%d" % number
                    notices = len(desk.notices())
                    desk.set_lane("south", "feedue", plate=plate, amount=6)
                    notice = desk.wait_notice(FEE_DUE_TITLE, after=notices, timeout=30)
                    self.assertIn(plate, notice["text"])
                    self.assertIn(plate, desk.record_text(FEE_RECORDS))
                    desk.set_lane("south", "empty")
                    desk.wait(lambda: not desk.main_window_mapped(), 30, "the main window hidden after the event")
        finally:
            desk.control("/control/greeting", {"text": None})
        self.assertEqual([], [n for n in desk.notices()[before:] if n["title"] == PAUSED_TITLE])


class DesktopTest(ExitwatchTestCase):
    """Tray, hot-keys, a second copy, the close question and the exit, at 1920 x 1080 with both
    hot-keys chosen in rez.ini."""

    @classmethod
    def setUpClass(cls):
        def start(desk):
            desk.start_exitwatch(EXITWATCH, rez_ini="[配置]\n窗口热键=是\n画面热键=是\n网络类型=内网\n")
            desk.wait_monitoring(timeout=150)

        cls.set_up_desktop("desktop", start)

    def test_1_second_copy_exits_at_once_without_a_window(self):
        windows = len(self.desk.window_ids(name=dk.MAIN_TITLE_START))
        code, seconds = self.desk.run_second_copy()
        self.assertEqual(0, code)
        self.assertLess(seconds, 10)
        self.assertEqual(windows, len(self.desk.window_ids(name=dk.MAIN_TITLE_START)))
        self.assertIsNone(self.desk.exitwatch.poll())

    def test_2_tray_home_and_f2(self):
        desk = self.desk
        self.restore_from_tray()
        self.shot("main-window-restored.png")
        desk.xdotool("key", "Home")  # minimised, and so hidden
        desk.wait(lambda: not desk.main_window_mapped(), 10, "Home hiding the window")
        desk.xdotool("key", "Home")  # shown again
        desk.wait(desk.main_window_mapped, 10, "Home showing the window")
        seq = self.last_seq()
        desk.xdotool("key", "F2")  # the camera page: loaded and logged into
        desk.wait_action("camera_login", after_seq=seq, timeout=30)
        time.sleep(1.5)
        self.shot("camera-view.png")
        desk.xdotool("key", "F2")  # back to the parking page

    def test_3_right_clicks_blocked_and_backspace_goes_back(self):
        desk = self.desk
        if not desk.main_window_mapped():
            self.restore_from_tray()
        main = desk.main_window()
        desk.xdotool("windowactivate", "--sync", str(main["id"]))
        seq = self.last_seq()
        # A right click in the middle of the exit page: no menu, and the page never hears of it.
        x, y = main["x"] + main["width"] // 2, main["y"] + main["height"] // 2
        desk.xdotool("mousemove", "--sync", str(x), str(y))
        desk.xdotool("click", "3")
        time.sleep(1.5)
        self.shot("after-right-click.png")
        self.assertEqual([], [a for a in desk.actions() if a["seq"] > seq and a["action"] == "right_click"])
        desk.xdotool("key", "Escape")
        # Backspace outside a text box: back from the exit page to the main page. A click on
        # the page's plain ground first gives the page the keyboard.
        desk.xdotool("mousemove", "--sync", str(main["x"] + 700), str(main["y"] + 160))
        desk.xdotool("click", "1")
        time.sleep(0.5)
        desk.xdotool("key", "BackSpace")
        back = desk.wait(lambda: [a for a in desk.actions()
                                  if a["seq"] > seq and a["action"] in ("page", "page_restored")], 15,
                         "Backspace going back a page")
        self.assertIn("path=/webpark/view/main.jsp", back[0]["detail"])

    def test_4_close_question_no_keeps_the_program(self):
        desk = self.desk
        if not desk.main_window_mapped():
            self.restore_from_tray()
        asked = len(desk.dialogs("question"))
        subprocess.run(["wmctrl", "-i", "-c", hex(desk.main_window()["id"])], env=desk.env(), check=True)
        desk.wait(lambda: len(desk.dialogs("question")) > asked, 10, "the close question")
        question = desk.dialogs("question")[-1]
        self.assertEqual((CLOSE_TITLE, "点击（是）关闭程序，点击（否）最小化程序"), (question["title"], question["text"]))
        time.sleep(2)  # a new dialog can take a moment to be drawn on a busy machine
        self.shot("close-question.png")
        desk.xdotool("key", "alt+n")
        desk.wait(lambda: len(desk.dialogs("question-closed")) > asked, 10, "the answer")
        self.assertEqual("no", desk.dialogs("question-closed")[-1]["answer"])
        desk.wait(lambda: not desk.main_window_mapped(), 10, "the window minimised into the tray")
        time.sleep(1)
        self.assertIsNone(desk.exitwatch.poll())
        self.assertTrue(desk.tray_icon_embedded())

    def test_5_exit_from_the_tray_menu_ends_the_program(self):
        desk = self.desk
        self.tray_menu(["Up", "Return"])  # the last item: 退出
        self.assertEqual(0, desk.wait_exit_code())
        self.assertFalse(desk.tray_icon_embedded())


class SessionEndTest(ExitwatchTestCase):
    """The desktop ending the session: exitwatch asks the close question; No keeps the session,
    Yes lets it end and ends the program. The session manager is a small one of the tests'
    (XSMP over local sockets) that prints what its client answers."""

    STUB = os.environ.get("EXITWATCH_SESSION_MANAGER_STUB",
                          os.path.join(os.path.dirname(EXITWATCH), "exitwatch_session_manager_stub"))

    @classmethod
    def setUpClass(cls):
        def start(desk):
            cls.events = []
            cls.manager = subprocess.Popen([cls.STUB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                           bufsize=1, start_new_session=True)
            desk.procs.append(("session-manager", cls.manager))
            threading.Thread(target=cls._read_events, daemon=True).start()
            address = desk.wait(lambda: [e for e in cls.events if e.startswith("SESSION_MANAGER=")], 10,
                                "the session manager to listen")[0].split("=", 1)[1]
            desk.start_exitwatch(EXITWATCH, rez_ini="[配置]\n窗口热键=否\n网络类型=内网\n",
                                 extra_env={"SESSION_MANAGER": address})
            desk.wait_monitoring(timeout=150)

        cls.set_up_desktop("session-end", start)

    @classmethod
    def _read_events(cls):
        for line in cls.manager.stdout:
            cls.events.append(line.strip())

    def tell_manager(self, command):
        self.manager.stdin.write(command + "\n")
        self.manager.stdin.flush()

    def wait_event(self, event, after, timeout=20):
        return self.desk.wait(lambda: event in self.events[after:], timeout,
                              "the session manager to see %r (it saw %s)" % (event, self.events[after:]))

    def end_session(self):
        """Asks for a shutdown; returns the question exitwatch put up and the event count before."""
        desk = self.desk
        asked = len(desk.dialogs("question"))
        before = len(self.events)
        self.tell_manager("shutdown")
        self.wait_event("interact-request", before)
        desk.wait(lambda: len(desk.dialogs("question")) > asked, 10, "the close question")
        question = desk.dialogs("question")[-1]
        self.assertEqual((CLOSE_TITLE, "点击（是）关闭程序，点击（否）最小化程序"), (question["title"], question["text"]))
        time.sleep(1)
        return asked, before

    def test_1_joins_the_session(self):
        self.assertIn("register", self.events)
        self.assertIn("save-yourself-done success=1", self.events)  # the save on joining, no question

    def test_2_no_keeps_the_session_and_the_program(self):
        desk = self.desk
        asked, before = self.end_session()
        desk.xdotool("key", "alt+n")
        desk.wait(lambda: len(desk.dialogs("question-closed")) > asked, 10, "the answer")
        self.wait_event("interact-done cancel=1", before)
        self.wait_event("save-yourself-done success=1", before)
        time.sleep(1)
        self.assertIsNone(desk.exitwatch.poll())
        self.assertFalse(desk.main_window_mapped())
        self.assertTrue(desk.tray_icon_embedded())

    def test_3_yes_lets_the_session_end(self):
        desk = self.desk
        asked, before = self.end_session()
        desk.xdotool("key", "alt+y")
        self.wait_event("interact-done cancel=0", before)
        self.wait_event("save-yourself-done success=1", before)
        self.assertEqual(0, desk.wait_exit_code())
        self.assertFalse(desk.tray_icon_embedded())

    def test_4_the_session_ending_now_ends_the_program(self):
        # A new start in the same session (same run directory, fresh browser state), then the
        # manager's "die": no question, the program ends as by the close button's Yes.
        desk = self.desk
        seq, joined = self.last_seq(), len(self.events)
        desk.start_exitwatch(EXITWATCH, run_dir=desk.run_dir, name="exitwatch-again",
                             extra_env={"SESSION_MANAGER": desk.exitwatch_env["SESSION_MANAGER"]})
        desk.wait_action("start_monitor", after_seq=seq, timeout=150)
        desk.wait(lambda: not desk.main_window_mapped(), 30, "the main window hidden after the login")
        self.wait_event("register", joined)
        self.tell_manager("die")
        self.assertEqual(0, desk.wait_exit_code())
        self.assertEqual([], desk.dialogs("question"))
        self.assertFalse(desk.tray_icon_embedded())


class LoginPicturesTest(ExitwatchTestCase):
    """exitwatch --take-login-pictures at a booth whose vendor's pages look unlike the built-in
    pictures (the demo site's second look), driven by real X clicks where a technician would
    click: the captions as the screen shows them."""

    # The second look's colours: the login button's ground, the menu heads' and the one linked
    # menu entry's caption text.
    LOGIN_BUTTON = (0x2E, 0x7D, 0x32)
    TAB_TEXT = (0xFF, 0xE0, 0x82)
    ENTRY_TEXT = (0x6D, 0x4C, 0x41)
    FILES = {"login_button.bmp": (73, 30), "run_status.bmp": (75, 31), "channel_monitor.bmp": (61, 20)}

    @classmethod
    def setUpClass(cls):
        cls.set_up_desktop("login-pictures", lambda desk: None, look="second")

    def window(self):
        found = self.desk.windows(name="拍摄登录图片", cls="exitwatch")
        return found[0] if found else None

    def title(self):
        return (self.window() or {}).get("name", "")

    def wait_title(self, text, timeout=60):
        return self.desk.wait(lambda: text in self.title() and self.title(), timeout, "the title saying " + text)

    def move(self, point):
        # Without --sync, which waits for ever when the pointer is there already.
        self.desk.xdotool("mousemove", str(point[0]), str(point[1]))
        time.sleep(0.5)

    def click(self, point):
        self.move(point)
        self.desk.xdotool("click", "1")

    def start_taking(self, name):
        proc = self.desk.start_exitwatch(EXITWATCH, name=name, args=["--take-login-pictures"])
        self.addCleanup(lambda: proc.poll() is not None or (proc.terminate(), proc.wait(10)))
        self.wait_title("第1步", timeout=120)
        time.sleep(1)  # the page's fonts drawn

    def click_login_button(self):
        boxes = self.desk.wait(lambda: colour_boxes(self.desk, self.LOGIN_BUTTON), 20, "the login button")
        self.click(centre(boxes[0]))

    def click_menu(self):
        """The menu head 运行状态, found as a technician finds it (the head whose list, opening on
        hover, holds 通道监控), then, with its list open, 通道监控."""
        heads = self.desk.wait(lambda: colour_boxes(self.desk, self.TAB_TEXT, gap=30), 20, "the menu heads")
        for head in heads:
            self.move(centre(head))
            if colour_boxes(self.desk, self.ENTRY_TEXT, gap=30):
                break
        else:
            self.fail("no menu head opens a list with 通道监控: %r\n%s" % (heads, self.desk.describe()))
        self.click(centre(head))
        self.wait_title("第3步")
        self.move(centre(head))
        entry = self.desk.wait(lambda: colour_boxes(self.desk, self.ENTRY_TEXT, gap=30), 20, "the menu entry")
        self.click(centre(entry[0]))

    def test_1_the_built_in_pictures_are_not_found_on_the_second_look(self):
        desk = self.desk
        proc = desk.start_exitwatch(EXITWATCH, name="built-in")
        self.addCleanup(lambda: proc.poll() is not None or (proc.terminate(), proc.wait(10)))
        desk.wait_action("page", timeout=120)
        time.sleep(20)  # the form filled, then a search every 500 ms
        self.shot("built-in-pictures-second-look.png")
        self.assertEqual([], [a for a in desk.actions() if a["action"] == "login"])

    def test_2_a_blank_click_repeats_the_step_then_three_clicks_write_the_pictures(self):
        desk = self.desk
        self.start_taking("booth")
        seq = self.last_seq()
        # The white band at the top of the login page, beside the vendor's name: blank.
        button = centre(colour_boxes(desk, self.LOGIN_BUTTON)[0])
        _, _, screen = screenshot.capture_rgb(desk.display)
        white = [y for y in range(button[1]) if screen[y][3 * 960:3 * 960 + 3] == b"\xff\xff\xff"]
        self.assertGreater(len(white), 40, "no white band above the login button")
        self.click((960, white[len(white) // 2]))
        self.wait_title("没有认准")
        self.assertIn("第1步", self.title())
        self.assertEqual([], [a for a in desk.actions() if a["seq"] > seq and a["action"] == "login"])

        self.click_login_button()
        desk.wait_action("login", after_seq=seq, timeout=30)
        self.wait_title("第2步")
        self.click_menu()
        notice = desk.wait_notice("拍摄登录图片", timeout=60)
        self.shot("login-pictures-taken.png")
        self.assertEqual(64, notice["style"])
        dialog = [w["id"] for w in desk.windows(name="拍摄登录图片") if w["name"] == "拍摄登录图片"]
        desk.xdotool("windowactivate", "--sync", str(dialog[0]))
        desk.xdotool("key", "Return")
        self.assertEqual(0, desk.wait_exit_code(20))
        pictures = os.path.join(desk.run_dir, "pictures")
        self.assertEqual(sorted(self.FILES), sorted(os.listdir(pictures)))
        for name, (width, height) in self.FILES.items():
            self.assertEqual((width, height, 24, 0), bmp_header(os.path.join(pictures, name)), name)
        self.assertFalse(os.path.exists(os.path.join(desk.run_dir, "rez.ini")))
        # The program opened the channel page itself after the third click.
        pages = [a["detail"].split()[0] for a in desk.actions() if a["seq"] > seq and a["action"] == "page"]
        self.assertEqual("path=/webpark/view/inandoutpark/channelmonitor.jsp", pages[-1])

    def test_3_a_normal_start_with_the_pictures_logs_in_and_handles_a_vehicle(self):
        desk = self.desk
        run_dir = os.path.join(desk.workdir, "booth")
        self.assertTrue(os.path.isdir(os.path.join(run_dir, "pictures")), "test_2 took no pictures")
        proc = desk.start_exitwatch(EXITWATCH, run_dir=run_dir, name="booth-start")
        self.addCleanup(lambda: proc.poll() is not None or (proc.terminate(), proc.wait(10)))
        desk.wait_monitoring(timeout=150)
        seq = self.last_seq()
        desk.set_lane("south", "noentry", plate="粤B13579")
        desk.wait_action("confirm", lane="south", after_seq=seq, timeout=30)
        self.assertRegex(desk.record_text(NO_ENTRY_RECORDS), r"粤B13579发现时间：[^\r\n]* 南门出口\r\n$")

    def test_4_esc_cancels_and_writes_nothing(self):
        desk = self.desk
        self.start_taking("cancel")
        self.click_login_button()
        self.wait_title("第2步")
        desk.xdotool("windowactivate", "--sync", str(self.window()["id"]))
        desk.xdotool("key", "Escape")
        self.assertEqual(3, desk.wait_exit_code(20))
        self.assertEqual([], [n for n in os.listdir(desk.run_dir) if n in ("pictures", "rez.ini")])


class NarrowScreenTest(ExitwatchTestCase):
    """1366 x 768: no login by picture; the operator logs in by hand."""

    @classmethod
    def setUpClass(cls):
        def start(desk):
            watch_root_windows(desk)
            desk.start_exitwatch(EXITWATCH)
            desk.wait_notice("填表完成", timeout=120)

        cls.set_up_desktop("narrow", start, 1366, 768)

    def test_login_by_hand_then_monitoring(self):
        desk = self.desk
        notice = desk.notices()[0]
        self.assertEqual(("填表完成", "当前分辨率不是1920*1080，不支持自动登录\r\n请点击登录按钮登陆系统！", 0, 64),
                         (notice["title"], notice["text"], notice["timeout_ms"], notice["style"]))
        time.sleep(1)
        self.shot("notice-fill-done.png")
        self.answer_fill_done_notice()

        # The narrow-screen layout: as wide as the screen less 20, as high as the work area (the
        # tray host's 24 pixels off), centred, at the top.
        main = desk.main_window()
        self.shot("main-window-narrow.png")
        if not (main and main["mapped"]):
            self.fail("the main window is not on the screen: %r\n%s" % (main, desk.describe()))
        geometry = desk.frame_geometry(main["id"])
        if geometry != (10, 0, 1346, 768 - 24):
            self.fail("the narrow layout is %r\n%s" % (geometry, desk.describe()))
        # Laid out before it was first mapped: the frame never had the designed size.
        frames = frame_rectangles(desk, main["id"])
        self.assertEqual([geometry], sorted(set(frames)), frames)

        self.log_in_by_hand()
        desk.wait_monitoring(timeout=60)
        seq = self.last_seq()
        desk.set_lane("south", "noentry", plate="粤B11223")
        desk.wait_action("confirm", lane="south", after_seq=seq, timeout=30)
        desk.set_lane("south", "empty")
        time.sleep(11)  # the case's pause after the release

    def test_vendor_ending_the_session_asks_the_operator_again(self):
        desk = self.desk
        before, seq = len(desk.notices()), self.last_seq()
        desk.end_sessions()
        # The exit page goes back to the login page; the next tick fills the form again and, on
        # this screen, asks the operator to log in.
        notice = desk.wait_notice("填表完成", after=before, timeout=60)
        self.assertEqual((0, 64), (notice["timeout_ms"], notice["style"]))
        self.assertTrue(desk.main_window_mapped())
        time.sleep(1)
        self.shot("notice-fill-done-again.png")
        self.answer_fill_done_notice()
        self.log_in_by_hand()
        desk.wait_action("start_monitor", after_seq=seq, timeout=60)
        relogin = desk.wait_notice(RELOGIN_TITLE, after=before, timeout=40)
        self.assertRegex(relogin["text"], RELOGIN_TEXT)
        desk.wait(lambda: not desk.main_window_mapped(), 30, "the main window hidden after the login")
        seq = self.last_seq()
        desk.set_lane("south", "noentry", plate="粤B44556")
        desk.wait_action("confirm", lane="south", after_seq=seq, timeout=30)
        self.assertEqual([], [n for n in desk.notices()[before:] if n["title"] == PAUSED_TITLE])


class SiteFileTest(ExitwatchTestCase):
    """The program as the package builds it, with no site values of its own: from the template
    it names what to fill in and ends; with a site.ini naming the demo site it logs in and
    handles a vehicle."""

    @classmethod
    def setUpClass(cls):
        cls.set_up_desktop("site-file", lambda desk: None)

    def test_1_the_unfilled_template_names_every_key_to_fill_in(self):
        desk = self.desk
        run_dir = os.path.join(desk.workdir, "unfilled")
        os.makedirs(run_dir)
        shutil.copy(dk.SITE_TEMPLATE, os.path.join(run_dir, "site.ini"))
        desk.start_exitwatch(EXITWATCH_WITHOUT_SITE_VALUES, run_dir=run_dir, name="unfilled")
        notice = desk.wait_notice("停车管理系统未启动：站点设置有误", timeout=60)
        self.assertEqual(os.path.join(run_dir, "site.ini") + " 尚未填写：intranet_parking、extranet_parking、camera、"
                         "intranet_gate、extranet_gate、official_site、probe_site、probe_marker。请按文件中的说明填写。"
                         "\r\n改正后请重新启动停车管理系统。", notice["text"])
        self.assertEqual((0, 16), (notice["timeout_ms"], notice["style"]))
        time.sleep(1)
        self.shot("notice-site-file-unfilled.png")
        dialog = desk.wait(lambda: desk.window_ids(name=notice["title"]), 10, "the notice's window")
        desk.xdotool("windowactivate", "--sync", str(dialog[0]))
        desk.xdotool("key", "Return")
        self.assertEqual(1, desk.wait_exit_code(timeout=20))
        # Nothing else was done: no settings file, no tray icon, the vendor's pages never asked for.
        self.assertFalse(os.path.exists(os.path.join(run_dir, "rez.ini")))
        self.assertIsNone(desk.tray_icon())
        self.assertEqual([], [a for a in desk.actions() if a["action"] == "page"])

    def test_2_a_site_file_naming_the_demo_site_runs_the_demo_vehicles(self):
        desk = self.desk
        run_dir = os.path.join(desk.workdir, "filled")
        os.makedirs(run_dir)
        # Saved by Notepad in GBK, with a Chinese comment.
        with open(os.path.join(run_dir, "site.ini"), "wb") as f:
            f.write(dk.demo_site_ini().encode("gbk"))
        desk.start_exitwatch(EXITWATCH_WITHOUT_SITE_VALUES, run_dir=run_dir, name="filled")
        desk.wait_monitoring(timeout=150)
        seq = self.last_seq()
        desk.set_lane("south", "noentry", plate="粤B24680")
        desk.wait_action("confirm", lane="south", after_seq=seq, timeout=40)
        desk.wait(lambda: "粤B24680" in desk.record_text(NO_ENTRY_RECORDS), 20, "the plate recorded")

    def answer_notice(self, title, after):
        """Closes the notice titled `title` (logged after the first `after`) with Return."""
        desk = self.desk
        notice = desk.wait_notice(title, after=after, timeout=60)
        dialog = desk.wait(lambda: desk.window_ids(name=title), 10, "the notice's window")
        desk.xdotool("windowactivate", "--sync", str(dialog[0]))
        desk.xdotool("key", "Return")
        return notice

    def test_3_a_password_written_wrongly_is_shown_nowhere(self):
        """Both password keys written wrongly in three ways: each start is refused naming the
        line and the key, and neither the notice, stderr, the booth check's report nor any file
        the program leaves (its log among them) holds a piece of the password."""
        desk = self.desk
        secrets = {"password": "Pw7731x", "camera_password": "Cam4412y"}
        ways = (("without '='", "%s %s"), ("with a full-width colon", "%s：%s"),
                ("with a tab inside", "%s=%s\tend"))
        for key, secret in secrets.items():
            for number, (way, form) in enumerate(ways):
                with self.subTest(key=key, way=way):
                    name = "secret-%s-%d" % (key, number)
                    run_dir = os.path.join(desk.workdir, name)
                    os.makedirs(run_dir)
                    with open(os.path.join(run_dir, "site.ini"), "w", encoding="utf-8") as f:
                        f.write("[site]\n" + form % (key, secret) + "\n")
                    desk.start_exitwatch(EXITWATCH, run_dir=run_dir, name=name)
                    notice = self.answer_notice("停车管理系统未启动：站点设置有误", 0)
                    self.assertIn("第 2 行（%s）：" % key, notice["text"])
                    self.assertIn("(值未显示)", notice["text"])
                    self.assertEqual(1, desk.wait_exit_code(timeout=20))
                    desk.start_exitwatch(EXITWATCH, run_dir=run_dir, name=name + "-check", args=["--self-check"])
                    # Its notice closes itself after 20 s.
                    self.assertEqual(1, desk.wait_exit_code(timeout=150))
                    with open(os.path.join(run_dir, "self_check.txt"), "rb") as f:
                        report = f.read().decode("gbk")
                    self.assertIn("FAIL site file: ", report)
                    self.assertIn("(值未显示)", report)
                    # Every channel: both runs' stderr (their notices among it), and every file
                    # in the run directory but site.ini itself (the report, any log file).
                    channels = [os.path.join(desk.workdir, name + ".log"),
                                os.path.join(desk.workdir, name + "-check.log")]
                    channels += [os.path.join(run_dir, entry) for entry in os.listdir(run_dir)
                                 if entry not in ("site.ini", "exitwatch")]
                    for path in channels:
                        with open(path, "rb") as f:
                            data = f.read()
                        for piece in (secret[2:6], secret[-4:]):
                            self.assertNotIn(piece.encode("ascii"), data, "%s holds a piece of the password" % path)


class SiteTextsTest(ExitwatchTestCase):
    """Another car park's camera login, exit names and greeting, from site.ini: the camera page
    is logged into with them, the login waits for the other greeting, and record lines end with
    the other exit names."""

    CAMERA_USER, CAMERA_PASSWORD, WELCOME = "值班员", "cam-7 Pass", "您好"

    @classmethod
    def setUpClass(cls):
        def start(desk):
            run_dir = os.path.join(desk.workdir, "exitwatch")
            os.makedirs(run_dir, exist_ok=True)
            with open(os.path.join(run_dir, "site.ini"), "wb") as f:
                f.write(("[site]\r\ncamera_user=%s\r\ncamera_password=%s\r\nsouth_exit_name=西门出口\r\n"
                         "east_exit_name=北区出口\r\nwelcome_text=%s\r\n"
                         % (cls.CAMERA_USER, cls.CAMERA_PASSWORD, cls.WELCOME)).encode("gbk"))
            # The camera page opens at start (intranet), so its login runs at once.
            desk.start_exitwatch(EXITWATCH, run_dir=run_dir, rez_ini="[配置]\n窗口热键=否\n网络类型=内网\n自动监控=开启\n")
            desk.wait_monitoring(timeout=150)

        cls.set_up_desktop("site-texts", start, site_options=(
            "--camera-user", cls.CAMERA_USER, "--camera-password", cls.CAMERA_PASSWORD, "--welcome", cls.WELCOME))

    def test_camera_login_and_record_lines_take_the_sites_values(self):
        desk = self.desk
        logins = [a for a in desk.actions() if a["action"] == "camera_login"]
        self.assertTrue(logins, "no camera login")
        self.assertTrue(all(a["detail"] == "user=%s result=ok" % self.CAMERA_USER for a in logins),
                        [a["detail"] for a in logins])
        for lane, plate, exit_name in (("south", "粤B13579", "西门出口"), ("east", "粤C24680", "北区出口")):
            desk.set_lane(lane, "feedue", plate=plate, amount=5)
            desk.wait(lambda: plate in desk.record_text(FEE_RECORDS), 40, "the plate recorded")
            self.assertRegex(desk.record_text(FEE_RECORDS),
                             r"%s发现时间：[^\r]*应收:5元 %s\r\n" % (plate, exit_name))
            desk.set_lane(lane, "empty")
            time.sleep(11)  # the case's own pause before the next lane


class EvaderListTest(ExitwatchTestCase):
    """Two car parks of a chain on one evader list, a PostgreSQL 15 the suite starts: the other
    car park's booth has recorded a plate fee-due on earlier days; when that plate stands fee-due
    at this booth's lane, the notice of its earlier sightings follows the fee-due notice, and the
    sighting this booth recorded reaches the list as one row."""

    CAR_PARK, OTHER_CAR_PARK, THIRD_CAR_PARK = "甲停车场", "乙停车场", "丙停车场"
    PLATE = "粤B12345"

    @classmethod
    def setUpClass(cls):
        cls.server = PostgresServer()
        try:
            cls.server.create()
            cls.server.add_booth("booth_a1", "pw-a1")  # this booth
            cls.server.add_booth("booth_b1", "pw-b1")  # the other car park's booth
            cls.server.add_booth("booth_c1", "pw-c1")
            today = date.today()
            cls.earlier = today - timedelta(days=3), today - timedelta(days=5)
            # What the other car parks recorded, each row as its own booth's login writes it.
            # Only the fee-due rows of earlier days count; the newest two are told.
            cls.server.sql_as("booth_b1", "pw-b1", (
                "INSERT INTO evader_sighting (car_park, kind, plate, seen_at, amount, exit_name) VALUES "
                "('%(b)s', 'fee_due', '%(p)s', '%(d3)s 14:05:00', '应收:8元', '北门出口'),"
                "('%(b)s', 'fee_due', '%(p)s', '%(d9)s 08:00:00', '应收:6元', '北门出口'),"   # older than two
                "('%(b)s', 'fee_due', '%(p)s', '%(d0)s 07:10:00', '应收:6元', '北门出口'),"   # today: not earlier
                "('%(b)s', 'no_entry', '%(p)s', '%(d1)s 10:00:00', '', '北门出口'),"        # not fee-due
                "('%(b)s', 'fee_due', '粤C99999', '%(d3)s 15:00:00', '应收:5元', '北门出口')"  # another plate
                % dict(b=cls.OTHER_CAR_PARK, p=cls.PLATE, d0=today, d1=today - timedelta(days=1),
                       d3=cls.earlier[0], d9=today - timedelta(days=9))))
            cls.server.sql_as("booth_c1", "pw-c1", (
                "INSERT INTO evader_sighting (car_park, kind, plate, seen_at, amount, exit_name) VALUES "
                "('%s', 'fee_due', '%s', '%s 09:30:00', '应收:4元', '西门出口')"
                % (cls.THIRD_CAR_PARK, cls.PLATE, cls.earlier[1])))

            def start(desk):
                run_dir = os.path.join(desk.workdir, "exitwatch")
                os.makedirs(run_dir, exist_ok=True)
                with open(os.path.join(run_dir, "site.ini"), "wb") as f:
                    f.write(("[site]\r\ncar_park=%s\r\nevader_list=%s\r\n"
                             % (cls.CAR_PARK, cls.server.connection_string("booth_a1", "pw-a1"))).encode("gbk"))
                desk.start_exitwatch(EXITWATCH, run_dir=run_dir)
                desk.wait_monitoring(timeout=150)

            cls.set_up_desktop("evader-list", start)
        except BaseException:
            cls.server.destroy()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls.server.destroy()

    def test_the_other_car_parks_sightings_are_told_and_this_booths_row_delivered(self):
        desk = self.desk
        before = len(desk.notices())
        desk.set_lane("south", "feedue", plate=self.PLATE, amount=5)
        told = desk.wait_notice("发现曾欠费车辆", after=before, timeout=40)
        time.sleep(0.5)
        self.shot("notice-earlier-fee-due.png")
        self.assertEqual("此车曾在%s欠费：%s 14时05分\r\n此车曾在%s欠费：%s 09时30分"
                         % (self.OTHER_CAR_PARK, self.earlier[0].strftime("%Y年%m月%d日"),
                            self.THIRD_CAR_PARK, self.earlier[1].strftime("%Y年%m月%d日")), told["text"])
        self.assertEqual((3000, 64), (told["timeout_ms"], told["style"]))
        # It follows the fee-due notice of the same car.
        titles = [n["title"] for n in desk.notices()[before:]]
        self.assertEqual([FEE_DUE_TITLE, "发现曾欠费车辆"], titles[:2])
        self.assertIn(self.PLATE, desk.notices()[before]["text"])

        # The line this booth's record file took is in the list once, under this car park and
        # this booth's login, at the time the line gives.
        line = desk.wait(lambda: re.search(r"%s发现时间：(\d+)年(\d+)月(\d+)日 (\d+)时(\d+)分(\d+)秒(应收:5元) (\S+)\r\n"
                                           % self.PLATE, desk.record_text(FEE_RECORDS)), 10, "the record line")
        seen_at = "%04d-%02d-%02d %02d:%02d:%02d" % tuple(int(v) for v in line.groups()[:6])
        query = ("SELECT car_park || '|' || booth || '|' || kind || '|' || plate || '|' || seen_at || '|' || amount"
                 " || '|' || exit_name FROM evader_sighting WHERE car_park = '%s'" % self.CAR_PARK)
        rows = desk.wait(lambda: self.server.sql(query), 30, "the booth's row in the list")
        self.assertEqual("%s|booth_a1|fee_due|%s|%s|%s|%s" % (self.CAR_PARK, self.PLATE, seen_at, line.group(7),
                                                              line.group(8)), rows)
        desk.set_lane("south", "empty")
        time.sleep(4)  # the notices close by themselves
        # However many ticks saw the car, one line and one row; the outbox is delivered to its end.
        self.assertEqual(1, desk.record_text(FEE_RECORDS).count(self.PLATE))
        self.assertEqual(rows, self.server.sql(query))
        with open(os.path.join(desk.run_dir, "evader_outbox.txt"), "rb") as f:
            outbox = f.read()
        with open(os.path.join(desk.run_dir, "evader_outbox.pos"), "rb") as f:
            self.assertEqual(str(len(outbox)).encode(), f.read())
        # Delivery went without a fault to tell the operator of.
        self.assertEqual([], [n["text"] for n in desk.notices() if n["title"] == "总部黑名单数据库"])


class LinkCheckTest(ExitwatchTestCase):
    """The once-a-minute link check: the duplicate-run text, then a gate that does not answer."""

    NFT_TABLE = "exitwatch_e2e"

    @classmethod
    def setUpClass(cls):
        def start(desk):
            # The extranet: its gate is 127.0.0.2, which only this test makes silent.
            desk.set_status("与服务器连接成功")
            desk.start_exitwatch(EXITWATCH, rez_ini="[配置]\n窗口热键=否\n网络类型=外网\n")
            cls.started = time.monotonic()
            desk.wait_monitoring(timeout=150)

        cls.set_up_desktop("linkcheck", start)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["nft", "delete", "table", "ip", cls.NFT_TABLE], capture_output=True)
        super().tearDownClass()

    def test_duplicate_run_then_gate_offline(self):
        desk = self.desk
        notice = desk.wait_notice("停车管理系统重复运行", timeout=80)
        self.assertEqual(("停车管理系统已在其他电脑运行，重复运行可能会导致自动处理失效！\r\n"
                          "建议退出其他电脑（或本机软件）以保证程序正常运行！！", 20000, 48),
                         (notice["text"], notice["timeout_ms"], notice["style"]))
        time.sleep(1)
        self.shot("notice-duplicate-run.png")
        desk.set_status("服务器连接正常")
        # Echo requests to the extranet gate are dropped from here on (loopback only).
        rules = ("table ip %s {\n  chain out {\n    type filter hook output priority 0; policy accept;\n"
                 "    ip daddr 127.0.0.2 icmp type echo-request drop\n  }\n}\n" % self.NFT_TABLE)
        if shutil.which("nft") is None:
            self.skipTest("nft is not installed: the silent gate is not tested")
        nft = subprocess.run(["nft", "-f", "-"], input=rules, text=True, capture_output=True)
        if nft.returncode != 0 and ("Operation not permitted" in nft.stderr or "Permission denied" in nft.stderr):
            self.skipTest("nftables cannot be used here (%s): the silent gate is not tested" % nft.stderr.strip())
        self.assertEqual(0, nft.returncode, nft.stderr)
        before = len(desk.notices())
        notice = desk.wait_notice("停车管理系统掉线", after=before, timeout=90)
        self.assertEqual(("道闸系统已掉线，请检查网络或电源是否正常，并及时处理！", 20000, 48),
                         (notice["text"], notice["timeout_ms"], notice["style"]))


class BoothCheckTest(ExitwatchTestCase):
    """exitwatch --self-check at 1920 x 1080 against the demo site: every line PASS and exit 0;
    then with the camera switched off, the gate's echo dropped and a wrong probe marker in
    site.ini, exactly those three lines FAIL, each with its reason."""

    NFT_TABLE = "exitwatch_e2e_booth"
    # A gate of its own, so dropping its echo silences nothing else on loopback.
    GATE = "127.0.0.3"

    @classmethod
    def setUpClass(cls):
        cls.set_up_desktop("boothcheck", lambda desk: None)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["nft", "delete", "table", "ip", cls.NFT_TABLE], capture_output=True)
        super().tearDownClass()

    def run_check(self, name, site_ini):
        """Runs the booth check from a run directory of its own holding `site_ini`; (exit code,
        the report's lines without the heading, seconds it took)."""
        desk = self.desk
        run_dir = os.path.join(desk.workdir, name)
        os.makedirs(run_dir, exist_ok=True)
        with open(os.path.join(run_dir, "site.ini"), "w", encoding="utf-8") as f:
            f.write(site_ini)
        started = time.monotonic()
        desk.start_exitwatch(EXITWATCH, run_dir=run_dir, name=name, args=["--self-check"])
        code = desk.wait_exit_code(timeout=150)
        seconds = time.monotonic() - started
        with open(os.path.join(run_dir, "self_check.txt"), "rb") as f:
            lines = f.read().decode("gbk").split("\r\n")
        self.assertEqual(lines[-1], "", "the report ends with a line end")
        self.assertRegex(lines[0], r"^exitwatch \S+ self-check on .+, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        # Nothing of the program's own was made: no rez.ini, no records; only the booth's log of
        # what happened (the check's notice), which never holds the password.
        self.assertEqual(sorted(os.listdir(run_dir)), ["exitwatch", "exitwatch.log", "self_check.txt", "site.ini"])
        with open(os.path.join(run_dir, "exitwatch.log"), "rb") as f:
            self.assertNotIn(b"305127", f.read())
        return code, lines[1:-1], seconds

    def site_lines(self, lines):
        return [line for line in lines if not line.split(": ", 1)[0].split(" ", 1)[1] in self.ENGINE_CHECKS
                and not line.startswith(("PASS finder: ", "FAIL finder: "))]

    ENGINE_CHECKS = ("HTML engine", "document mode", "DPI scale", "page zoom", "picture search")

    def test_every_line_passes_then_each_fault_fails_its_own_line(self):
        desk = self.desk
        site_ini = "[site]\nintranet_gate = %s\n" % self.GATE
        code, lines, seconds = self.run_check("selfcheck-pass", site_ini)
        failed = [line for line in lines if not line.startswith("PASS ")]
        self.assertEqual(failed, [], "\n".join(lines))
        self.assertEqual(code, 0)
        # The engine's lines ran on WebKit, with what WebKit has in place of the Windows values.
        self.assertIn("PASS document mode: none in WebKit (a feature of the Windows control only)", lines)
        self.assertIn("PASS DPI scale: device pixel ratio 1 (100%)", lines)
        self.assertIn("PASS page zoom: 100% (the pane's zoom level 1)", lines)
        site = self.site_lines(lines)
        run_dir = os.path.join(desk.workdir, "selfcheck-pass")
        expected_heads = [
            "PASS site file: read from %s/site.ini" % run_dir,
            "PASS probe site: https://127.0.0.1:8443 reached, marker \"立即体验\" found",
            "PASS intranet parking server: http://127.0.0.1:8480/webpark/ shows 北京蓝卡科技股份有限公司 in the pane after ",
            "PASS camera page: http://127.0.0.1:8481 loaded in the pane in ",
            "PASS intranet gate server: %s answered a ping in " % self.GATE,
            "PASS login pictures: the set for systems other than Windows 7 (this system: unnamed), built in",
            "PASS login button: found on the login page at ",
            'PASS site texts: probe_marker="立即体验", user="admin", password=(值未显示), camera_user="admin", '
            'camera_password=(值未显示), south_exit_name="南门出口", east_exit_name="东区出口", ',
            # The X server's screen saver at least; a session bus too where the suite has one.
            "PASS keep awake: ",
        ]
        self.assertEqual(len(site), len(expected_heads), "\n".join(site))
        for line, head in zip(site, expected_heads):
            self.assertTrue(line.startswith(head), "%r does not start with %r" % (line, head))
        self.assertLess(seconds, 120)

        # The faults: the camera switched off, the gate's echo dropped, a marker the probe site
        # does not show.
        if shutil.which("nft") is None:
            self.skipTest("nft is not installed: the silent gate is not tested")
        rules = ("table ip %s {\n  chain out {\n    type filter hook output priority 0; policy accept;\n"
                 "    ip daddr %s icmp type echo-request drop\n  }\n}\n" % (self.NFT_TABLE, self.GATE))
        nft = subprocess.run(["nft", "-f", "-"], input=rules, text=True, capture_output=True)
        if nft.returncode != 0 and ("Operation not permitted" in nft.stderr or "Permission denied" in nft.stderr):
            self.skipTest("nftables cannot be used here (%s): the silent gate is not tested" % nft.stderr.strip())
        self.assertEqual(0, nft.returncode, nft.stderr)
        desk.set_camera_running(False)
        self.addCleanup(desk.set_camera_running, True)
        code, faulty, seconds = self.run_check("selfcheck-faults", site_ini + "probe_marker = 不在页面上\n")
        self.assertEqual(code, 1)
        failed = [line for line in faulty if not line.startswith("PASS ")]
        self.assertEqual(failed, [
            "FAIL probe site: https://127.0.0.1:8443 reached, marker \"不在页面上\" not found in the page",
            "FAIL camera page: http://127.0.0.1:8481: connection refused by 127.0.0.1:8481",
            "FAIL intranet gate server: %s: no answer to a ping within 10 s" % self.GATE,
        ], "\n".join(faulty))
        # Every other line passed as before.
        self.assertEqual(len(faulty), len(lines))
        self.assertLess(seconds, 120)


if __name__ == "__main__":
    unittest.main(verbosity=2)
