"""The parking site's handler: the login, the pages behind it and the actions those pages report."""

import urllib.parse

from .basics import (CHOICE_PATH, LOGIN_PASSWORD, LOGIN_PATHS, LOGIN_USER, MAIN_PATH,
                     MONITOR_DATA_PATH, MONITOR_PATH, SESSION_COOKIE)
from .control import control_get, control_post
from .exit_page import render_monitor_page
from .http_base import BaseHandler
from .lanes import page_data
from .parking_pages import (render_about_page, render_choice_page, render_login_page,
                            render_main_page, render_not_found)

PARKING_ACTIONS = ("channel_tick", "start_monitor", "free_button", "lane_button", "release_option",
                   "confirm", "right_click", "page_restored")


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
            return control_get(self, path, query)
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
            return control_post(self, path)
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
        report = self.read_action_report(PARKING_ACTIONS)
        if report is None:
            return
        request, action, lane, detail = report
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
