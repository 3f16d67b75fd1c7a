"""The parking site's pages besides the exit page: login, main page, in-and-out choice, about, not found."""

from .basics import MONITOR_PATH, PLATFORM_NAME, VENDOR_NAME, esc, fill
from .page_kit import FONT_STACK, REPORT_JS, header_html, menu_html, page_shell

# ---- Login page -------------------------------------------------------------------------------

LOGIN_CSS = """
body{background:#0f4d96}
.login-top{height:70px;background:#fff;display:flex;align-items:center;justify-content:space-between;
  padding:0 40px;border-bottom:3px solid #1e6fd9}
.login-top .brand-name{color:#0f4d96;font-size:20px;font-weight:bold}
.login-top .brand-sub{color:#1e6fd9;font-size:15px;letter-spacing:1px;font-weight:normal}
.login-top .brand-sep{background:#c3d3e8}
.search{display:flex;align-items:center;gap:8px;color:#6b7c92;font-size:13px}
.search input{width:200px;height:28px;border:1px solid #c6d2e1;border-radius:14px;padding:0 12px;
  font:12px FONTS}
.login-main{height:760px;position:relative;overflow:hidden;
  background:linear-gradient(160deg,#1565c0 0%,#0f4d96 55%,#0b3a74 100%)}
.skyline{position:absolute;left:0;right:0;bottom:0;height:260px;opacity:.22}
.skyline span{position:absolute;bottom:0;background:#cfe3ff}
.slogan{position:absolute;left:140px;top:210px;color:#fff}
.slogan h1{margin:0 0 14px;font-size:40px;letter-spacing:6px}
.slogan p{margin:0;font-size:18px;color:#cfe0f7;letter-spacing:2px}
.login-box{position:absolute;right:220px;top:150px;width:400px;background:#fff;border-radius:6px;
  box-shadow:0 10px 30px rgba(0,0,0,.3);padding:28px 40px 32px}
.login-title{font-size:22px;color:#0f4d96;text-align:center;margin-bottom:22px;letter-spacing:4px}
.field{display:flex;align-items:center;height:42px;border:1px solid #c9d4e2;border-radius:4px;
  margin-bottom:16px;background:#f9fbfd}
.field label{width:86px;text-align:center;color:#5a6b80;border-right:1px solid #dde4ee}
.field input{flex:1;height:40px;border:0;background:transparent;padding:0 12px;font:14px FONTS;
  outline:none}
.trap{position:absolute;left:-10000px;top:0;width:10px;height:10px;opacity:0}
.opts{display:flex;justify-content:space-between;font-size:13px;color:#5a6b80;margin:-4px 0 14px}
.error{height:20px;color:#d93025;font-size:13px;text-align:center;margin-bottom:8px}
.login-btn{display:block;margin:0 auto;width:140px;height:40px;border:0;border-radius:4px;
  background:#1e6fd9;color:#fff;font:16px/40px FONTS;letter-spacing:0;padding:0;cursor:pointer}
.login-btn:hover{background:#1558b0}
.login-foot{height:100px;background:#0b3a74;color:#a9c2e2;text-align:center;font-size:12px;
  padding-top:30px}
""".replace("FONTS", FONT_STACK)

LOGIN_BODY = """
<div class="login-top">
  <div class="brand"><span class="logo">P</span><span class="brand-name">{{vendor}}</span>
    <span class="brand-sep"></span><span class="brand-sub">智慧停车管理系统</span></div>
  <div class="search">站内搜索<input type="text" name="keyword" placeholder="输入关键字"></div>
</div>
<div class="login-main">
  <div class="skyline">{{skyline}}</div>
  <div class="slogan"><h1>智慧停车 · 畅行无忧</h1><p>车场管理 · 收费结算 · 通道监控 · 数据报表</p></div>
  <div class="login-box">
    <div class="login-title">用户登录</div>
    <form method="post" action="/webpark/login.do" autocomplete="off" onsubmit="return submitting()">
      <input type="hidden" name="loginType" value="account">
      <div class="field"><label>用户名</label><input type="text" name="username" placeholder="请输入用户名"></div>
      <!-- Decoys that keep the browser from filling the real fields with saved passwords. -->
      <input type="text" name="fakeusernameremembered" class="trap" tabindex="-1">
      <input type="password" name="fakepasswordremembered" class="trap" tabindex="-1">
      <div class="field"><label>密&nbsp;&nbsp;码</label><input type="password" name="password" placeholder="请输入密码"></div>
      <div class="field"><label>车场编号</label><input type="text" name="parkcode" value="BK-0001"></div>
      <div class="opts"><span><input type="checkbox" name="remember"> 记住用户名</span><span>忘记密码请联系管理员</span></div>
      <div class="error">{{error}}</div>
      <button type="submit" class="login-btn" id="loginBtn">登 录</button>
    </form>
  </div>
</div>
<div class="login-foot">Copyright &copy; {{vendor}} 版权所有 &nbsp;|&nbsp; 建议使用 1920×1080 分辨率浏览</div>
"""

LOGIN_JS = """
var sent = false;
function submitting() {
  if (sent) return false;
  sent = true;
  return true;
}
"""


def render_login_page(error=""):
    skyline = "".join('<span style="left:%dpx;width:%dpx;height:%dpx"></span>'
                      % (x, w, h) for x, w, h in
                      ((40, 90, 150), (150, 60, 210), (230, 110, 120), (360, 70, 240),
                       (450, 120, 170), (600, 80, 200), (700, 140, 110), (870, 60, 230),
                       (950, 100, 160), (1080, 90, 250), (1190, 130, 140), (1350, 70, 190),
                       (1440, 110, 220), (1580, 90, 130), (1690, 120, 200), (1830, 80, 170)))
    body = fill(LOGIN_BODY, vendor=VENDOR_NAME, skyline=skyline, error=esc(error))
    return page_shell("停车场管理系统 - 用户登录", LOGIN_CSS, body, LOGIN_JS)


# ---- Main page -------------------------------------------------------------------------------

MAIN_CSS = """
.content{padding:20px 24px}
.welcome{display:flex;align-items:baseline;gap:16px;margin-bottom:18px}
.welcome h2{margin:0;font-size:24px;color:#0f4d96;letter-spacing:2px}
.welcome span{color:#6a7b90}
.cards{display:flex;gap:18px;margin-bottom:20px}
.card{flex:1;background:#fff;border-radius:6px;padding:18px 22px;box-shadow:0 1px 3px rgba(0,0,0,.08);
  border-top:4px solid #1e6fd9}
.card .k{color:#6a7b90}
.card .v{font-size:30px;font-weight:bold;color:#1d2c3e;margin-top:6px}
.card:nth-child(2){border-top-color:#19a974}.card:nth-child(3){border-top-color:#f0a020}
.card:nth-child(4){border-top-color:#8e5bd8}.card:nth-child(5){border-top-color:#e5534b}
.grid{display:flex;gap:18px}
.box{flex:1;background:#fff;border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.08);min-height:420px}
.box h3{margin:0;padding:12px 18px;font-size:15px;border-bottom:1px solid #e3e9f0;color:#1d2c3e}
.box table{width:100%;border-collapse:collapse}
.box td,.box th{padding:9px 18px;border-bottom:1px solid #eef2f6;text-align:left;font-size:13px}
.box th{color:#6a7b90;font-weight:normal;background:#f7f9fc}
.ok{color:#19a974}.warn{color:#e5534b}
.notice li{padding:10px 18px;border-bottom:1px dashed #e3e9f0;font-size:13px}
.notice li span{float:right;color:#9aa8b8}
"""


def render_main_page(user):
    logo, greeting = header_html(user, welcome=False)
    channels = (("北门入口", "入口", "正常"), ("北门出口", "出口", "正常"), ("东区入口", "入口", "正常"),
                ("东区出口", "出口", "正常"), ("南门入口", "入口", "正常"), ("南门出口", "出口", "正常"),
                ("西区入口", "入口", "离线"), ("西区出口", "出口", "正常"))
    rows = "".join('<tr><td>%s</td><td>%s</td><td class="%s">%s</td></tr>'
                   % (n, kind, "ok" if s == "正常" else "warn", s) for n, kind, s in channels)
    body = (
        '<div class="header"><div class="brand">%s</div>'
        '<div class="header-tools"><span>%s</span><a href="/webpark/logout.do">退出</a></div></div>'
        '<div class="menubar">%s</div>'
        '<div class="content">'
        '<div class="welcome"><h2>%s</h2><span>车场：翠岭商城停车场 &nbsp; 岗亭：东区岗亭</span></div>'
        '<div class="cards">'
        '<div class="card"><div class="k">今日入场</div><div class="v">1,286 辆</div></div>'
        '<div class="card"><div class="k">今日出场</div><div class="v">1,241 辆</div></div>'
        '<div class="card"><div class="k">在场车辆</div><div class="v">345 辆</div></div>'
        '<div class="card"><div class="k">剩余车位</div><div class="v">155 个</div></div>'
        '<div class="card"><div class="k">今日收入</div><div class="v">¥ 8,460 元</div></div>'
        '</div>'
        '<div class="grid">'
        '<div class="box"><h3>通道概况</h3><table><tr><th>通道</th><th>类型</th><th>状态</th></tr>%s'
        '</table></div>'
        '<div class="box"><h3>系统公告</h3><ul class="notice">'
        '<li>岗亭值班人员交班前请完成交班结算<span>今天</span></li>'
        '<li>西区入口道闸计划检修，请引导车辆从北门入场<span>昨天</span></li>'
        '<li>月租车续费请到管理处办理<span>三天前</span></li>'
        '<li>无牌车出场请核对入场记录后放行<span>一周前</span></li>'
        '</ul></div>'
        '</div></div>'
        '<div class="footer">Copyright &copy; %s</div>'
        % (logo, greeting, menu_html(), PLATFORM_NAME, rows, VENDOR_NAME))
    return page_shell(PLATFORM_NAME, MAIN_CSS, body, fill(REPORT_JS, action_url="/webpark/action"))


# ---- In-and-out choice page -----------------------------------------------------------------

CHOICE_CSS = """
.content{padding:30px 24px}
.content h2{margin:0 0 6px;font-size:20px;color:#0f4d96}
.tip{color:#6a7b90;margin-bottom:20px}
.tip b{color:#e5534b}
.choices{display:flex;gap:20px;flex-wrap:wrap}
.choice{width:260px;height:120px;background:#fff;border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.1);
  border-left:5px solid #1e6fd9;padding:18px 22px;display:block;color:#1d2c3e}
.choice .n{font-size:20px;font-weight:bold}
.choice .d{color:#6a7b90;margin-top:8px}
.choice.out{border-left-color:#f0a020}
"""

CHOICE_JS = """
var left = 3;
function countdown() {
  left -= 1;
  var s = document.getElementById('secs');
  if (s) s.textContent = left > 0 ? left : 0;
  if (left <= 0) { location.replace('{{monitor}}'); return; }
  setTimeout(countdown, 1000);
}
setTimeout(countdown, 1000);
"""


def render_choice_page(user):
    logo, greeting = header_html(user, welcome=False)
    cards = "".join('<a class="choice%s" href="%s"><div class="n">%s</div><div class="d">%s</div></a>'
                    % (" out" if "出口" in name else "", MONITOR_PATH, name, desc)
                    for name, desc in (("北门入口", "入口通道 · 通道1"), ("东区出口", "出口通道 · 通道2"),
                                       ("南门出口", "出口通道 · 通道3"), ("全部通道", "双通道同屏监控")))
    body = ('<div class="header"><div class="brand">%s</div><div class="header-tools"><span>%s</span>'
            '<a href="/webpark/logout.do">退出</a></div></div><div class="menubar">%s</div>'
            '<div class="content"><h2>选择进出口通道</h2>'
            '<div class="tip">放行操作已提交。<b id="secs">3</b> 秒后自动返回通道监控。</div>'
            '<div class="choices">%s</div></div>'
            % (logo, greeting, menu_html(), cards))
    return page_shell("进出口选择", CHOICE_CSS, body, fill(CHOICE_JS, monitor=MONITOR_PATH))


# ---- Official site and error pages -----------------------------------------------------------

def render_about_page():
    body = ('<div class="header"><div class="brand"><span class="logo">P</span>'
            '<span class="brand-sub">停车管理助手</span></div></div>'
            '<div style="padding:40px 60px;max-width:900px"><h2>停车管理助手 官方网站</h2>'
            '<p>岗亭值守助手：自动登录车场系统，监视出口不开闸事件，自动放行无入场记录与无牌车辆，'
            '记录应收费车辆并提醒重复逃费。</p><p>支持开机启动、托盘常驻、全局热键。</p></div>')
    return page_shell("停车管理助手 - 官方网站", "", body)


def render_not_found(path):
    body = ('<div style="padding:60px;text-align:center"><h2>404 页面不存在</h2>'
            '<p>请求的地址 %s 不存在。</p><p><a href="/webpark/">返回登录页</a></p></div>' % esc(path))
    return page_shell("页面不存在", "", body)
