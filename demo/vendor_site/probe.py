"""The HTTPS probe site: the home page with the marker text, its handler and its self-signed certificate."""

import os
import shutil
import ssl
import subprocess

from .basics import PROBE_MARKER, fill
from .http_base import BaseHandler
from .page_kit import FONT_STACK
from .parking_pages import render_not_found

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


class ProbeHandler(BaseHandler):
    def do_GET(self):
        path, _ = self.split_path()
        if path in ("/", "/index.html"):
            return self.reply_html(fill(PROBE_HOME, marker=PROBE_MARKER))
        self.reply_html(render_not_found(path), 404)

    def do_POST(self):
        if self.read_body() is not None:
            self.do_GET()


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
