"""What the demo site holds while it runs: the lanes, the status text, the action log, the sessions."""

import datetime
import json
import os
import secrets
import sys
import threading

from .basics import DEFAULT_STATUS, LANE_ORDER
from .exit_page import render_monitor_page
from .lanes import build_lane, check_lane_collisions, empty_lane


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
