"""Runs exitwatch for real: an X screen (the user's, or Xvfb with a window manager and a tray
host), the demo vendor site, and exitwatch in a run directory of its own; and reads what they
did (the notices exitwatch logged, the site's action log, the record files, the X window list,
screenshots). Shared by demo/run_demo.py and the end-to-end tests in e2e/.

Every process started here belongs to a Desktop and ends with its stop(); nothing else is
touched. Traffic stays on loopback: the demo site listens on 127.0.0.1 and 127.0.0.2 only.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import screenshot  # noqa: E402
import xwindows  # noqa: E402

DEMO_SITE = os.path.join(HERE, "demo_site.py")
MAIN_TITLE_START = "翠岭商城停车管理系统1.0"
# The ports exitwatch is built to use: cmake/Configuration.cmake's defaults, or the ports of a
# build configured with other ones, given as EXITWATCH_DEMO_PORTS="parking,camera,probe" (so that a
# long run can go on beside the tests).
PARKING_PORT, CAMERA_PORT, PROBE_PORT = (
    int(p) for p in os.environ.get("EXITWATCH_DEMO_PORTS", "8480,8481,8443").split(","))
RECORD_FILES = ("应收费车牌信息.txt", "无入场记录车牌信息.txt")
# The site file's template, as the package carries it (every key empty).
SITE_TEMPLATE = os.path.join(os.path.dirname(HERE), "platform", "win32", "package", "site.ini")


def demo_site_ini(**values):
    """The text of a site.ini naming the demo site's addresses (the ports above); `values`
    replace or add keys (probe_marker="...")."""
    keys = {
        "intranet_parking": "127.0.0.1:%d" % PARKING_PORT, "extranet_parking": "127.0.0.2:%d" % PARKING_PORT,
        "camera": "127.0.0.1:%d" % CAMERA_PORT, "intranet_gate": "127.0.0.1", "extranet_gate": "127.0.0.2",
        "official_site": "http://127.0.0.1:%d/about" % PARKING_PORT, "probe_site": "https://127.0.0.1:%d" % PROBE_PORT,
        "probe_marker": "立即体验",
    }
    keys.update(values)
    return "; 演示站点 / the demo site\r\n[site]\r\n" + "".join("%s=%s\r\n" % item for item in keys.items())


class WaitTimeout(AssertionError):
    """A bounded wait ran out; the message says what was awaited and what the desktop showed."""


def wait_until(predicate, timeout, what, poll=0.25, on_timeout=None):
    """Polls `predicate` until it returns something true (which is returned) or `timeout` seconds
    pass; then raises WaitTimeout with `what` and whatever `on_timeout()` tells."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            detail = on_timeout() if on_timeout else ""
            raise WaitTimeout("waited %.0f s for %s%s" % (timeout, what, ("\n" + detail) if detail else ""))
        time.sleep(poll)


def port_is_free(host, port):
    import socket
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((host, port))
            return True
        except OSError:
            return False


class Desktop:
    """One X screen with the demo site and (once started) one exitwatch."""

    def __init__(self, workdir, width=1920, height=1080, use_display=None, quiet=True):
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self.width, self.height = width, height
        self.display = use_display
        self.own_screen = use_display is None
        self.procs = []  # (name, Popen), stopped in reverse order
        self.quiet = quiet
        self.demo_state = os.path.join(workdir, "demo")
        self.exitwatch = None
        self.run_dir = None
        self.log_path = None
        self.shots = []

    # ---- processes ----

    def _spawn(self, name, args, env=None, log=None, cwd=None):
        out = open(log or os.path.join(self.workdir, name + ".log"), "ab")
        proc = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT, cwd=cwd,
                                start_new_session=True)
        out.close()
        self.procs.append((name, proc))
        return proc

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def start_screen(self):
        """Xvfb at the wanted size with openbox and trayer, unless a display was given."""
        if self.display:
            return
        for n in range(70, 100):
            if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
        else:
            raise RuntimeError("no free X display number")
        self.display = ":%d" % n
        self._spawn("xvfb", ["Xvfb", self.display, "-screen", "0", "%dx%dx24" % (self.width, self.height),
                             "-nolisten", "tcp", "-noreset"])
        wait_until(lambda: subprocess.run(["xdpyinfo"], env=self.env(), capture_output=True).returncode == 0,
                   20, "Xvfb on " + self.display)
        # A window manager: title bars, iconify, the close button and _NET_WORKAREA.
        self._spawn("openbox", ["openbox", "--sm-disable"], env=self.env())
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self._xprop_root("_NET_SUPPORTING_WM_CHECK"),
                   20, "openbox")
        # A tray host at the bottom edge; its strut makes the work area 24 pixels shorter.
        self._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                               "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true",
                               "--transparent", "false"], env=self.env())
        wait_until(lambda: self.window_ids(name="panel", cls="trayer"), 20, "trayer")

    def start_demo_site(self, log_requests=False, look="first", options=()):
        """The demo site on its fixed ports, drawn in `look`; with `log_requests` every request it
        answers is a line of demo-site.log (the probe site's are "probe \"GET / HTTP/1.1\" 200 -").
        `options` are more of its command-line options (--camera-user, --welcome, ...)."""
        for host, port in (("127.0.0.1", PARKING_PORT), ("127.0.0.1", CAMERA_PORT), ("127.0.0.1", PROBE_PORT)):
            if not port_is_free(host, port):
                raise RuntimeError("port %s:%d is taken: is another demo site (run-demo.sh or an e2e test) running?"
                                   % (host, port))
        os.makedirs(self.demo_state, exist_ok=True)
        ready = os.path.join(self.workdir, "demo-site.out")
        with open(ready, "wb") as out, open(os.path.join(self.workdir, "demo-site.log"), "ab") as err:
            proc = subprocess.Popen([sys.executable, DEMO_SITE, "--state-dir", self.demo_state,
                                     "--parking-port", str(PARKING_PORT), "--camera-port", str(CAMERA_PORT),
                                     "--probe-port", str(PROBE_PORT), "--look", look]
                                    + (["--verbose"] if log_requests else []) + list(options),
                                    stdout=out, stderr=err, start_new_session=True)
        self.procs.append(("demo-site", proc))
        wait_until(lambda: os.path.getsize(ready) > 0 or proc.poll() is not None, 30, "the demo site")
        if proc.poll() is not None:
            raise RuntimeError("the demo site ended: " + open(os.path.join(self.workdir, "demo-site.log")).read())
        with open(ready) as f:
            self.demo_url = json.loads(f.readline())["parking"]

    def start_exitwatch(self, binary, run_dir=None, rez_ini=None, name="exitwatch", extra_env=None, args=()):
        """Starts exitwatch from a fresh run directory (the executable's own directory holds its
        settings and records, so the binary is linked or copied there). `rez_ini` (UTF-8 text) is
        written as the settings file in GBK first when given. `extra_env` adds to or overrides its
        environment; `args` follow the program's name. Returns the Popen."""
        run_dir = run_dir or os.path.join(self.workdir, name)
        os.makedirs(run_dir, exist_ok=True)
        target = os.path.join(run_dir, "exitwatch")
        if not os.path.exists(target):
            try:
                os.link(binary, target)
            except OSError:
                shutil.copy2(binary, target)
        if rez_ini is not None:
            with open(os.path.join(run_dir, "rez.ini"), "wb") as f:
                f.write(rez_ini.replace("\n", "\r\n").encode("gbk"))
        # Browser cache and cookies of this run only: every run starts logged out.
        home = os.path.join(self.workdir, name + "-xdg")
        for sub in ("cache", "data", "config"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        # The instance lock lives in XDG_RUNTIME_DIR: a private one keeps this copy apart from
        # any exitwatch the user runs meanwhile.
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = self.env(XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1")
        if self.own_screen:
            env.pop("SESSION_MANAGER", None)  # the user's session manager is not this screen's
        env.update(extra_env or {})
        self.exitwatch_env = env
        self.run_dir = run_dir
        self.log_path = os.path.join(self.workdir, name + ".log")
        self.exitwatch = self._spawn(name, [target, *args], env=env, log=self.log_path, cwd=run_dir)
        return self.exitwatch

    def run_second_copy(self, timeout=20):
        """Runs the same executable again; returns (exit code, seconds it took)."""
        started = time.monotonic()
        result = subprocess.run([os.path.join(self.run_dir, "exitwatch")], env=self.exitwatch_env, cwd=self.run_dir,
                                capture_output=True, timeout=timeout)
        return result.returncode, time.monotonic() - started

    def stop(self):
        _end_processes(reversed(self.procs))
        self.procs = []

    def stop_demo_site(self):
        """Ends the demo site, as a vendor outage would; start_demo_site() starts it again on the
        same state directory (with no sessions and a new action log)."""
        site = [entry for entry in self.procs if entry[0] == "demo-site"]
        _end_processes(site)
        self.procs = [entry for entry in self.procs if entry not in site]

    # ---- what the desktop shows ----

    def _xprop_root(self, prop):
        return subprocess.run(["xprop", "-root", prop], env=self.env(), capture_output=True, text=True).stdout

    def windows(self, name=None, cls=None):
        """The applications' windows (see xwindows.application_windows), those whose title contains
        `name` and whose WM_CLASS has `cls` (either part, any case) when given. A window that stays
        is in every list, whatever other windows open or close meanwhile."""
        def wanted(window):
            return ((name is None or name in window.get("name", ""))
                    and (cls is None or cls.lower() in (part.lower() for part in window["class"])))
        return xwindows.application_windows(self.display, wanted)

    def window_ids(self, name=None, cls=None):
        return [w["id"] for w in self.windows(name, cls)]

    def window_info(self, wid):
        """id, name, class, mapped, x, y (the client's outer corner on the screen), width, height;
        only the id when the window is gone."""
        return xwindows.window_info(self.display, wid)

    def main_window(self):
        """The exitwatch main window's info, or None."""
        found = self.windows(name=MAIN_TITLE_START, cls="exitwatch")
        return found[0] if found else None

    def frame_geometry(self, wid):
        """(left, top, width, height) of a window with its window manager's frame
        (_NET_FRAME_EXTENTS added to the client's rectangle)."""
        info = self.window_info(wid)
        out = subprocess.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], env=self.env(), capture_output=True,
                             text=True).stdout
        left = right = top = bottom = 0
        if "=" in out:
            left, right, top, bottom = (int(v) for v in out.split("=", 1)[1].split(","))
        return (info.get("x", 0) - left, info.get("y", 0) - top, info.get("width", 0) + left + right,
                info.get("height", 0) + top + bottom)

    def main_window_mapped(self):
        info = self.main_window()
        return bool(info and info.get("mapped"))

    def tray_icon(self):
        """The info of exitwatch's icon inside trayer's panel, or None."""
        panels = {w["id"] for w in self.windows(name="panel", cls="trayer")}
        icons = [w for w in self.windows(cls="exitwatch") if panels.intersection(w["parents"])]
        return icons[0] if icons else None

    def tray_icon_embedded(self):
        """True when trayer holds an exitwatch icon."""
        return self.tray_icon() is not None

    def window_list(self):
        return ["%s %s %dx%d+%d+%d" % (hex(w["id"]), w["name"][:40], w["width"], w["height"], w["x"], w["y"])
                for w in self.windows() if w["mapped"] and w.get("name")]

    def screenshot(self, path):
        screenshot.capture(path, self.display)
        self.shots.append(path)
        return path

    # ---- what exitwatch and the site did ----

    def log_lines(self):
        if not self.log_path or not os.path.exists(self.log_path):
            return []
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()

    def dialogs(self, kind="notice"):
        """The notices (or questions, or their closings) exitwatch logged, oldest first."""
        prefix = "exitwatch: %s {" % kind
        return [json.loads(line[len(prefix) - 1:]) for line in self.log_lines() if line.startswith(prefix)]

    def notices(self):
        return self.dialogs("notice")

    def actions(self):
        path = os.path.join(self.demo_state, "actions.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def control(self, path, body):
        request = urllib.request.Request(self.demo_url + path, data=json.dumps(body, ensure_ascii=False).encode(),
                                         method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read().decode("utf-8"))

    def set_lane(self, lane, state, **fields):
        return self.control("/control/lane", dict(lane=lane, state=state, **fields))

    def set_status(self, text):
        return self.control("/control/status", {"text": text})

    def end_sessions(self):
        """The vendor ends every login session; open exit pages go back to the login page."""
        return self.control("/control/end-sessions", {})

    def set_camera_running(self, running):
        """Switches the camera's server off (its port refuses connections) or on again."""
        return self.control("/control/camera", {"running": running})

    def record_text(self, name):
        """A record file as UTF-8 text, "" when it does not exist."""
        path = os.path.join(self.run_dir, name)
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("gbk", "replace")

    def describe(self):
        """What the desktop shows now, for a failure message."""
        parts = ["windows: " + "; ".join(self.window_list())]
        parts.append("notices: " + json.dumps([(n["time"], n["title"], n["text"]) for n in self.notices()[-6:]],
                                              ensure_ascii=False))
        parts.append("actions: " + json.dumps([(a["action"], a["lane"], a["detail"]) for a in self.actions()[-10:]],
                                              ensure_ascii=False))
        tail = [line for line in self.log_lines() if not line.startswith("exitwatch: notice")][-8:]
        parts.append("exitwatch stderr tail: " + " | ".join(tail))
        if self.exitwatch is not None and self.exitwatch.poll() is not None:
            parts.append("exitwatch ended with %s" % self.exitwatch.returncode)
        try:
            shot = self.screenshot(os.path.join(self.workdir, "failure-%d.png" % int(time.time() * 1000)))
            parts.append("screenshot: " + shot)
        except Exception as error:  # a broken screen must not hide the first failure
            parts.append("no screenshot: %s" % error)
        return "\n".join(parts)

    def wait(self, predicate, timeout, what):
        return wait_until(predicate, timeout, what, on_timeout=self.describe)

    def wait_notice(self, title, after=0, timeout=40):
        """The first notice titled `title` among those logged after the first `after`."""
        def found():
            for notice in self.notices()[after:]:
                if notice["title"] == title:
                    return notice
            return None
        return self.wait(found, timeout, "the notice " + title)

    def wait_action(self, action, lane=None, after_seq=0, timeout=40):
        def found():
            for entry in self.actions():
                if entry["seq"] > after_seq and entry["action"] == action and (lane is None or entry["lane"] == lane):
                    return entry
            return None
        return self.wait(found, timeout, "the page action %s%s" % (action, " at " + lane if lane else ""))

    def wait_exit_code(self, timeout=20):
        """Waits for exitwatch to end; returns its exit code."""
        self.wait(lambda: self.exitwatch.poll() is not None, timeout, "exitwatch to end")
        return self.exitwatch.returncode

    def wait_monitoring(self, timeout=120):
        """Start-up to monitoring: the exit page's monitor started by the login, then the window
        hidden by it ten seconds later."""
        start = self.wait_action("start_monitor", timeout=timeout)
        self.wait(lambda: self.main_window() is not None and not self.main_window_mapped(), 30,
                  "the main window hidden after the login")
        return start

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True, text=True, timeout=20)


def _end_processes(procs):
    """Ends each (name, Popen) with its process group: SIGTERM to all, then SIGKILL to any that
    is still there ten seconds later."""
    procs = list(procs)
    for name, proc in procs:
        if proc.poll() is None:
            _signal_group(proc, signal.SIGTERM)
    for name, proc in procs:
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            _signal_group(proc, signal.SIGKILL)
            proc.wait(timeout=10)


def _signal_group(proc, sig):
    try:
        os.killpg(proc.pid, sig)
    except ProcessLookupError:
        pass


def make_workdir(prefix):
    return tempfile.mkdtemp(prefix=prefix)
