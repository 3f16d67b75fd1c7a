"""Starts the demo site: the command line, the servers on loopback, the ready line, serving until ended."""

import argparse
import ipaddress
import json
import os
import shutil
import signal
import sys
import tempfile
import threading

from .basics import CAMERA_PASSWORD, CAMERA_USER, CHOSEN, WELCOME
from .camera import CameraHandler
from .http_base import LoopbackServer
from .page_kit import LOOK, LOOKS
from .parking import ParkingHandler
from .probe import ProbeHandler, make_certificate
from .state import DemoState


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
    args = parse_args(sys.argv[1:] if argv is None else argv)
    LOOK["css"] = LOOKS[args.look]
    CHOSEN.update(camera_user=args.camera_user, camera_password=args.camera_password, welcome=args.welcome)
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
