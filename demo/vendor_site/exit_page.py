"""The exit page: both lanes with each field at the DIV exitwatch reads, and the script that polls for them."""

import datetime
import json

from .basics import (CHANNELS, CHOICE_PATH, FIELD_POSITIONS, LANE_ORDER, LANES, MONITOR_DATA_PATH,
                     RELEASE_REASONS, START_MONITOR_DIV, STATUS_DIV, TIME_FORMAT, VENDOR_NAME, esc,
                     fill, now_text)
from .lanes import lane_payments, page_data
from .page_kit import FONT_STACK, REPORT_JS, PageBuilder, header_html, menu_html, page_shell


MONITOR_CSS = """
.page{padding:12px 16px 0}
.crumb{color:#6a7b90;font-size:13px;margin-bottom:8px}
.toolbar{display:flex;align-items:center;gap:28px;background:#fff;border-radius:4px;padding:8px 16px;
  box-shadow:0 1px 3px rgba(0,0,0,.08);margin-bottom:12px}
.tb-group{display:flex;align-items:center;gap:10px;white-space:nowrap}
.tb-label{color:#6a7b90}
.channels td{padding:0 10px 0 0}
.channels input{vertical-align:middle;margin:0 4px 0 0}
.seg{display:flex;border:1px solid #1e6fd9;border-radius:3px;overflow:hidden}
.seg span{padding:1px 12px;color:#1e6fd9}.seg span.on{background:#1e6fd9;color:#fff}
.clock{font-family:Consolas,"DejaVu Sans Mono",monospace;color:#1d2c3e}
.tb-right{margin-left:auto}
.btn-div{width:108px;height:32px;line-height:32px;text-align:center;border-radius:4px;color:#fff;
  background:#19a974;cursor:pointer;user-select:none}
.btn-div.on{background:#13865c}
.lanes{display:flex;gap:14px}
.lane{flex:1;background:#fff;border-radius:4px;box-shadow:0 1px 3px rgba(0,0,0,.1);overflow:hidden;
  border:1px solid #d5dde7}
.lane-head{height:40px;line-height:40px;background:#2a6fd6;color:#fff;padding:0 16px;display:flex;
  justify-content:space-between;font-size:16px}
.lane-tag{font-size:12px;opacity:.8;margin-left:10px}
.lane-state{font-size:13px;background:rgba(255,255,255,.2);border-radius:3px;padding:2px 10px;
  line-height:20px;margin-top:9px}
.lane[data-state=feedue] .lane-state{background:#e5534b}
.lane[data-state=noentry] .lane-state,.lane[data-state=noplate] .lane-state{background:#f0a020}
.lane[data-state=mobile] .lane-state{background:#19a974}
.lane-body{display:flex;gap:16px;padding:14px 16px}
.lane-left{width:46%}
.plate{height:56px;line-height:52px;text-align:center;font-size:30px;font-weight:bold;letter-spacing:3px;
  color:#fff;background:#0a4fa8;border:3px solid #fff;outline:2px solid #0a4fa8;border-radius:6px;
  margin:2px 2px 12px}
.lane[data-state=empty] .plate{background:#eef2f6;outline-color:#d5dde7}
.lane[data-state=noplate] .plate{background:#7d8a99;outline-color:#7d8a99}
.kv li{display:flex;height:30px;line-height:30px;border-bottom:1px dashed #e3e9f0}
.kv .k{width:120px;color:#6a7b90}
.kv .v{flex:1;color:#1d2c3e}
.approx{margin-top:10px;border:1px solid #f3d9a8;background:#fffaf0;border-radius:4px;min-height:74px;
  padding:6px 10px}
.approx-head{height:22px;color:#c77c00;font-weight:bold}
.approx-list{display:flex;gap:8px;flex-wrap:wrap;margin-top:4px}
.approx-item{min-width:84px;height:28px;line-height:26px;text-align:center;border:1px solid #f0c77a;
  border-radius:3px;color:#8a5a00;background:#fff}
.approx-item:empty{visibility:hidden}
.lane-right{flex:1}
.rec,.fee{border:1px solid #e3e9f0;border-radius:4px;padding:8px 12px;margin-bottom:10px}
.rec-title,.fee-title{font-weight:bold;color:#1d2c3e;margin-bottom:4px}
.rec-line{height:24px;color:#3b4b5e}
.fee-rule{color:#6a7b90;font-size:12px}
.fee-amount{height:44px;line-height:44px;font-size:28px;font-weight:bold;color:#e5534b}
.paytable{width:100%;border-collapse:collapse;font-size:12px;margin-top:4px}
.paytable th,.paytable td{border:1px solid #e3e9f0;padding:3px 6px;text-align:left}
.paytable th{background:#f7f9fc;color:#6a7b90;font-weight:normal}
.lane-actions{display:flex;gap:8px;padding:0 16px}
.btn{height:32px;padding:0 16px;border:0;border-radius:4px;color:#fff;font:14px FONTS;cursor:pointer;
  background:#1e6fd9}
.btn.free{background:#f0a020}.btn.gate{background:#7d8a99}
.lane-hint{padding:8px 16px;color:#c77c00;height:38px}
.lane-foot{background:#f7f9fc;border-top:1px solid #e3e9f0;padding:6px 16px;font-size:12px;color:#6a7b90;
  display:flex;gap:24px}
.bottom{display:flex;gap:14px;margin-top:12px}
.panel{background:#fff;border-radius:4px;box-shadow:0 1px 3px rgba(0,0,0,.1);border:1px solid #d5dde7}
.panel-title{height:36px;line-height:36px;padding:0 14px;border-bottom:1px solid #e3e9f0;font-weight:bold}
.records{flex:3}.devices{flex:2}
.rec-row{display:flex;height:28px;line-height:28px;border-bottom:1px solid #f0f3f7;font-size:13px}
.rec-row.head{background:#f7f9fc;color:#6a7b90}
.rec-cell{flex:1;padding:0 14px;white-space:nowrap;overflow:hidden}
.rec-cell:nth-child(4){flex:1.6}
.panel-foot{padding:6px 14px;color:#9aa8b8;font-size:12px}
.dev-grid{display:flex;flex-wrap:wrap;padding:8px}
.dev{width:33.33%;padding:6px 8px;font-size:12px;border-bottom:1px dashed #eef2f6}
.dev-name{color:#1d2c3e}.dev-addr{color:#9aa8b8}.dev-state{color:#19a974}
.dev-state.off{color:#e5534b}
.statusbar{position:sticky;bottom:0;margin-top:12px;height:30px;line-height:30px;background:#1d2c3e;
  color:#c9d6e6;font-size:12px;display:flex;gap:28px;padding:0 16px;z-index:20}
.conn{color:#7ee2b8}
.mask{position:fixed;left:0;top:0;right:0;bottom:0;background:rgba(10,25,45,.45);z-index:100}
.dialog{position:absolute;left:50%;top:160px;width:460px;margin-left:-230px;background:#fff;border-radius:6px;
  box-shadow:0 10px 30px rgba(0,0,0,.35);overflow:hidden}
.dialog-title{height:42px;line-height:42px;background:#1e6fd9;color:#fff;padding:0 16px;font-size:15px}
.dialog-title a{float:right;color:#fff;font-size:20px}
.dialog-body{padding:14px 24px}
.dialog-plate{margin-bottom:8px;color:#1d2c3e}
.opt{height:30px;line-height:30px}
.opt input{vertical-align:middle;margin:0 8px 0 0}
.remark{margin-top:8px;display:flex;gap:8px;align-items:center}
.remark input{flex:1;height:28px;border:1px solid #c9d4e2;border-radius:3px;padding:0 8px}
.dialog-msg{height:22px;color:#e5534b;font-size:13px}
.dialog-foot{padding:0 24px 18px;text-align:right}
.dialog-foot a{display:inline-block;width:90px;height:32px;line-height:32px;text-align:center;border-radius:4px;
  margin-left:10px}
.dialog-foot .ok{background:#1e6fd9;color:#fff}.dialog-foot .cancel{background:#e9edf2;color:#3b4b5e}
""".replace("FONTS", FONT_STACK)

MONITOR_JS = """
var LANE_NAMES = {east: '东区出口', south: '南门出口'};
var FREE_BUTTONS = {east: 'outfreeid_2', south: 'outfreeid_3'};
var freeLane = '';

function fieldsNamed(name) { return document.querySelectorAll('[data-f="' + name + '"]'); }

function applyData(d) {
  var greeting = document.querySelector('.greeting');
  if (greeting && d.greeting !== null && d.greeting !== undefined && greeting.textContent !== d.greeting) {
    greeting.textContent = d.greeting;
  }
  var all = document.querySelectorAll('[data-f]');
  for (var i = 0; i < all.length; i++) {
    var key = all[i].getAttribute('data-f');
    if (key in d.texts && all[i].textContent !== d.texts[key]) all[i].textContent = d.texts[key];
  }
  for (var lane in d.states) {
    var box = document.querySelector('.lane[data-lane="' + lane + '"]');
    if (box && box.getAttribute('data-state') !== d.states[lane]) box.setAttribute('data-state', d.states[lane]);
    var table = document.querySelector('table[data-pay="' + lane + '"]');
    var rows = JSON.stringify(d.payments[lane]);
    if (table && table.getAttribute('data-rows') !== rows) {
      table.setAttribute('data-rows', rows);
      var body = table.tBodies[0];
      while (body.rows.length) body.deleteRow(0);
      var list = d.payments[lane];
      if (!list.length) {
        var empty = body.insertRow().insertCell();
        empty.colSpan = 2; empty.textContent = '暂无支付记录';
      }
      for (var r = 0; r < list.length; r++) {
        var row = body.insertRow();
        row.insertCell().textContent = list[r][0];
        row.insertCell().textContent = list[r][1];
      }
    }
  }
}

function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '{{data_url}}?t=' + Date.now(), true);
  x.timeout = 3000;
  x.onload = function () {
    // The session has ended: back to the login page, as the vendor's pages do.
    if (x.status === 401) { location.href = '/webpark/'; return; }
    if (x.status === 200) { try { applyData(JSON.parse(x.responseText)); } catch (e) {} }
  };
  x.send();
}

function pad(n) { return (n < 10 ? '0' : '') + n; }
function tickClock() {
  var d = new Date();
  var text = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
             pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
  var c = fieldsNamed('clock');
  for (var i = 0; i < c.length; i++) c[i].textContent = text;
}

function captionOf(box) {
  var next = box.nextElementSibling;
  return next ? next.textContent : '';
}

function tickChannel(box) {
  reportAction('channel_tick', '', 'id=' + box.id + ' channel=' + captionOf(box) + ' checked=' + box.checked);
}

function startMonitor(div) {
  div.className = 'btn-div on';
  reportAction('start_monitor', '', 'div=' + div.textContent);
}

function laneButton(button, lane) {
  reportAction('lane_button', lane, 'button=' + button.value);
}

function reasons() { return document.querySelectorAll('input[name="freeReason"]'); }

function openFree(lane) {
  freeLane = lane;
  var r = reasons();
  for (var i = 0; i < r.length; i++) r[i].checked = false;
  document.getElementById('freeLaneName').textContent = LANE_NAMES[lane];
  var plate = fieldsNamed(lane + '.plate');
  document.getElementById('freePlate').textContent = plate.length ? plate[0].textContent : '';
  document.getElementById('freeMsg').textContent = '';
  document.getElementById('freeMask').style.display = 'block';
  reportAction('free_button', lane, 'id=' + FREE_BUTTONS[lane]);
}

function closeFree() {
  document.getElementById('freeMask').style.display = 'none';
  freeLane = '';
}

// One reason per release: picking one clears the others. Runs on mouse-down, before a click
// would toggle the box itself.
function pickReason(box) {
  var r = reasons();
  for (var i = 0; i < r.length; i++) if (r[i] !== box) r[i].checked = false;
  reportAction('release_option', freeLane, 'id=' + box.id + ' label=' + captionOf(box) + ' checked=' + box.checked);
}

function confirmFree() {
  var ids = [], labels = [], r = reasons();
  for (var i = 0; i < r.length; i++) if (r[i].checked) { ids.push(r[i].id); labels.push(captionOf(r[i])); }
  var answer = reportAction('confirm', freeLane, '', {options: ids, labels: labels});
  if (!answer || answer.result !== 'released') {
    document.getElementById('freeMsg').textContent =
        !answer ? '服务器无响应，请重试' : (answer.message || '放行失败');
    return false;
  }
  closeFree();
  poll();
  return true;
}

setInterval(poll, 1000);
setInterval(tickClock, 1000);
tickClock();
"""


def _record_rows(count):
    """Recent passes for the record list: deterministic sample traffic ending now."""
    provinces = "粤粤粤粤湘桂闽赣"
    letters = "ABCDEFGHJKLMNPQRSTUVWXYZ"
    channels = ("北门入口", "东区出口", "南门出口", "东区入口", "南门入口", "北门出口")
    kinds = ("临时车", "月租车", "临时车", "储值车", "临时车")
    now = datetime.datetime.now().replace(microsecond=0)
    rows = []
    seed = 12345
    for i in range(count):
        seed = (seed * 1103515245 + 12345) % (1 << 31)
        # Mostly digits, now and then one letter, as plates usually read.
        tail = "".join("0123456789"[(seed >> (4 * k)) % 10] for k in range(5))
        if seed % 3 == 0:
            spot = (seed >> 9) % 5
            tail = tail[:spot] + "ABCDEFGHJKLMNPQRSTUVWXYZ"[(seed >> 13) % 24] + tail[spot + 1:]
        plate = provinces[seed % 8] + letters[(seed >> 7) % 24] + tail
        channel = channels[(seed >> 3) % 6]
        direction = "入场" if "入口" in channel else "出场"
        when = (now - datetime.timedelta(minutes=3 * i + 1, seconds=seed % 60)).strftime(TIME_FORMAT)
        rows.append((plate, channel, direction, when, kinds[(seed >> 11) % 5]))
    return rows


DEVICE_PLACES = ("北门入口", "北门出口", "东区入口", "东区出口", "南门入口", "南门出口",
                 "西区入口", "西区出口", "地库入口", "地库出口", "访客入口", "访客出口")
DEVICE_KINDS = ("抓拍相机", "道闸控制器", "显示屏")


def render_monitor_page(snapshot, user):
    """The exit page, and where its fields are: data-f name -> DIV number."""
    texts = page_data(snapshot)["texts"]
    b = PageBuilder()
    logo, greeting = header_html(user, welcome=True, other_greeting=snapshot.get("greeting"))
    b.open("header", at=1)
    b.open("brand", at=2); b.raw(logo); b.close()
    b.open("header-tools", at=3)
    b.raw('<input type="text" name="plateSearch" placeholder="车牌查询"><span class="greeting">%s</span>'
          '<span>岗亭：东区岗亭</span><a href="/webpark/logout.do">退出</a>' % greeting)
    b.close()
    b.close()
    b.open("menubar", at=4); b.raw(menu_html()); b.close()
    b.open("page", at=5)
    b.div("crumb", "当前位置：运行状态 > 通道监控", at=6)
    b.open("toolbar", at=7)
    b.open("tb-group", at=8)
    b.raw('<span class="tb-label">监控通道</span><table class="channels"><tr>%s</tr></table>'
          % "".join('<td><input type="checkbox" id="%s" name="channel" value="%s" '
                    'onmousedown="tickChannel(this)"><span>%s</span></td>' % (cid, cid, name)
                    for cid, name in CHANNELS))
    b.close()
    b.open("tb-group", at=9)
    b.raw('<span class="tb-label">显示方式</span>')
    b.open("seg", at=10); b.raw('<span class="on">双通道</span><span>四通道</span>'); b.close()
    b.close()
    b.open("tb-group", at=11)
    b.raw('<span class="tb-label">当前时间</span>')
    b.div("clock", now_text(), field="clock", at=12)
    b.close()
    b.open("tb-group tb-right", at=13)
    b.div("btn-div", "开始监控", attrs='onclick="startMonitor(this)"', at=START_MONITOR_DIV)
    b.close()
    b.close()  # toolbar
    b.raw('<section class="lanes">')
    for lane_key in LANE_ORDER:
        _lane_block(b, lane_key, snapshot["lanes"][lane_key], texts)
    b.raw("</section>")
    _lower_panels(b)
    b.close()  # page
    b.open("statusbar", at=STATUS_DIV - 1)
    b.div("conn", texts["status"], field="status", at=STATUS_DIV)
    b.div("sb-item", "在线用户：%s" % user)
    b.div("sb-item", "系统版本：V5.2.0")
    b.div("sb-item", "技术支持：%s" % VENDOR_NAME)
    b.close()
    _free_panel(b)
    page = page_shell("通道监控", MONITOR_CSS, b.html(),
                      fill(REPORT_JS, action_url="/webpark/action")
                      + fill(MONITOR_JS, data_url=MONITOR_DATA_PATH))
    return page, b.positions


def _lane_block(b, lane_key, lane, texts):
    lane_info = LANES[lane_key]
    at = FIELD_POSITIONS[lane_key]
    first = at["plate"] - 2

    def field(name):
        return lane_key + "." + name

    b.open("lane", 'data-lane="%s" data-state="%s"' % (lane_key, lane["state"]), at=first)
    b.open("lane-head")
    b.raw('<span><span class="lane-name">%s</span><span class="lane-tag">出口 · 通道%s</span></span>'
          '<span class="lane-state" data-f="%s">%s</span>'
          % (lane_info["name"], lane_info["channel"], field("state_label"),
             esc(texts[field("state_label")])))
    b.close()
    # Layout wrappers are sections, not DIVs: the plate must be the DIV right after the head.
    b.raw('<section class="lane-body"><section class="lane-left">')
    b.div("plate", texts[field("plate")], field=field("plate"), at=at["plate"])
    b.raw('<ul class="kv"><li><span class="k">出场时间</span>')
    b.div("v", texts[field("exit_time")], field=field("exit_time"), at=at["exit_time"])
    b.raw('</li><li><span class="k">停车时长(分钟)</span>')
    b.div("v", texts[field("limit")], field=field("limit"), at=at["limit"])
    b.raw("</li></ul>")
    b.open("approx")
    b.div("approx-head", texts[field("approx_heading")], field=field("approx_heading"),
          at=at["approx_heading"])
    b.open("approx-list")
    for i in range(4):
        b.div("approx-item", texts[field("approx.%d" % i)], field=field("approx.%d" % i))
    b.close()
    b.close()  # approx
    b.raw('</section><section class="lane-right">')
    b.open("rec")
    b.div("rec-title", "入场信息")
    b.div("rec-line", texts[field("entry")], field=field("entry"), at=at["entry"])
    b.div("rec-line", texts[field("entry_channel")], field=field("entry_channel"))
    b.div("rec-line", texts[field("vehicle_type")], field=field("vehicle_type"))
    b.close()
    b.open("fee")
    b.div("fee-title", "收费信息")
    b.div("fee-rule", "收费标准：首小时5元，之后每小时2元，封顶30元")
    b.div("fee-amount", texts[field("amount")], field=field("amount"), at=at["amount"])
    payments = lane_payments(lane)
    rows = ("".join("<tr><td>%s</td><td>%s</td></tr>" % (esc(t), esc(d)) for t, d in payments)
            or '<tr><td colspan="2">暂无支付记录</td></tr>')
    b.raw('<table class="paytable" data-pay="%s" data-rows="%s"><thead><tr><th>支付时间</th>'
          '<th>支付明细</th></tr></thead><tbody>%s</tbody></table>'
          % (lane_key, esc(json.dumps(payments, ensure_ascii=False, separators=(",", ":"))), rows))
    b.close()  # fee
    b.raw("</section></section>")
    b.open("lane-actions")
    b.raw('<input type="button" class="btn free" id="%s" value="免费放行" onclick="openFree(\'%s\')">'
          % (lane_info["free_button"], lane_key))
    for caption, cls in (("收费放行", "btn"), ("手动开闸", "btn gate"), ("修正车牌", "btn")):
        b.raw('<input type="button" class="%s" value="%s" onclick="laneButton(this, \'%s\')">'
              % (cls, caption, lane_key))
    b.close()
    b.div("lane-hint", texts[field("hint")], field=field("hint"))
    b.div("lane-foot", "相机：在线　道闸：落杆　显示屏：在线", at=first + 23)
    b.close()  # lane


def _lower_panels(b):
    """The record list and the device grid: they fill the DIVs between the lanes and the status
    DIV, which must be number 400."""
    b.raw('<section class="bottom">')
    b.open("panel records", at=63)
    b.div("panel-title", "实时过车记录")
    b.open("rec-row head")
    for caption in ("车牌号码", "通道", "方向", "过车时间", "车辆类型"):
        b.div("rec-cell", caption)
    b.close()
    rows = _record_rows(30)
    for row in rows:
        b.open("rec-row")
        for cell in row:
            b.div("rec-cell", cell)
        b.close()
    b.div("panel-foot", "显示最近三十条过车记录")
    b.close()
    b.open("panel devices")
    b.div("panel-title", "设备状态")
    b.open("dev-grid")
    for i, (place, kind) in enumerate((p, k) for p in DEVICE_PLACES for k in DEVICE_KINDS):
        offline = place.startswith("西区入口")
        b.open("dev")
        b.div("dev-name", place + kind)
        b.div("dev-addr", "地址：10.10.%d.%d" % (i // 3 + 1, 11 + i % 3))
        b.div("dev-state off" if offline else "dev-state", "离线" if offline else "在线")
        b.close()
    b.close()
    b.close()
    b.raw("</section>")


def _free_panel(b):
    """The one release panel both free-exit buttons open; its check boxes follow the channel boxes."""
    b.open("mask", 'id="freeMask" style="display:none"')
    b.open("dialog")
    b.open("dialog-title")
    b.raw('免费放行 - <span id="freeLaneName"></span>'
          '<a href="javascript:void(0)" onclick="closeFree()">×</a>')
    b.close()
    b.open("dialog-body")
    b.open("dialog-plate")
    b.raw('车牌号码：<span id="freePlate"></span>')
    b.close()
    for rid, caption in RELEASE_REASONS:
        b.open("opt")
        b.raw('<input type="checkbox" id="%s" name="freeReason" value="%s" '
              'onmousedown="pickReason(this)"><span>%s</span>' % (rid, rid, caption))
        b.close()
    b.open("remark")
    b.raw('<span>备注</span><input type="text" name="freeRemark" placeholder="选填">')
    b.close()
    b.div("dialog-msg", "", attrs='id="freeMsg"')
    b.close()
    b.open("dialog-foot")
    b.raw('<a id="free_inputOK" class="ok" href="%s" onclick="return confirmFree()">确 定</a>'
          '<a class="cancel" href="javascript:void(0)" onclick="closeFree()">取 消</a>'
          % CHOICE_PATH)
    b.close()
    b.close()  # dialog
    b.close()  # mask
