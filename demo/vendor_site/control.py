"""The control endpoint on the parking port, loopback clients only: lanes, status, sessions, logins, camera.

Its requests and their bodies are listed in demo_site.py's opening text."""

import json

from .basics import ControlError
from .lanes import lane_texts, page_data, plain_text


def control_get(handler, path, query):
    """A GET on /control/... for the parking site's `handler`: the action log or the state."""
    if not handler.from_loopback():
        return handler.reply_error(403, "the control endpoint answers loopback clients only")
    if path == "/control/log":
        try:
            since = int(query.get("since", ["0"])[0])
        except ValueError:
            return handler.reply_error(400, "since must be a whole number")
        lines = "".join(json.dumps(e, ensure_ascii=False) + "\n"
                        for e in handler.demo.log_since(since))
        return handler.reply(200, lines.encode("utf-8"), "application/x-ndjson; charset=utf-8")
    if path == "/control/state":
        snapshot = handler.demo.snapshot()
        data = page_data(snapshot)
        return handler.reply_json({"ok": True, "lanes": snapshot["lanes"], "status": snapshot["status"],
                                   "texts": data["texts"], "payments": data["payments"]})
    if path in ("/control/lane", "/control/status", "/control/reset", "/control/end-sessions",
                "/control/camera", "/control/logins", "/control/greeting"):
        return handler.reply_error(405, "use POST for " + path)
    handler.reply_error(404, "no control operation " + path)


def control_post(handler, path):
    """A POST on /control/... for the parking site's `handler`: each changes the site's state."""
    if not handler.from_loopback():
        return handler.reply_error(403, "the control endpoint answers loopback clients only")
    request, ok = handler.read_json()
    if not ok:
        return
    try:
        if path == "/control/lane":
            lane_key, lane = handler.demo.set_lane(request)
            detail = "state=%s plate=%s amount=%s" % (lane["state"], lane["plate"] or "-",
                                                      lane["amount"] or "-")
            handler.demo.record("control", lane_key, detail)
            texts = {k.split(".", 1)[1]: v for k, v in lane_texts(lane_key, lane).items()}
            return handler.reply_json({"ok": True, "lane": lane_key, "texts": texts})
        if path == "/control/status":
            if not isinstance(request, dict) or set(request) != {"text"}:
                raise ControlError("the body must be {\"text\": ...}")
            text = plain_text(request["text"], "text")
            handler.demo.set_status(text)
            handler.demo.record("control", "", "status=" + text)
            return handler.reply_json({"ok": True, "status": text})
        if path == "/control/reset":
            handler.demo.reset()
            return handler.reply_json({"ok": True})
        if path == "/control/end-sessions":
            ended = handler.demo.end_all_sessions()
            handler.demo.record("control", "", "sessions_ended=%d" % ended)
            return handler.reply_json({"ok": True, "ended": ended})
        if path == "/control/logins":
            if not isinstance(request, dict) or set(request) != {"refuse"} or \
                    not isinstance(request["refuse"], bool):
                raise ControlError("the body must be {\"refuse\": true|false}")
            handler.demo.refuse_logins = request["refuse"]
            handler.demo.record("control", "", "refuse_logins=%s" % ("on" if request["refuse"] else "off"))
            return handler.reply_json({"ok": True, "refuse": request["refuse"]})
        if path == "/control/greeting":
            if not isinstance(request, dict) or set(request) != {"text"} or \
                    not (request["text"] is None or isinstance(request["text"], str)) or \
                    len(request["text"] or "") > 60:
                raise ControlError("the body must be {\"text\": a text of at most 60 characters, or null}")
            with handler.demo.lock:
                handler.demo.greeting = request["text"]
            handler.demo.record("control", "", "greeting=%s" % ("(usual)" if request["text"] is None else "set"))
            return handler.reply_json({"ok": True, "greeting": request["text"]})
        if path == "/control/camera":
            if not isinstance(request, dict) or set(request) != {"running"} or \
                    not isinstance(request["running"], bool):
                raise ControlError("the body must be {\"running\": true|false}")
            handler.demo.set_camera_running(request["running"])
            handler.demo.record("control", "", "camera=%s" % ("on" if request["running"] else "off"))
            return handler.reply_json({"ok": True, "running": request["running"]})
    except ControlError as error:
        return handler.reply_error(400, str(error))
    if path in ("/control/log", "/control/state"):
        return handler.reply_error(405, "use GET for " + path)
    handler.reply_error(404, "no control operation " + path)
