#!/usr/bin/env python3
"""Tests of the demo vendor site: pages read through exitwatch's identifier rules, control, log.

Starts demo_site.py on free loopback ports and reads its pages the way exitwatch does: elements
are found by identifier or by their position among the elements of their kind. The rules are
written out again here, independently of the server. Run: python3 demo/test_demo_site.py
"""

import http.client
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
from html.parser import HTMLParser

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "demo_site.py")

MONITOR = "/webpark/view/inandoutpark/channelmonitor.jsp"
CHOICE = "/webpark/view/inandoutpark/choiceinandout2.jsp"
DATA = "/webpark/inandoutpark/monitordata.do"
SOUTH = {"plate": "41", "exit_time": "42", "limit": "43", "approx_heading": "45", "entry": "53",
         "amount": "59", "table": 3}
EAST = {"plate": "17", "exit_time": "18", "limit": "19", "approx_heading": "21", "entry": "29",
        "amount": "35", "table": 2}


# ---- a page as the driver sees it ------------------------------------------------------------

BLOCKS = {"div", "p", "li", "tr", "table", "ul", "h1", "h2", "h3", "section", "form", "br"}
CELLS = {"td", "th"}
VOID = {"input", "br", "img", "meta", "link", "hr", "source", "wbr"}


class Element:
    def __init__(self, tag, attrs):
        self.tag = tag
        self.attrs = {k: (v if v is not None else "") for k, v in attrs}
        self.parts = []

    def attr(self, name):
        return self.attrs.get(name, "")

    @property
    def text(self):
        """Roughly innerText: block ends break lines, cells are tab-separated, blanks collapse."""
        lines = "".join(self.parts).split("\n")
        return "\n".join(" ".join(line.split()) for line in lines if line.strip())

    @property
    def type(self):
        return self.attrs.get("type", "text").lower() or "text"


class Page(HTMLParser):
    def __init__(self, markup):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.open = []
        self.skip = 0
        self.feed(markup)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1
            return
        element = Element(tag, attrs)
        self.elements.append(element)
        if tag not in VOID:
            self.open.append(element)

    def handle_endtag(self, tag):
        if tag in ("script", "style"):
            self.skip -= 1
            return
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i].tag == tag:
                closing = self.open[i:]
                del self.open[i:]
                if tag in BLOCKS or tag in CELLS:
                    mark = "\t" if tag in CELLS else "\n"
                    for element in self.open:
                        element.parts.append(mark)
                    closing[0].parts.append("\n")
                return

    def handle_data(self, data):
        if not self.skip:
            for element in self.open:
                element.parts.append(data)

    def tags(self, tag):
        return [e for e in self.elements if e.tag == tag]

    def full_text(self):
        return "\n".join(e.text for e in self.tags("body"))


def position_value(identifier):
    return int(identifier) if identifier.isdigit() else 0


def find_by_rules(candidates, identifier, skip, properties):
    """The first candidate whose property equals the identifier (after `skip` such matches),
    or else the one whose position equals the identifier's value."""
    n = position_value(identifier)
    for count, element in enumerate(candidates, 1):
        if any(prop(element) == identifier for prop in properties):
            if skip > 0:
                skip -= 1
                continue
            return element
        if count == n:
            return element
    return None


DIV_PROPS = (lambda e: e.attr("class"), lambda e: e.text, lambda e: e.attr("name"),
             lambda e: e.attr("id"), lambda e: e.attr("title"))
INPUT_PROPS = (lambda e: e.attr("name"), lambda e: e.attr("id"), lambda e: e.attr("title"))


def find_div(page, identifier, skip=0):
    return find_by_rules(page.tags("div"), identifier, skip, DIV_PROPS)


def find_input(page, type_filter, identifier, skip=0, with_buttons=False):
    candidates = [e for e in page.tags("input") if e.type in type_filter]
    if with_buttons:
        candidates += page.tags("button")
    return find_by_rules(candidates, identifier, skip, INPUT_PROPS)


def find_text_box(page, identifier, skip=0):
    return find_input(page, "text|password|file|email", identifier, skip)


def find_check_box(page, identifier, skip=0):
    return find_input(page, "checkbox", identifier, skip)


def find_button(page, identifier, skip=0):
    return find_input(page, "button|submit|reset", identifier, skip, with_buttons=True)


def find_link(page, identifier, skip=0):
    props = (lambda e: e.attr("href"), lambda e: e.attr("id"), lambda e: e.attr("title"),
             lambda e: e.text, lambda e: e.attr("class"))
    return find_by_rules(page.tags("a"), identifier, skip, props)


def caption_after(page, element):
    """The text of the element written right after a check box (its caption)."""
    index = page.elements.index(element)
    return page.elements[index + 1].text


# ---- the server under test -------------------------------------------------------------------

class DemoServer:
    def __init__(self, *extra):
        self.state_dir = tempfile.mkdtemp(prefix="demo-test-")
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--state-dir", self.state_dir, "--parking-port", "0",
             "--camera-port", "0", "--probe-port", "0", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = [None]
        reader = threading.Thread(target=lambda: line.__setitem__(0, self.process.stdout.readline()))
        reader.start()
        reader.join(20)
        if not line[0]:
            self.stop()
            raise RuntimeError("demo site did not start: " + self.process.stderr.read())
        self.urls = json.loads(line[0])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.state_dir, ignore_errors=True)


def request(url, method="GET", body=None, cookie="", content_type="application/json"):
    """(status, headers, text) without following redirects."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "https":
        connection = http.client.HTTPSConnection(parts.hostname, parts.port, timeout=10,
                                                 context=ssl._create_unverified_context())
    else:
        connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    headers = {"Cookie": cookie} if cookie else {}
    data = None
    if body is not None:
        data = body if isinstance(body, bytes) else (
            json.dumps(body, ensure_ascii=False).encode() if not isinstance(body, str) else body.encode())
        headers["Content-Type"] = content_type
    path = parts.path + ("?" + parts.query if parts.query else "")
    try:
        connection.request(method, path or "/", body=data, headers=headers)
        reply = connection.getresponse()
        return reply.status, reply.headers, reply.read().decode("utf-8")
    finally:
        connection.close()


class DemoSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = DemoServer()
        cls.parking = cls.server.urls["parking"]
        cls.camera = cls.server.urls["camera"]
        cls.cookie = cls.login("admin", "305127")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.control("/control/reset", {})

    @classmethod
    def login(cls, user, password):
        status, headers, _ = request(cls.parking + "/webpark/login.do", "POST",
                                     urllib.parse.urlencode({"username": user, "password": password}),
                                     content_type="application/x-www-form-urlencoded")
        assert status == 302, status
        return headers["Set-Cookie"].split(";")[0]

    def control(self, path, body=None, expect=200, raw=False):
        status, _, text = request(self.parking + path, "GET" if body is None else "POST", body)
        self.assertEqual(status, expect, text)
        return json.loads(text) if text.startswith("{") and not raw else text

    def set_lane(self, **body):
        return self.control("/control/lane", body)

    def log(self, since=0):
        text = self.control("/control/log?since=%d" % since, raw=True)  # one JSON object a line
        return [json.loads(line) for line in text.splitlines()]

    def page(self, path, base=None):
        status, _, text = request((base or self.parking) + path, cookie=self.cookie)
        self.assertEqual(status, 200, path)
        return Page(text)

    def report(self, body, expect=200):
        status, _, text = request(self.parking + "/webpark/action", "POST", body, cookie=self.cookie)
        self.assertEqual(status, expect, text)
        return json.loads(text)

    # ---- the exit page ----

    def test_lane_fields_are_read_at_their_div_positions(self):
        cases = [
            # south lane request, east lane request, {identifier: text}, mobile table, other table
            (dict(state="feedue", plate="粤B12345", amount=5, limit=15, exit_time="2024-03-08 09:30:00"),
             dict(state="empty"),
             {"41": "粤B12345", "42": "2024-03-08 09:30:00", "43": "15", "45": "", "53": "入场:2024-03-08 09:15:00",
              "59": "应收:5元", "17": "", "35": "", "21": "", "29": ""}, None, None),
            (dict(state="noentry", plate="粤B67890"), dict(state="noplate"),
             {"41": "粤B67890", "45": "可选近似车牌", "53": "入场:", "59": "应收:0元",
              "17": "无牌车", "21": "可选近似车牌", "29": "入场:", "35": "应收:0元"}, None, None),
            (dict(state="noentry", plate="粤B67890", entry_time="2024-03-08 09:12:00"),
             dict(state="mobile", plate="粤B55555", amount=8, limit=601),
             {"53": "入场:2024-03-08 09:12:00", "17": "粤B55555", "19": "601", "35": "应收:8元"},
             ("east", "粤B55555移动支付:8元"), ("south", "移动支付")),
            (dict(state="mobile", plate="粤B12345", amount=5), dict(state="feedue", limit="12分钟"),
             {"59": "应收:5元", "19": "12分钟"}, ("south", "粤B12345移动支付:5元"), ("east", "移动支付")),
            # Raw field texts for the monitor's edge cases.
            (dict(state="feedue", fields={"amount": "应收5元"}),
             dict(state="noplate", fields={"approx_heading": ""}),
             {"59": "应收5元", "21": "", "17": "无牌车"}, None, None),
        ]
        for south, east, expected, paid, unpaid in cases:
            with self.subTest(south=south, east=east):
                self.set_lane(lane="south", **south)
                self.set_lane(lane="east", **east)
                page = self.page(MONITOR)
                polled = json.loads(request(self.parking + DATA, cookie=self.cookie)[2])
                for identifier, text in expected.items():
                    div = find_div(page, identifier)
                    self.assertIsNotNone(div, identifier)
                    self.assertEqual(div.text, text, "DIV %s" % identifier)
                    # The page's polling refreshes the same DIV with the same text.
                    self.assertEqual(polled["texts"][div.attr("data-f")], text, "poll %s" % identifier)
                tables = page.tags("table")
                number = {"south": SOUTH["table"], "east": EAST["table"]}
                if paid:
                    self.assertIn(paid[1], tables[number[paid[0]] - 1].text)
                if unpaid:
                    self.assertNotIn(unpaid[1], tables[number[unpaid[0]] - 1].text)

    def test_every_read_identifier_names_its_own_div(self):
        # No earlier DIV may carry an identifier the monitor reads, whatever the lanes show.
        self.set_lane(lane="south", state="noentry", plate="粤B67890")
        self.set_lane(lane="east", state="mobile", plate="粤B12345", limit=600)
        page = self.page(MONITOR)
        divs = page.tags("div")
        for lane, fields in (("south", SOUTH), ("east", EAST)):
            for name, identifier in fields.items():
                if name == "table":
                    continue
                div = find_div(page, identifier)
                self.assertIs(div, divs[int(identifier) - 1], "%s %s" % (lane, name))
                self.assertEqual(div.attr("data-f"), "%s.%s" % (lane, name))
        self.assertEqual(find_div(page, "14").text, "开始监控")
        self.assertIn("onclick", find_div(page, "14").attrs)
        self.assertIs(find_div(page, "400"), divs[399])
        self.assertEqual(find_div(page, "400").text, "服务器连接正常")
        self.control("/control/status", {"text": "与服务器连接成功"})
        self.assertEqual(find_div(self.page(MONITOR), "400").text, "与服务器连接成功")
        self.assertIn("欢迎您", self.page(MONITOR).full_text())

    def test_check_boxes_buttons_and_link_of_the_exit_page(self):
        page = self.page(MONITOR)
        boxes = page.tags("input")
        boxes = [b for b in boxes if b.type == "checkbox"]
        cases = [
            # identifier, skip, expected id, expected caption
            ("1", 0, "1", "北门入口"),
            ("2", 0, "2", "东区出口"),
            ("3", 0, "3", "南门出口"),
            ("4", 0, "1", "无入场记录放行"),    # release of a vehicle without entry record
            ("3", 1, "3", "无牌车放行"),        # release of a vehicle without plate
        ]
        for identifier, skip, box_id, caption in cases:
            with self.subTest(identifier=identifier, skip=skip):
                box = find_check_box(page, identifier, skip)
                self.assertEqual(box.attr("id"), box_id)
                self.assertEqual(caption_after(page, box), caption)
                self.assertIn("onmousedown", box.attrs)
        self.assertIs(find_check_box(page, "4"), boxes[3])
        for identifier, lane in (("outfreeid_3", "south"), ("outfreeid_2", "east")):
            button = find_button(page, identifier)
            self.assertIn("'%s'" % lane, button.attr("onclick"))
        link = find_link(page, "free_inputOK")
        self.assertEqual(link.attr("href"), CHOICE)
        self.assertIn("confirmFree", link.attr("onclick"))

    def test_release_through_the_panel_logs_each_step_and_empties_the_lane(self):
        self.set_lane(lane="south", state="noentry", plate="粤B67890")
        self.set_lane(lane="east", state="noplate")
        start = self.log()[-1]["seq"]
        self.report({"action": "free_button", "lane": "south", "detail": "id=outfreeid_3"})
        self.report({"action": "release_option", "lane": "south", "detail": "id=1 label=无入场记录放行 checked=true"})
        answer = self.report({"action": "confirm", "lane": "south", "options": ["1"], "labels": ["无入场记录放行"]})
        self.assertEqual(answer["result"], "released")
        refused = [
            ({"action": "confirm", "lane": "east", "options": [], "labels": []}, "refused"),
            ({"action": "confirm", "lane": "", "options": ["3"], "labels": ["无牌车放行"]}, "refused"),
            ({"action": "confirm", "lane": "south", "options": ["1"], "labels": ["无入场记录放行"]}, "empty"),
        ]
        for body, result in refused:
            self.assertEqual(self.report(body)["result"], result)
        state = self.control("/control/state")
        self.assertEqual(state["lanes"]["south"]["state"], "empty")
        self.assertEqual(state["lanes"]["east"]["state"], "noplate")   # a refused release keeps the car
        entries = self.log(since=start)  # before the page read below, which is logged too
        self.assertEqual(find_div(self.page(MONITOR), "59").text, "")
        self.assertEqual([(e["action"], e["lane"]) for e in entries],
                         [("free_button", "south"), ("release_option", "south"), ("confirm", "south"),
                          ("confirm", "east"), ("confirm", ""), ("confirm", "south")])
        self.assertIn("options=1 labels=无入场记录放行 plate=粤B67890 result=released", entries[2]["detail"])
        self.assertIn("result=refused", entries[3]["detail"])
        self.assertEqual([e["seq"] for e in entries], list(range(start + 1, start + 7)))
        for entry in entries:
            self.assertEqual(set(entry), {"seq", "time", "action", "lane", "detail"})

    def test_page_reports_with_bad_content_are_refused(self):
        cases = [
            ({"action": "format_disk"}, "unknown action"),
            ({"action": "free_button", "lane": "north"}, "lane must be"),
            ({"action": "start_monitor", "detail": "x" * 301}, "longer than"),
            ({"action": "confirm", "lane": "south", "options": "1"}, "options and labels"),
            ([1, 2], "JSON object"),
        ]
        for body, message in cases:
            with self.subTest(body=body):
                self.assertIn(message, self.report(body, expect=400)["error"])
        status, _, text = request(self.parking + "/webpark/action", "POST", b"\xff\xfe{", cookie=self.cookie)
        self.assertEqual(status, 400)
        self.assertEqual(self.log(), [])

    # ---- login, main page, choice page ----

    def test_login_page_form_by_position(self):
        for base in (self.parking, self.server.urls["extranet"]):
            for path in ("/webpark/", "/webpark"):
                with self.subTest(base=base, path=path):
                    page = self.page(path, base)
                    text = page.full_text()
                    self.assertIn("北京蓝卡科技股份有限公司", text)
                    self.assertNotIn("场库平台", text)    # awaited only after the login
                    self.assertNotIn("欢迎您", text)
                    self.assertEqual(find_text_box(page, "", 1).attr("name"), "username")
                    self.assertEqual(find_text_box(page, "", 4).attr("name"), "password")
                    self.assertEqual(find_text_box(page, "", 4).type, "password")
                    button = [b for b in page.tags("button") if b.text == "登 录"]
                    self.assertEqual(len(button), 1)
                    self.assertEqual(button[0].attr("type"), "submit")

    def test_login_answers_and_pages_behind_it(self):
        for user, password in (("admin", "wrong"), ("", ""), ("root", "305127")):
            with self.subTest(user=user, password=password):
                status, headers, text = request(
                    self.parking + "/webpark/login.do", "POST",
                    urllib.parse.urlencode({"username": user, "password": password}),
                    content_type="application/x-www-form-urlencoded")
                self.assertEqual(status, 200)
                self.assertNotIn("Set-Cookie", headers)
                self.assertTrue("用户名或密码错误" in text or "请输入用户名和密码" in text)
        cookie = self.login("admin", "305127")
        entries = self.log()
        self.assertEqual([e["detail"].split(" ")[1] for e in entries if e["action"] == "login"],
                         ["result=failed"] * 3 + ["result=ok"])
        for path in ("/webpark/view/main.jsp", MONITOR, CHOICE):
            with self.subTest(path=path):
                status, headers, _ = request(self.parking + path)
                self.assertEqual((status, headers["Location"]), (302, "/webpark/"))
                status, _, text = request(self.parking + path, cookie=cookie)
                self.assertEqual(status, 200)
        main = Page(request(self.parking + "/webpark/view/main.jsp", cookie=cookie)[2])
        self.assertIn("场库平台", main.full_text())
        self.assertNotIn("欢迎您", main.full_text())
        tab = [e for e in main.tags("span") if e.attr("class") == "tab" and e.text == "运行状态"]
        self.assertEqual(len(tab), 1)
        entry = [a for a in main.tags("a") if a.text == "通道监控"]
        self.assertEqual([a.attr("href") for a in entry], [MONITOR])
        choice = request(self.parking + CHOICE + "?from=free", cookie=cookie)[2]
        self.assertIn("location.replace('%s')" % MONITOR, choice)
        self.assertNotIn("欢迎您", Page(choice).full_text())

    def test_ended_sessions_send_open_pages_back_to_the_login_page(self):
        other = self.login("admin", "305127")
        try:
            self.assertEqual(self.control("/control/end-sessions", {}), {"ok": True, "ended": 2})
            for cookie in (self.cookie, other):
                # The exit page's poll is refused, and its script then goes to the login page.
                status, _, text = request(self.parking + DATA, cookie=cookie)
                self.assertEqual((status, json.loads(text)["ok"]), (401, False))
                self.assertEqual(request(self.parking + MONITOR, cookie=cookie)[:2][0], 302)
            self.assertIn("if (x.status === 401) { location.href = '/webpark/'; return; }",
                          request(self.parking + MONITOR, cookie=self.login("admin", "305127"))[2])
            self.assertEqual([e["detail"] for e in self.log() if e["action"] == "control"], ["sessions_ended=2"])
            self.control("/control/end-sessions", None, expect=405)
        finally:
            type(self).cookie = self.login("admin", "305127")

    def test_refused_logins_and_another_greeting(self):
        form = urllib.parse.urlencode({"username": "admin", "password": "305127"})
        self.control("/control/logins", {"refuse": True})
        status, headers, text = request(self.parking + "/webpark/login.do", "POST", form,
                                        content_type="application/x-www-form-urlencoded")
        self.assertEqual((status, "Set-Cookie" in headers), (200, False))
        self.assertIn("用户名或密码错误", text)
        self.control("/control/logins", {"refuse": False})
        self.login("admin", "305127")
        self.assertEqual([e["detail"].split(" ")[1] for e in self.log() if e["action"] == "login"],
                         ["result=failed", "result=ok"])
        for greeting in ("您好，admin　[注销]", ""):
            with self.subTest(greeting=greeting):
                self.control("/control/greeting", {"text": greeting})
                page = self.page(MONITOR)
                self.assertNotIn("欢迎您", page.full_text())
                if greeting:
                    self.assertIn("您好，admin", page.full_text())
                status, _, text = request(self.parking + DATA, cookie=self.cookie)
                self.assertEqual((status, json.loads(text)["greeting"]), (200, greeting))
        self.control("/control/greeting", {"text": None})
        self.assertIn("欢迎您，", self.page(MONITOR).full_text())
        for path, body in (("/control/logins", {"refuse": "yes"}), ("/control/greeting", {"text": 5}),
                           ("/control/greeting", {"text": "x" * 61}), ("/control/greeting", {})):
            with self.subTest(path=path, body=body):
                self.assertIn("the body must be", self.control(path, body, expect=400, raw=True))

    # ---- control endpoint ----

    def test_control_requests_that_are_refused(self):
        cases = [
            ({"lane": "west", "state": "feedue"}, "lane must be"),
            ({"lane": "south", "state": "parked"}, "state must be one of"),
            ({"lane": "south", "state": "feedue", "colour": "blue"}, "unknown key(s): colour"),
            ({"lane": "south", "state": "feedue", "exit_time": "08/03/2024"}, "YYYY-MM-DD HH:MM:SS"),
            ({"lane": "south", "state": "feedue", "amount": -5}, "must not be negative"),
            ({"lane": "south", "state": "feedue", "amount": "five"}, "non-negative number"),
            ({"lane": "south", "state": "noplate", "plate": "粤B1"}, "leave plate out"),
            ({"lane": "south", "state": "feedue", "plate": ""}, "must not be empty"),
            ({"lane": "south", "state": "feedue", "plate": "粤B\n123"}, "control characters"),
            ({"lane": "south", "state": "feedue", "fields": {"colour": "x"}}, "unknown field"),
            # Texts that would shadow a later field: the driver takes the earlier DIV.
            ({"lane": "east", "state": "feedue", "limit": 45}, "take that DIV for DIV 45"),
            ({"lane": "east", "state": "feedue", "limit": 400}, "take that DIV for DIV 400"),
            ({"lane": "south", "state": "feedue", "limit": "400"}, "take that DIV for DIV 400"),
            ({"lane": "east", "state": "feedue", "plate": "59"}, "take that DIV for DIV 59"),
            ([], "JSON object"),
        ]
        for body, message in cases:
            with self.subTest(body=body):
                self.assertIn(message, self.control("/control/lane", body, expect=400)["error"])
        # Refused requests change nothing.
        state = self.control("/control/state")
        self.assertEqual({lane["state"] for lane in state["lanes"].values()}, {"empty"})
        self.assertEqual(self.log(), [])
        # The south limit (DIV 43) comes before DIV 45, so 45 is refused there as well; 44
        # names no field and is shown.
        self.control("/control/lane", {"lane": "south", "state": "feedue", "limit": 45}, expect=400)
        self.assertEqual(self.set_lane(lane="south", state="feedue", limit=44)["texts"]["limit"], "44")
        other = [
            ("/control/lane", None, 405), ("/control/nothing", {}, 404),
            ("/control/status", {"text": "a", "extra": 1}, 400), ("/control/log?since=x", None, 400),
        ]
        for path, body, status in other:
            with self.subTest(path=path):
                self.control(path, body, expect=status)
        status, _, text = request(self.parking + "/control/lane", "POST", "{not json")
        self.assertEqual(status, 400)
        self.assertIn("not valid UTF-8 JSON", text)
        status, _, _ = request(self.parking + "/control/lane", "POST", b"x" * (65 * 1024))
        self.assertEqual(status, 413)

    def test_log_since_and_reset(self):
        self.set_lane(lane="south", state="feedue")
        self.control("/control/status", {"text": "与服务器连接成功"})
        self.report({"action": "start_monitor", "detail": "div=开始监控"})
        entries = self.log()
        self.assertEqual([e["action"] for e in entries], ["control", "control", "start_monitor"])
        self.assertEqual(self.log(since=entries[1]["seq"]), entries[2:])
        with open(os.path.join(self.server.state_dir, "actions.jsonl"), encoding="utf-8") as f:
            self.assertEqual([json.loads(line) for line in f], entries)
        self.control("/control/reset", {})
        self.assertEqual(self.log(), [])
        state = self.control("/control/state")
        self.assertEqual(state["status"], "服务器连接正常")
        self.assertEqual(state["lanes"]["south"]["state"], "empty")

    # ---- camera and probe site ----

    def test_camera_login_and_live_view(self):
        page = Page(request(self.camera + "/")[2])
        self.assertEqual(find_text_box(page, "username").attr("name"), "username")
        self.assertEqual(find_text_box(page, "", 2).attr("name"), "password")
        self.assertEqual(find_button(page, "1").attr("value"), "登录")
        self.assertIsNone(find_button(page, "14"))
        self.assertIsNone(find_div(page, "161"))
        for user, password, status in (("admin", "bad", 401), ("admin", "k9063842", 200)):
            code, headers, _ = request(self.camera + "/api/login", "POST",
                                       {"username": user, "password": password})
            self.assertEqual(code, status)
        cookie = headers["Set-Cookie"].split(";")[0]
        self.assertEqual(request(self.camera + "/preview.html")[0], 302)
        live = Page(request(self.camera + "/preview.html", cookie=cookie)[2])
        self.assertEqual(find_button(live, "1").attr("value"), "开始预览")
        self.assertEqual(find_button(live, "14").attr("value"), "主码流")
        self.assertIn("camTool", find_button(live, "14").attr("onclick"))
        window = find_div(live, "161")
        self.assertIs(window, live.tags("div")[160])
        self.assertIn("camWindow", window.attr("onclick"))
        self.assertIsNone(find_text_box(live, "username"))
        for body in ({"action": "camera_button", "detail": "index=14 label=主码流"},
                     {"action": "camera_div", "detail": "index=161 label=视频窗口1"}):
            self.assertEqual(request(self.camera + "/api/action", "POST", body)[0], 200)
        self.assertEqual(request(self.camera + "/api/action", "POST", {"action": "confirm"})[0], 400)
        self.assertEqual([(e["action"], e["detail"]) for e in self.log() if e["action"] != "page"],
                         [("camera_login", "user=admin result=failed"), ("camera_login", "user=admin result=ok"),
                          ("camera_button", "index=14 label=主码流"), ("camera_div", "index=161 label=视频窗口1")])

    def test_camera_switched_off_refuses_connections_until_switched_on(self):
        self.addCleanup(self.control, "/control/camera", {"running": True})
        self.control("/control/camera", {"running": False})
        with self.assertRaises(ConnectionRefusedError):
            request(self.camera + "/")
        self.control("/control/camera", {"running": False})  # already off: nothing changes
        self.control("/control/camera", {"running": True})
        self.assertEqual(request(self.camera + "/")[0], 200)
        self.assertEqual([e["detail"] for e in self.log() if e["action"] == "control"],
                         ["camera=off", "camera=off", "camera=on"])
        self.control("/control/camera", {"running": "no"}, expect=400)

    def test_probe_site_serves_its_marker_over_tls(self):
        probe = self.server.urls["probe"]
        status, _, text = request(probe + "/")
        self.assertEqual(status, 200)
        self.assertIn("立即体验", text)
        self.assertEqual(request(probe + "/", "HEAD")[0], 200)
        self.assertEqual(request(probe + "/missing")[0], 404)
        with open(os.path.join(self.server.state_dir, "cert.pem")) as f:
            self.assertIn("BEGIN CERTIFICATE", f.read())
        # A client that speaks plain HTTP to the TLS port does not stop the site.
        address = urllib.parse.urlsplit(probe)
        plain = http.client.HTTPConnection(address.hostname, address.port, timeout=10)
        try:
            plain.request("GET", "/")
            plain.getresponse()
        except (OSError, http.client.HTTPException):
            pass
        finally:
            plain.close()
        self.assertEqual(request(probe + "/")[0], 200)


def style_value(css, selector, prop):
    """The value the last rule for exactly `selector` gives `prop` (what a browser applies)."""
    value = None
    for body in re.findall(r"(?:^|})\s*%s\{([^}]*)\}" % re.escape(selector), css):
        for declaration in body.split(";"):
            name, _, given = declaration.partition(":")
            if name.strip() == prop:
                value = given.strip()
    return value


class SecondLookTest(unittest.TestCase):
    """--look second: the same documents, the login button and the menu drawn otherwise, so that
    pictures taken of the first look cannot match them."""

    def test_only_the_look_of_the_login_button_and_the_menu_changes(self):
        pages = {}
        for look in ("first", "second"):
            server = DemoServer("--no-auth", "--look", look)
            try:
                pages[look] = {path: request(server.urls["parking"] + path)[2]
                               for path in ("/webpark/", "/webpark/view/main.jsp")}
            finally:
                server.stop()
        changed = (
            (".login-btn", ("background", "font", "width", "height")),
            (".login-box", ("right", "top")),
            (".menubar", ("background", "padding-left")),
            (".menu .tab", ("font-size", "padding", "color")),
            (".menu .drop a", ("font-size", "color", "background")),
        )
        for path in ("/webpark/", "/webpark/view/main.jsp"):
            with self.subTest(path=path):
                first, second = pages["first"][path], pages["second"][path]
                strip = lambda text: re.sub(r"<style>.*?</style>", "", text, flags=re.S)
                self.assertEqual(strip(first), strip(second), "the documents stay the same")
                css = {look: re.search(r"<style>(.*?)</style>", pages[look][path], re.S).group(1)
                       for look in pages}
                for selector, props in changed:
                    for prop in props:
                        if path == "/webpark/" and selector.startswith(".menu"):
                            continue  # the login page has no menu
                        if path != "/webpark/" and selector.startswith(".login"):
                            continue
                        self.assertNotEqual(style_value(css["first"], selector, prop),
                                            style_value(css["second"], selector, prop),
                                            "%s %s" % (selector, prop))

    def test_an_unknown_look_is_refused(self):
        result = subprocess.run([sys.executable, SERVER, "--look", "third", "--parking-port", "0"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--look", result.stderr)


CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


@unittest.skipUnless(CHROMIUM, "chromium is not installed")
class RenderedExitPageTest(unittest.TestCase):
    """The exit page as a browser builds its document: the DIV order must survive parsing."""

    def test_fields_keep_their_positions_in_the_rendered_document(self):
        server = DemoServer("--no-auth")
        profile = tempfile.mkdtemp(prefix="demo-chromium-")
        try:
            base = server.urls["parking"]
            request(base + "/control/lane", "POST", {"lane": "south", "state": "noentry", "plate": "粤B67890"})
            request(base + "/control/lane", "POST", {"lane": "east", "state": "mobile", "plate": "粤B12345"})
            # Loopback only: no name lookups, and a dead proxy for anything not on loopback.
            dump = subprocess.run(
                [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-default-apps", "--disable-extensions", "--user-data-dir=" + profile,
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                 "--proxy-server=127.0.0.1:9", "--dump-dom", base + MONITOR],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=60).stdout
        finally:
            server.stop()
            shutil.rmtree(profile, ignore_errors=True)
        page = Page(dump)
        divs = page.tags("div")
        self.assertGreaterEqual(len(divs), 400)
        expected = {"41": "粤B67890", "45": "可选近似车牌", "53": "入场:", "59": "应收:0元",
                    "17": "粤B12345", "35": "应收:5元", "14": "开始监控", "400": "服务器连接正常"}
        for identifier, text in expected.items():
            div = find_div(page, identifier)
            self.assertIs(div, divs[int(identifier) - 1], identifier)
            self.assertEqual(div.text, text, identifier)
        self.assertIn("粤B12345移动支付:5元", page.tags("table")[EAST["table"] - 1].text)


if __name__ == "__main__":
    unittest.main()
