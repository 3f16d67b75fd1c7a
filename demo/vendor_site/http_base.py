"""What the three servers share: request reading and replies, a page's action report, the loopback server."""

import http.server
import ipaddress
import json
import ssl
import sys
import urllib.parse

from .basics import DRAIN_LIMIT, LANES, MAX_BODY, ControlError
from .lanes import plain_text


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

    def read_action_report(self, allowed):
        """(request, action, lane, detail) of an action a page reports, or None after an error reply."""
        request, ok = self.read_json()
        if not ok:
            return None
        try:
            return (request,) + action_from_request(request, allowed)
        except ControlError as error:
            self.reply_error(400, str(error))
            return None

    def do_HEAD(self):
        self.do_GET()


ACTION_FIELDS_LIMIT = 300


def action_from_request(request, allowed):
    """(action, lane, detail) of a page report, or a ControlError naming what is wrong."""
    if not isinstance(request, dict):
        raise ControlError("the body must be a JSON object")
    action = request.get("action")
    if action not in allowed:
        raise ControlError("unknown action %s" % json.dumps(action, ensure_ascii=False))
    lane = request.get("lane", "")
    if lane not in ("",) + tuple(LANES):
        raise ControlError("lane must be \"\", \"south\" or \"east\"")
    detail = plain_text(request.get("detail", ""), "detail", limit=ACTION_FIELDS_LIMIT)
    return action, lane, detail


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
