"""The exit camera's site: its login page, its live view (video window at a fixed DIV) and their handler."""

from .basics import CAMERA_CLICK_DIV, CAMERA_COOKIE, CHOSEN, esc, fill
from .http_base import BaseHandler
from .page_kit import FONT_STACK, REPORT_JS, PageBuilder, page_shell
from .parking_pages import render_not_found

CAMERA_CSS = """
body{background:#20252b;color:#d5dbe2}
.cam-top{height:54px;background:#2b3138;display:flex;align-items:center;justify-content:space-between;
  padding:0 24px;border-bottom:1px solid #3a424b}
.cam-logo{font-size:18px;color:#fff;letter-spacing:2px}
.cam-logo span{color:#e33e3e;font-weight:bold;margin-right:8px}
.cam-nav a{color:#c3ccd6;margin-left:22px}
.cam-nav a.on{color:#fff;border-bottom:2px solid #e33e3e;padding-bottom:14px}
.cam-login{width:420px;margin:120px auto 0;background:#2b3138;border:1px solid #3a424b;border-radius:4px;
  padding:26px 36px}
.cam-title{font-size:20px;color:#fff;text-align:center;margin-bottom:20px}
.cam-row{display:flex;align-items:center;margin-bottom:14px}
.cam-row label{width:80px;color:#aeb8c4}
.cam-row input[type=text],.cam-row input[type=password]{flex:1;height:34px;background:#1b1f24;
  border:1px solid #46505b;color:#fff;padding:0 10px;font:14px FONTS}
.cam-row select{flex:1;height:34px;background:#1b1f24;color:#fff;border:1px solid #46505b;
  -webkit-appearance:none;appearance:none;padding:0 10px;font:14px FONTS}
.cam-btn{height:36px;width:120px;border:0;border-radius:3px;background:#e33e3e;color:#fff;
  font:15px FONTS;cursor:pointer;margin-right:12px}
.cam-btn.gray{background:#46505b}
.cam-msg{height:20px;color:#ff8a80;text-align:center}
.live{display:flex;height:calc(100vh - 54px)}
.side{width:300px;background:#262b31;border-right:1px solid #3a424b;overflow:auto}
.side-title{height:34px;line-height:34px;padding:0 14px;background:#2f353c;color:#fff}
.ch{padding:6px 14px;color:#c3ccd6;border-bottom:1px solid #30363d}
.ch.on{color:#fff;background:#3a2a2a}
.prm{display:flex;padding:4px 14px;font-size:12px;border-bottom:1px dashed #30363d}
.prm-name{width:110px;color:#8e99a6}.prm-val{color:#d5dbe2}
.stage{flex:1;display:flex;flex-direction:column;padding:10px;min-width:0}
.video-wrap{flex:1;display:flex;min-height:0}
.video{flex:1;background:#000;border:2px solid #3a424b;position:relative;cursor:pointer;overflow:hidden}
.video.sel{border-color:#e33e3e}
.video svg{width:100%;height:100%;display:block}
.tools{height:48px;display:flex;align-items:center;gap:6px;flex-wrap:wrap;padding-top:8px}
.tool{height:30px;padding:0 12px;border:1px solid #46505b;background:#2b3138;color:#d5dbe2;
  border-radius:3px;font:13px FONTS;cursor:pointer}
""".replace("FONTS", FONT_STACK)

CAMERA_LOGIN_JS = """
function camLogin() {
  var f = document.forms[0];
  var x = new XMLHttpRequest();
  x.open('POST', '/api/login', true);
  x.setRequestHeader('Content-Type', 'application/json');
  x.onload = function () {
    if (x.status === 200) { location.href = '/preview.html'; return; }
    document.getElementById('msg').textContent = '用户名或密码错误';
  };
  x.onerror = function () { document.getElementById('msg').textContent = '网络异常，请重试'; };
  x.send(JSON.stringify({username: f.username.value, password: f.password.value}));
}
function camReset() {
  var f = document.forms[0];
  f.username.value = ''; f.password.value = '';
  document.getElementById('msg').textContent = '';
}
document.addEventListener('keydown', function (e) { if (e.key === 'Enter') camLogin(); });
"""


def render_camera_login(host):
    body = ('<div class="cam-top"><div class="cam-logo"><span>IPC</span>网络摄像机 WEB 管理系统</div>'
            '<div class="cam-nav">简体中文</div></div>'
            '<div class="cam-login"><div class="cam-title">用户登录</div><form onsubmit="return false">'
            '<div class="cam-row"><label>设备地址</label><input type="text" name="devaddr" value="%s" readonly></div>'
            '<div class="cam-row"><label>用户名</label><input type="text" name="username" id="username"></div>'
            '<div class="cam-row"><label>密码</label><input type="password" name="password" id="password"></div>'
            '<div class="cam-row"><label>语言</label><select name="lang"><option>简体中文</option>'
            '<option>English</option></select></div>'
            '<div class="cam-row"><label></label><input type="button" class="cam-btn" value="登录" onclick="camLogin()">'
            '<input type="button" class="cam-btn gray" value="重置" onclick="camReset()"></div>'
            '<div class="cam-msg" id="msg"></div></form></div>' % esc(host))
    return page_shell("网络摄像机 - 登录", CAMERA_CSS, body, CAMERA_LOGIN_JS)


CAMERA_TOOLS = ("开始预览", "停止预览", "抓图", "开始录像", "电子放大", "全屏", "云台上", "云台下",
                "云台左", "云台右", "变倍+", "变倍-", "子码流", "主码流", "声音", "对讲")

CAMERA_LIVE_JS = """
function camTool(button) {
  reportAction('camera_button', '', 'index=' + button.getAttribute('data-index') + ' label=' + button.value);
}
function camWindow(div) {
  div.className = 'video sel';
  reportAction('camera_div', '', 'index={{div_index}} label=视频窗口1');
}
function pad(n) { return (n < 10 ? '0' : '') + n; }
function osd() {
  var d = new Date();
  var t = document.getElementById('osdTime');
  if (t) t.textContent = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
      pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
}
setInterval(osd, 1000);
osd();
"""

LANE_SVG = """
<svg viewBox="0 0 1280 720" preserveAspectRatio="xMidYMid slice" xmlns="http://www.w3.org/2000/svg">
  <defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3d4a57"/>
  <stop offset="1" stop-color="#65717c"/></linearGradient></defs>
  <rect width="1280" height="720" fill="url(#sky)"/>
  <rect y="250" width="1280" height="470" fill="#4a4f55"/>
  <polygon points="420,250 860,250 1280,720 0,720" fill="#5b6168"/>
  <polygon points="630,250 650,250 690,720 590,720" fill="#e8e2a0" opacity=".7"/>
  <rect x="0" y="150" width="400" height="100" fill="#2e363e"/>
  <rect x="880" y="130" width="400" height="120" fill="#2e363e"/>
  <rect x="930" y="160" width="300" height="40" fill="#1c7a3c"/>
  <text x="1080" y="188" fill="#d8ffe0" font-size="24" text-anchor="middle" font-family="sans-serif">一路顺风</text>
  <rect x="880" y="330" width="60" height="190" fill="#d9dde1"/>
  <rect x="300" y="352" width="600" height="20" fill="#f2f2f2"/>
  <rect x="360" y="352" width="60" height="20" fill="#d62f2f"/><rect x="480" y="352" width="60" height="20" fill="#d62f2f"/>
  <rect x="600" y="352" width="60" height="20" fill="#d62f2f"/><rect x="720" y="352" width="60" height="20" fill="#d62f2f"/>
  <rect x="470" y="420" width="340" height="180" rx="30" fill="#b8c2cc"/>
  <rect x="505" y="440" width="270" height="70" rx="12" fill="#2a3540"/>
  <rect x="585" y="545" width="110" height="34" fill="#0a4fa8" stroke="#fff" stroke-width="3"/>
  <rect x="480" y="590" width="70" height="40" rx="8" fill="#222"/><rect x="730" y="590" width="70" height="40" rx="8" fill="#222"/>
  <rect x="490" y="525" width="60" height="20" rx="6" fill="#ffd36b"/><rect x="730" y="525" width="60" height="20" rx="6" fill="#ffd36b"/>
  <text x="24" y="44" fill="#fff" font-size="28" font-family="monospace" id="osdTime"></text>
  <text x="24" y="700" fill="#fff" font-size="26" font-family="sans-serif">南门出口 CAM-03</text>
</svg>
"""


def render_camera_live():
    b = PageBuilder()
    b.open("cam-top", at=1)
    b.open("cam-logo")
    b.raw("<span>IPC</span>网络摄像机 WEB 管理系统")
    b.close()
    b.open("cam-nav")
    b.raw('<a class="on" href="/preview.html">预览</a><a href="#">回放</a><a href="#">图片</a>'
          '<a href="#">配置</a><a href="/logout">注销</a>')
    b.close()
    b.close()
    b.open("live")
    b.open("side")
    b.div("side-title", "通道列表")
    for name, on in (("南门出口 CAM-03", True), ("东区出口 CAM-02", False), ("北门入口 CAM-01", False)):
        b.div("ch on" if on else "ch", name)
    b.div("side-title", "图像参数")
    params = (("亮度", "50%"), ("对比度", "50%"), ("饱和度", "50%"), ("锐度", "50%"),
              ("曝光模式", "自动"), ("快门", "1/250秒"), ("增益", "自动"), ("宽动态", "开启"),
              ("背光补偿", "关闭"), ("强光抑制", "开启"), ("白平衡", "自动"), ("日夜转换", "自动"),
              ("红外补光", "自动"), ("降噪", "普通模式"), ("透雾", "关闭"), ("镜像", "关闭"),
              ("走廊模式", "关闭"), ("视频制式", "PAL"), ("编码格式", "H.265"), ("分辨率", "1920×1080"),
              ("帧率", "25帧每秒"), ("码率类型", "定码率"), ("码率上限", "4096Kbps"), ("I帧间隔", "50帧"),
              ("OSD时间", "显示"), ("OSD名称", "显示"), ("字体颜色", "白色"), ("车牌识别", "开启"),
              ("识别区域", "出口车道"), ("触发方式", "视频触发"), ("抓拍数量", "两张"), ("车牌颜色", "全部"),
              ("默认省份", "粤"), ("白名单开闸", "开启"), ("道闸联动", "开启"), ("报警输出", "关闭"),
              ("网络地址", "DHCP"), ("时间同步", "NTP"), ("设备型号", "出入口抓拍机"), ("固件版本", "V5.6.3"),
              ("存储状态", "正常"), ("录像计划", "全天"), ("移动侦测", "关闭"), ("遮挡报警", "关闭"),
              ("区域入侵", "关闭"), ("越界侦测", "关闭"), ("音频输入", "线路"), ("音频编码", "G.711"),
              ("设备名称", "南门出口"), ("设备编号", "CAM-03"), ("运行时间", "在线"), ("温度", "正常"))
    # Parameter rows fill the side panel up to the video window, which must be DIV 161.
    side_end = CAMERA_CLICK_DIV - 3
    for name, value in params:
        if b.divs + 3 > side_end:
            break
        b.open("prm")
        b.div("prm-name", name)
        b.div("prm-val", value)
        b.close()
    while b.divs < side_end:
        b.div("prm", "参数只读，修改请进入配置页面")
    b.close()  # side
    b.open("stage")
    b.open("video-wrap")
    b.open("video", 'onclick="camWindow(this)" title="视频窗口1"', at=CAMERA_CLICK_DIV)
    b.raw(LANE_SVG)
    b.close()
    b.close()
    b.open("tools")
    for i, caption in enumerate(CAMERA_TOOLS, start=1):
        b.raw('<input type="button" class="tool" data-index="%d" value="%s" onclick="camTool(this)">'
              % (i, caption))
    b.close()
    b.close()  # stage
    b.close()  # live
    script = fill(REPORT_JS, action_url="/api/action") + fill(CAMERA_LIVE_JS, div_index=CAMERA_CLICK_DIV)
    return page_shell("网络摄像机 - 预览", CAMERA_CSS, b.html(), script)


CAMERA_ACTIONS = ("camera_button", "camera_div", "right_click")


class CameraHandler(BaseHandler):
    def do_GET(self):
        path, _ = self.split_path()
        if path in ("/", "/index.html", "/login.html"):
            self.demo.record("page", "", "path=%s camera" % path)
            return self.reply_html(render_camera_login(self.headers.get("Host", "")))
        if path == "/preview.html":
            if not self.demo.camera_session_valid(self.cookie(CAMERA_COOKIE)):
                return self.redirect("/")
            self.demo.record("page", "", "path=%s camera" % path)
            return self.reply_html(render_camera_live())
        if path == "/logout":
            return self.redirect("/", (("Set-Cookie", "%s=; Path=/; Max-Age=0" % CAMERA_COOKIE),))
        self.reply_html(render_not_found(path), 404)

    def do_POST(self):
        path, _ = self.split_path()
        if path == "/api/login":
            request, ok = self.read_json()
            if not ok:
                return
            if not isinstance(request, dict):
                return self.reply_error(400, "the body must be a JSON object")
            user, password = request.get("username", ""), request.get("password", "")
            if user == CHOSEN["camera_user"] and password == CHOSEN["camera_password"]:
                token = self.demo.new_camera_session()
                self.demo.record("camera_login", "", "user=%s result=ok" % user)
                return self.reply_json({"ok": True}, headers=(
                    ("Set-Cookie", "%s=%s; Path=/; HttpOnly" % (CAMERA_COOKIE, token)),))
            shown = user if isinstance(user, str) and user else "(empty)"
            self.demo.record("camera_login", "", "user=%s result=failed" % shown.replace(" ", "_")[:32])
            return self.reply_error(401, "用户名或密码错误")
        if path == "/api/action":
            report = self.read_action_report(CAMERA_ACTIONS)
            if report is not None:
                _, action, lane, detail = report
                entry = self.demo.record(action, lane, detail)
                self.reply_json({"ok": True, "seq": entry["seq"]})
            return
        if self.read_body() is not None:
            self.reply_html(render_not_found(path), 404)
