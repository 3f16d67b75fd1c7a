"""What every page is made of: the DIV-numbering page builder, shared style and script, header, menu, looks."""

from .basics import CHOSEN, MAIN_PATH, MONITOR_PATH, PLATFORM_NAME, VENDOR_NAME, esc


class LayoutError(RuntimeError):
    """A page's DIVs are not where exitwatch expects them."""


class PageBuilder:
    """Writes a page in document order and numbers its DIVs as the page driver counts them
    (every DIV below the body, in document order)."""

    def __init__(self):
        self.parts = []
        self.divs = 0
        self.positions = {}

    def raw(self, markup):
        self.parts.append(markup)

    def open(self, cls, attrs="", field=None, at=None):
        self.divs += 1
        if at is not None and self.divs != at:
            raise LayoutError("DIV %r is number %d, expected %d" % (cls, self.divs, at))
        if field:
            self.positions[field] = self.divs
            attrs += ' data-f="%s"' % esc(field)
        self.parts.append('<div class="%s"%s>' % (cls, (" " + attrs.strip()) if attrs else ""))

    def close(self):
        self.parts.append("</div>")

    def div(self, cls, text="", attrs="", field=None, at=None):
        self.open(cls, attrs, field, at)
        self.parts.append(esc(text))
        self.close()

    def html(self):
        return "".join(self.parts)


FONT_STACK = ('"Noto Sans CJK SC","Source Han Sans SC","WenQuanYi Zen Hei","Microsoft YaHei",'
              'sans-serif')

BASE_CSS = """
*{box-sizing:border-box}
html,body{margin:0;padding:0}
body{font:14px/1.5 FONTS;color:#2b3a4c;background:#edf1f6}
a{color:#1a5fb4;text-decoration:none}
ul{margin:0;padding:0;list-style:none}
.header{height:60px;background:linear-gradient(90deg,#0c3c78,#1558a6);color:#fff;display:flex;
  align-items:center;justify-content:space-between;padding:0 24px}
.brand{display:flex;align-items:center;gap:12px;white-space:nowrap}
.logo{width:38px;height:38px;border-radius:8px;background:#2f8cff;border:2px solid #9fcbff;
  color:#fff;font:bold 22px/34px Arial,sans-serif;text-align:center}
.brand-name{font-size:16px;letter-spacing:1px}
.brand-sep{width:1px;height:26px;background:rgba(255,255,255,.45)}
.brand-sub{font-size:22px;font-weight:bold;letter-spacing:3px}
.header-tools{display:flex;align-items:center;gap:14px;font-size:13px;color:#d7e6fb}
.header-tools a{color:#fff}
.header-tools input{width:180px;height:26px;border:0;border-radius:13px;padding:0 12px;
  font:12px FONTS;color:#333}
.menubar{height:40px;background:#1e6fd9;box-shadow:0 2px 3px rgba(0,0,0,.18);padding-left:24px;
  position:relative;z-index:50}
.menu>li{float:left;position:relative}
.menu .tab{display:block;height:40px;line-height:40px;padding:0 22px;color:#fff;font-size:15px;
  cursor:pointer;white-space:nowrap}
.menu .drop{display:none;position:absolute;left:0;top:40px;min-width:132px;background:#e9edf2;
  border:1px solid #c9d2dd;box-shadow:0 4px 10px rgba(0,0,0,.18)}
.menu>li:hover .drop{display:block}
.menu .drop a{display:block;height:34px;line-height:34px;padding:0 24px;color:#1a5fb4;
  font-size:14px;white-space:nowrap;background:#e9edf2;border-bottom:1px solid #dde3ea}
.menu .drop a.muted{color:#6a7b90}
.footer{height:34px;line-height:34px;text-align:center;color:#8493a6;font-size:12px}
""".replace("FONTS", FONT_STACK)

REPORT_JS = """
function reportAction(action, lane, detail, extra) {
  var body = {action: action, lane: lane || '', detail: detail || ''};
  if (extra) { for (var k in extra) body[k] = extra[k]; }
  try {
    // Synchronous on purpose: the server has the action before the click handler returns,
    // even when a navigation follows at once.
    var x = new XMLHttpRequest();
    x.open('POST', '{{action_url}}', false);
    x.setRequestHeader('Content-Type', 'application/json');
    x.send(JSON.stringify(body));
    return x.status === 200 ? JSON.parse(x.responseText) : null;
  } catch (e) { return null; }
}
// A right click that reaches the page is logged: exitwatch's panes must keep them away.
document.addEventListener('mousedown', function (e) {
  if (e.button === 2) reportAction('right_click', '', 'on=' + e.target.tagName.toLowerCase());
}, true);
document.addEventListener('contextmenu', function (e) {
  reportAction('right_click', '', 'on=' + e.target.tagName.toLowerCase() + ' event=contextmenu');
}, true);
// A page the browser shows again from its back-forward cache asks the server for nothing.
window.addEventListener('pageshow', function (e) {
  if (e.persisted) reportAction('page_restored', '', 'path=' + location.pathname);
});
"""

MENU = (
    ("首页", MAIN_PATH, ()),
    ("运行状态", None, (("通道监控", MONITOR_PATH), ("在场车辆", None), ("设备状态", None),
                    ("岗亭值守", None))),
    ("收费管理", None, (("收费记录", None), ("免费放行记录", None), ("交班结算", None))),
    ("车辆管理", None, (("月租车辆", None), ("黑名单", None), ("访客预约", None))),
    ("报表统计", None, (("日报表", None), ("月报表", None), ("车流统计", None))),
    ("系统设置", None, (("车场信息", None), ("通道设置", None), ("用户管理", None))),
)


def header_html(user, welcome, other_greeting=None):
    """The logged-in header. Only the exit page greets with 欢迎您: the login waits for that
    text to know the exit page is showing. `other_greeting` replaces it (a vendor's own words)."""
    greeting = (("%s，<b>%s</b>！" % (esc(CHOSEN["welcome"]), esc(user))) if welcome
                else ("当前用户：%s" % esc(user)))
    if welcome and other_greeting is not None:
        greeting = esc(other_greeting)
    return ('<span class="logo">P</span><span class="brand-name">%s</span>'
            '<span class="brand-sep"></span><span class="brand-sub">%s</span>'
            % (VENDOR_NAME, PLATFORM_NAME), greeting)


def menu_html():
    items = []
    for caption, href, entries in MENU:
        if not entries:
            items.append('<li><a class="tab" href="%s">%s</a></li>' % (href, caption))
            continue
        drop = "".join('<li><a href="%s"%s>%s</a></li>'
                       % (target or "#", "" if target else ' class="muted"', name)
                       for name, target in entries)
        # The tab is no link: it opens its list on hover, and clicking it changes nothing.
        items.append('<li><span class="tab">%s</span><ul class="drop">%s</ul></li>'
                     % (caption, drop))
    return '<ul class="menu">%s</ul>' % "".join(items)


# The looks the site can be drawn in. The second changes only style rules, after every page's
# own, so each page keeps its documents (what exitwatch reads by position) and only its pixels
# change: the login button and the menu take other colours, font sizes and places.
LOOKS = {
    "first": "",
    "second": """
.login-box{right:420px;top:110px}
.login-btn{width:186px;height:46px;border-radius:2px;background:#2e7d32;color:#fffde7;
  font:19px/46px FONTS;letter-spacing:6px}
.menubar{background:#5b2c6f;padding-left:96px}
.menu .tab{height:40px;line-height:40px;padding:0 30px;color:#ffe082;font-size:17px}
.menu .drop{min-width:150px;background:#fff8e1;border-color:#d7ccc8}
.menu .drop a{padding:0 30px;color:#6d4c41;font-size:15px;background:#fff8e1;border-bottom-color:#efe5d5}
""".replace("FONTS", FONT_STACK),
}
LOOK = {"css": ""}  # set once at start from --look


def page_shell(title, css, body, script=""):
    return ('<!DOCTYPE html><html lang="zh-CN"><head><meta charset="utf-8">'
            '<meta http-equiv="X-UA-Compatible" content="IE=edge">'
            '<title>%s</title><style>%s%s%s</style></head><body>%s%s</body></html>'
            % (esc(title), BASE_CSS, css, LOOK["css"], body,
               ("<script>%s</script>" % script) if script else ""))
