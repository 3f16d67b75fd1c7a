// The vendor's exit page as the monitor's tests and benchmarks see it: both lanes with every
// field at its DIV position, the payment tables, the free-exit controls and the status DIV 400,
// built as the sim's HTML subset; and the error page the vendor's server shows when it fails.
//
// The DIVs are numbered the way the page driver counts them (every DIV in document order):
//   1-14     header, menu bar, tool bar (channel check boxes "1"-"3" in table 1, DIV 14 "开始监控")
//   15-38    east lane:  plate 17, exit time 18, limit 19, heading 21, entry 29, amount 35
//   39-62    south lane: plate 41, exit time 42, limit 43, heading 45, entry 53, amount 59
//   63-398   recent passes (30 rows) and the device grid
//   399-403  status bar, the status text in DIV 400
//   404-416  the free-exit panel: release check boxes "1"-"5" (the 4th-8th check boxes of the
//            page), the confirming link "free_inputOK"
// then, when asked, filler DIVs up to a given count. The east payment table is table 2, the
// south one table 3. No DIV text equals an identifier the monitor reads, as on the real page.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace exit_page_fixture {

// What one lane of the page shows. Each text is exactly what its DIV reads.
struct Lane {
  std::string plate;
  std::string exitTime;
  std::string limit;
  std::string approximateHeading;
  std::string entry;
  std::string amount;
  std::vector<std::string> payments;  // details in the lane's payment table
};

inline constexpr const char* kToday = "2024-03-08";  // the sim clock's first day

inline Lane EmptyLane() { return {}; }

inline Lane FeeDueLane(std::string plate = "粤B12345", std::string amount = "应收:5元", std::string limit = "15",
                       std::string exitTime = "2024-03-08 14:04:58") {
  return {std::move(plate), std::move(exitTime), std::move(limit), "", "入场:2024-03-08 13:49:58", std::move(amount), {}};
}

inline Lane NoEntryLane(std::string plate = "粤B67890") {
  return {std::move(plate), "2024-03-08 14:04:58", "0", "可选近似车牌", "入场:", "应收:0元", {}};
}

inline Lane NoPlateLane() { return {"无牌车", "2024-03-08 14:04:58", "0", "可选近似车牌", "入场:", "应收:0元", {}}; }

struct Page {
  Lane east;
  Lane south;
  std::string status = "服务器连接正常";
  bool freeExitControls = true;  // the lane buttons "outfreeid_2"/"outfreeid_3" and the panel
  int padToDivs = 0;             // filler DIVs appended until the page has this many
};

namespace detail {

// Markup for a text that a DIV's innerText gives back byte for byte: blanks are written as
// &nbsp;, which rendering neither collapses nor trims (a field may start with a blank).
inline std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case ' ': out += "&nbsp;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Writes the page in document order and checks that the fields land on their numbers: a page
// whose DIVs moved would test nothing.
class Builder {
 public:
  void Raw(const std::string& markup) { html_ += markup; }
  void Open(const char* cls, int at = 0, const std::string& attributes = "") {
    ++divs_;
    if (at != 0 && divs_ != at) {
      std::fprintf(stderr, "exit page fixture: DIV \"%s\" is number %d, expected %d\n", cls, divs_, at);
      std::abort();
    }
    html_ += "<div class=\"";
    html_ += cls;
    html_ += "\"";
    if (!attributes.empty()) html_ += " " + attributes;
    html_ += ">";
  }
  void Close() { html_ += "</div>"; }
  void Div(const char* cls, const std::string& text, int at = 0, const std::string& attributes = "") {
    Open(cls, at, attributes);
    html_ += Escaped(text);
    Close();
  }
  int divs() const { return divs_; }
  std::string Take() { return std::move(html_); }

 private:
  std::string html_;
  int divs_ = 0;
};

inline void LaneBlock(Builder& b, const Lane& lane, const char* name, const char* channel, const char* freeButton,
                      int first, bool freeExitControls) {
  b.Open("lane", first);
  b.Open("lane-head");
  b.Raw(std::string("<span class=\"lane-name\">") + name + "</span><span class=\"lane-tag\">出口 · 通道" + channel +
        "</span><span class=\"lane-state\">" + (lane.amount.empty() ? "空闲" : "有车") + "</span>");
  b.Close();
  b.Raw("<section class=\"lane-body\"><section class=\"lane-left\">");
  b.Div("plate", lane.plate, first + 2);
  b.Raw("<ul class=\"kv\"><li><span class=\"k\">出场时间</span>");
  b.Div("v", lane.exitTime, first + 3);
  b.Raw("</li><li><span class=\"k\">停车时长(分钟)</span>");
  b.Div("v", lane.limit, first + 4);
  b.Raw("</li></ul>");
  b.Open("approx");
  b.Div("approx-head", lane.approximateHeading, first + 6);
  b.Open("approx-list");
  static const char* const kLookAlikes[] = {"粤B6789D", "粤B678S0", "粤B67B90", "粤B6Z890"};
  for (const char* plate : kLookAlikes) b.Div("approx-item", lane.approximateHeading.empty() ? "" : plate);
  b.Close();
  b.Close();
  b.Raw("</section><section class=\"lane-right\">");
  b.Open("rec");
  b.Div("rec-title", "入场信息");
  b.Div("rec-line", lane.entry, first + 14);
  b.Div("rec-line", lane.amount.empty() ? "" : "入场通道:北门入口");
  b.Div("rec-line", lane.amount.empty() ? "" : "车辆类型:临时车");
  b.Close();
  b.Open("fee");
  b.Div("fee-title", "收费信息");
  b.Div("fee-rule", "收费标准：首小时5元，之后每小时2元，封顶30元");
  b.Div("fee-amount", lane.amount, first + 20);
  std::string rows;
  for (const std::string& detail : lane.payments) {
    rows += "<tr><td>" + Escaped(lane.exitTime) + "</td><td>" + Escaped(detail) + "</td></tr>";
  }
  if (rows.empty()) rows = "<tr><td colspan=\"2\">暂无支付记录</td></tr>";
  b.Raw("<table class=\"paytable\"><thead><tr><th>支付时间</th><th>支付明细</th></tr></thead><tbody>" + rows +
        "</tbody></table>");
  b.Close();
  b.Raw("</section></section>");
  b.Open("lane-actions");
  if (freeExitControls) {
    b.Raw(std::string("<input type=\"button\" class=\"btn free\" id=\"") + freeButton +
          "\" value=\"免费放行\" onclick=\"openFree()\">");
  }
  b.Raw("<input type=\"button\" class=\"btn\" value=\"收费放行\"><input type=\"button\" class=\"btn gate\" "
        "value=\"手动开闸\"><input type=\"button\" class=\"btn\" value=\"修正车牌\">");
  b.Close();
  b.Div("lane-hint", lane.amount.empty() ? "通道空闲，等待车辆" : "请核对后处理");
  b.Div("lane-foot", "相机：在线　道闸：落杆　显示屏：在线", first + 23);
  b.Close();
}

// Recent passes and the device grid fill the DIVs between the lanes and the status bar.
inline void LowerPanels(Builder& b) {
  b.Raw("<section class=\"bottom\">");
  b.Open("panel records", 63);
  b.Div("panel-title", "实时过车记录");
  b.Open("rec-row head");
  for (const char* caption : {"车牌号码", "通道", "方向", "过车时间", "车辆类型"}) b.Div("rec-cell", caption);
  b.Close();
  static const char* const kChannels[] = {"北门入口", "东区出口", "南门出口", "东区入口", "南门入口", "北门出口"};
  static const char* const kKinds[] = {"临时车", "月租车", "临时车", "储值车", "临时车"};
  unsigned seed = 12345;
  for (int i = 0; i < 30; ++i) {
    seed = seed * 1103515245u + 12345u;
    char plate[32];
    std::snprintf(plate, sizeof plate, "粤%c%05u", "ABCDEFGHJKLMNPQRSTUVWXYZ"[(seed >> 7) % 24], (seed >> 3) % 100000);
    char when[32];
    const int minuteOfDay = 14 * 60 + 5 - (3 * i + 1);  // every three minutes back from 14:05
    std::snprintf(when, sizeof when, "2024-03-08 %02d:%02d:%02u", minuteOfDay / 60, minuteOfDay % 60, seed % 60);
    const char* channel = kChannels[(seed >> 3) % 6];
    b.Open("rec-row");
    b.Div("rec-cell", plate);
    b.Div("rec-cell", channel);
    b.Div("rec-cell", std::string(channel).find("入口") != std::string::npos ? "入场" : "出场");
    b.Div("rec-cell", when);
    b.Div("rec-cell", kKinds[(seed >> 11) % 5]);
    b.Close();
  }
  b.Div("panel-foot", "显示最近三十条过车记录");
  b.Close();
  b.Open("panel devices");
  b.Div("panel-title", "设备状态");
  b.Open("dev-grid");
  static const char* const kPlaces[] = {"北门入口", "北门出口", "东区入口", "东区出口", "南门入口", "南门出口",
                                        "西区入口", "西区出口", "地库入口", "地库出口", "访客入口", "访客出口"};
  static const char* const kDevices[] = {"抓拍相机", "道闸控制器", "显示屏"};
  int i = 0;
  for (const char* place : kPlaces) {
    for (const char* device : kDevices) {
      b.Open("dev");
      b.Div("dev-name", std::string(place) + device);
      b.Div("dev-addr", "地址：10.10." + std::to_string(i / 3 + 1) + "." + std::to_string(11 + i % 3));
      b.Div("dev-state", "在线");
      b.Close();
      ++i;
    }
  }
  b.Close();
  b.Close();
  b.Raw("</section>");
}

inline void FreeExitPanel(Builder& b) {
  b.Open("mask", 0, "id=\"freeMask\" style=\"display:none\"");
  b.Open("dialog");
  b.Open("dialog-title");
  b.Raw("免费放行 - <span id=\"freeLaneName\"></span><a href=\"javascript:void(0)\">×</a>");
  b.Close();
  b.Open("dialog-body");
  b.Open("dialog-plate");
  b.Raw("车牌号码：<span id=\"freePlate\"></span>");
  b.Close();
  static const char* const kReasons[] = {"无入场记录放行", "特殊车辆放行", "无牌车放行", "设备故障放行", "其他原因放行"};
  for (int r = 0; r < 5; ++r) {
    std::string id = std::to_string(r + 1);
    b.Open("opt");
    b.Raw("<input type=\"checkbox\" id=\"" + id + "\" name=\"freeReason\" value=\"" + id +
          "\" onmousedown=\"pickReason(this)\"><span>" + kReasons[r] + "</span>");
    b.Close();
  }
  b.Open("remark");
  b.Raw("<span>备注</span><input type=\"text\" name=\"freeRemark\" placeholder=\"选填\">");
  b.Close();
  b.Div("dialog-msg", "", 0, "id=\"freeMsg\"");
  b.Close();
  b.Open("dialog-foot");
  b.Raw("<a id=\"free_inputOK\" class=\"ok\" href=\"/webpark/view/inandoutpark/choiceinandout2.jsp\" "
        "onclick=\"return confirmFree()\">确 定</a><a class=\"cancel\" href=\"javascript:void(0)\">取 消</a>");
  b.Close();
  b.Close();
  b.Close();
}

}  // namespace detail

// A page the vendor's server shows when it fails: no lane fields, many DIVs of other text.
inline std::string ServerErrorPage() {
  std::string html = "<div><h1>HTTP Status 500 - Internal Server Error</h1></div>";
  for (int i = 1; i <= 450; ++i) {
    html += "<div>at org.example.Servlet.service(Servlet.java:" + std::to_string(i) + ")</div>";
  }
  return html;
}

inline std::string ExitPageHtml(const Page& page) {
  detail::Builder b;
  b.Raw("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>通道监控</title>"
        "<style>body{margin:0}</style></head><body>");
  b.Open("header", 1);
  b.Open("brand", 2);
  b.Raw("<span class=\"logo\">P</span><span class=\"brand-name\">北京蓝卡科技股份有限公司</span>"
        "<span class=\"brand-sub\">场库平台</span>");
  b.Close();
  b.Open("header-tools", 3);
  b.Raw("<input type=\"text\" name=\"plateSearch\" placeholder=\"车牌查询\"><span>欢迎您，<b>admin</b>！</span>"
        "<span>岗亭：东区岗亭</span><a href=\"/webpark/logout.do\">退出</a>");
  b.Close();
  b.Close();
  b.Open("menubar", 4);
  b.Raw("<ul class=\"menu\"><li><a class=\"tab\" href=\"/webpark/view/main.jsp\">首页</a></li><li><span "
        "class=\"tab\">运行状态</span><ul class=\"drop\"><li><a href=\"/webpark/view/inandoutpark/"
        "channelmonitor.jsp\">通道监控</a></li><li><a href=\"#\">在场车辆</a></li></ul></li><li><span "
        "class=\"tab\">收费管理</span></li><li><span class=\"tab\">系统设置</span></li></ul>");
  b.Close();
  b.Open("page", 5);
  b.Div("crumb", "当前位置：运行状态 > 通道监控", 6);
  b.Open("toolbar", 7);
  b.Open("tb-group", 8);
  b.Raw("<span class=\"tb-label\">监控通道</span><table class=\"channels\"><tr>"
        "<td><input type=\"checkbox\" id=\"1\" name=\"channel\" value=\"1\" onmousedown=\"tickChannel(this)\">"
        "<span>北门入口</span></td>"
        "<td><input type=\"checkbox\" id=\"2\" name=\"channel\" value=\"2\" onmousedown=\"tickChannel(this)\">"
        "<span>东区出口</span></td>"
        "<td><input type=\"checkbox\" id=\"3\" name=\"channel\" value=\"3\" onmousedown=\"tickChannel(this)\">"
        "<span>南门出口</span></td></tr></table>");
  b.Close();
  b.Open("tb-group", 9);
  b.Raw("<span class=\"tb-label\">显示方式</span>");
  b.Open("seg", 10);
  b.Raw("<span class=\"on\">双通道</span><span>四通道</span>");
  b.Close();
  b.Close();
  b.Open("tb-group", 11);
  b.Raw("<span class=\"tb-label\">当前时间</span>");
  b.Div("clock", "2024-03-08 14:05:09", 12);
  b.Close();
  b.Open("tb-group tb-right", 13);
  b.Div("btn-div", "开始监控", 14, "onclick=\"startMonitor(this)\"");
  b.Close();
  b.Close();
  b.Raw("<section class=\"lanes\">");
  detail::LaneBlock(b, page.east, "东区出口", "2", "outfreeid_2", 15, page.freeExitControls);
  detail::LaneBlock(b, page.south, "南门出口", "3", "outfreeid_3", 39, page.freeExitControls);
  b.Raw("</section>");
  detail::LowerPanels(b);
  b.Close();  // page
  b.Open("statusbar", 399);
  b.Div("conn", page.status, 400);
  b.Div("sb-item", "在线用户：admin");
  b.Div("sb-item", "系统版本：V5.2.0");
  b.Div("sb-item", "技术支持：北京蓝卡科技股份有限公司");
  b.Close();
  if (page.freeExitControls) detail::FreeExitPanel(b);
  if (b.divs() < page.padToDivs) {
    b.Raw("<section class=\"history\">");
    for (int n = 1; b.divs() < page.padToDivs; ++n) b.Div("hist-item", "历史记录第" + std::to_string(n) + "条");
    b.Raw("</section>");
  }
  b.Raw("<script>function openFree(){} function pickReason(b){} function confirmFree(){return true}</script>"
        "</body></html>");
  return b.Take();
}

}  // namespace exit_page_fixture
