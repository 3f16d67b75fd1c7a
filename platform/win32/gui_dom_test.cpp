// The document model over a scripted document of the tests' own, reached through the real lookup
// (a window of the browser's document window class answering "WM_HTML_GETOBJECT"): the finders'
// table in both document modes, the conversions, the stale-document rule, what a click's scripts
// raise, and the camera login and a no-entry release driven through the binding.
#include <gtest/gtest.h>

#include "platform/win32/gui_dom_scripted_document.h"

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/exit_lane.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/lane_cases.h"
#include "page/browser_panes.h"
#include "page/finder_cases.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/dom.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_browser_host.h"
#include "platform/win32/gui_test_windows.h"
#include "platform/win32/win_text.h"

namespace {

using win32::test::DocumentMode;
using win32::test::ScriptedBrowserWindow;
using win32::test::ScriptedPage;

// The GUI thread's apartment, as the browser control sets it up in the program.
struct Apartment {
  Apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Apartment() { CoUninitialize(); }
};

// A window standing for a pane: the browser's document window goes below it.
struct PaneWindow {
  HWND window = CreateWindowExW(0, L"STATIC", L"pane", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ~PaneWindow() { DestroyWindow(window); }
  platform::WindowId id() const { return win32::IdOfWindow(window); }
};

std::string ElementId(const platform::DomElement& element) { return element.IsEmpty() ? "none" : element.Get("id"); }

bool Logged(const ScriptedBrowserWindow& browser, const std::string& line) {
  const auto& log = browser.world().log;
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The log's lines that act on the page (not the documents shown).
std::vector<std::string> Actions(const ScriptedBrowserWindow& browser) {
  std::vector<std::string> actions;
  for (const auto& line : browser.world().log) {
    if (!line.starts_with("show ")) actions.push_back(line);
  }
  return actions;
}

const char* ModeName(DocumentMode mode) {
  switch (mode) {
    case DocumentMode::kLegacy: return "legacy mode (5 to 8)";
    case DocumentMode::kTransitional: return "mode 9 or 10";
    case DocumentMode::kStandards: return "standards mode (11)";
  }
  return "";
}

TEST(Win32Document, LookupGoesThroughTheBrowsersDocumentWindow) {
  Apartment apartment;
  PaneWindow empty;
  ASSERT_NE(empty.window, nullptr);
  EXPECT_EQ(platform::LookupDocument(empty.id()).status, platform::DocumentLookupStatus::kNoBrowser);
  EXPECT_EQ(platform::LookupDocument(platform::kNoWindow).status, platform::DocumentLookupStatus::kNoBrowser);

  PaneWindow silent;
  ScriptedBrowserWindow refusing(silent.window, ScriptedBrowserWindow::Answer::kZero);
  refusing.Show("<div>x</div>");
  EXPECT_EQ(platform::LookupDocument(silent.id()).status, platform::DocumentLookupStatus::kFailed);

  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  browser.Show(R"h(<div id="a">与服务器连接成功</div>)h");
  const platform::DocumentLookup below = platform::LookupDocument(pane.id());
  ASSERT_EQ(below.status, platform::DocumentLookupStatus::kFound);
  EXPECT_EQ(below.document.PageText(), "与服务器连接成功");
  // The document window itself names its document too.
  const platform::DocumentLookup itself = platform::LookupDocument(win32::IdOfWindow(browser.window()));
  ASSERT_EQ(itself.status, platform::DocumentLookupStatus::kFound);
  EXPECT_EQ(ElementId(itself.document.ElementAt("div", 0)), "a");

  // The driver: a browser that does not hand over its document leaves it without one.
  page::PageDriver driver;
  EXPECT_TRUE(driver.Attach(pane.id()));
  EXPECT_FALSE(driver.Attach(silent.id()));
  EXPECT_FALSE(driver.HoldsDocument());
}

TEST(Win32Document, ABrowserThatDoesNotAnswerIsGivenUp) {
  Apartment apartment;
  // The document window's thread stops answering for longer than the lookup waits.
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG awake = 0;
  HWND server = nullptr;
  struct Hang {
    HANDLE created;
    volatile LONG* awake;
    HWND* server;
  } hang{created, &awake, &server};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* data) -> DWORD {
        auto* hang = static_cast<Hang*>(data);
        ScriptedBrowserWindow browser(nullptr);
        browser.Show("<div>x</div>");
        *hang->server = browser.window();
        SetEvent(hang->created);
        Sleep(3000);
        InterlockedExchange(hang->awake, 1);
        return 0;
      },
      &hang, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(created, INFINITE);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(platform::LookupDocument(win32::IdOfWindow(server)).status, platform::DocumentLookupStatus::kFailed);
  EXPECT_EQ(InterlockedCompareExchange(&awake, 0, 0), 0);  // given up before the thread answered
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(created);
}

TEST(Win32Document, FinderRulesGiveWhatTheSimGivesInBothDocumentModes) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  for (DocumentMode mode : {DocumentMode::kLegacy, DocumentMode::kStandards}) {
    for (const auto& c : page::FinderCases()) {
      const char* modeName = mode == DocumentMode::kLegacy ? " (legacy mode)" : " (standards mode)";
      browser.Show(c.html, mode);
      page::PageDriver driver;
      ASSERT_TRUE(driver.Attach(pane.id())) << c.what << modeName;
      EXPECT_EQ(ElementId(driver.Find(c.kind, c.identifier, c.skip)), c.expected) << c.what << modeName;
    }
  }
}

TEST(Win32Document, ValuesReadAndWriteAsOnTheOtherEngines) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  for (DocumentMode mode : {DocumentMode::kLegacy, DocumentMode::kStandards}) {
    SCOPED_TRACE(mode == DocumentMode::kLegacy ? "legacy mode" : "standards mode");
    browser.Show(R"h(<input type="checkbox" id="c" checked tabindex="3" data-scroll="2.5" onmousedown="pick(this)">)h"
                 R"h(<input id="t" value="粤B12345"><div id="d" name="lane">x</div>)h",
                 mode);
    const platform::DomDocument document = platform::LookupDocument(pane.id()).document;
    const platform::DomElement box = document.ElementAt("input", 0);
    const platform::DomElement text = document.ElementAt("input", 1);
    const platform::DomElement div = document.ElementAt("div", 0);

    // Reads: booleans as "true"/"false", numbers in decimal, nothing as "", GBK texts.
    EXPECT_EQ(box.Get("checked"), "true");
    EXPECT_EQ(box.Get("tabIndex"), "3");
    EXPECT_EQ(box.Get("scrollTop"), "2.5");
    EXPECT_EQ(box.Get("title"), "");
    EXPECT_EQ(text.Get("onmousedown"), "");  // no handler: null
    EXPECT_EQ(text.Get("value"), "粤B12345");
    EXPECT_EQ(box.Get("type"), "checkbox");
    // A DIV's "name" is hidden from the properties in standards mode: read as the attribute.
    EXPECT_EQ(div.Get("name"), "lane");
    EXPECT_EQ(div.Get("missing"), "");

    // "checked" takes booleans only: the written texts are turned into one.
    const std::pair<const char*, const char*> checkedWrites[] = {
        {"false", "false"}, {"true", "true"}, {"", "false"}, {"checked", "true"}, {"0", "false"}};
    for (const auto& [written, read] : checkedWrites) {
      EXPECT_TRUE(box.Set("checked", written)) << written;
      EXPECT_EQ(box.Get("checked"), read) << written;
    }
    EXPECT_TRUE(Logged(browser, "put input#c.checked=true"));
    // Numbers go in as numbers; texts as they are; an attribute the mode hides as the attribute.
    EXPECT_TRUE(box.Set("tabIndex", "5"));
    EXPECT_TRUE(Logged(browser, "put input#c.tabIndex=5 (number)"));
    EXPECT_TRUE(text.Set("value", "京A00001"));
    EXPECT_EQ(text.Get("value"), "京A00001");
    EXPECT_TRUE(div.Set("name", "other"));
    EXPECT_EQ(div.Get("name"), "other");
    EXPECT_EQ(Logged(browser, "setAttribute div#d name=other"), mode == DocumentMode::kStandards);

    // An unknown method is no call.
    EXPECT_FALSE(box.Call("nosuch"));
    EXPECT_TRUE(box.Call("focus"));
    EXPECT_TRUE(Logged(browser, "focus input#c"));

    // fireEvent(name) where the mode has it, else a dispatched event.
    EXPECT_TRUE(box.FireEvent("onmousedown"));
    EXPECT_TRUE(Logged(browser, mode == DocumentMode::kLegacy ? "fireEvent input#c onmousedown"
                                                              : "dispatchEvent input#c mousedown (MouseEvents)"));
    EXPECT_TRUE(text.FireEvent("onchange"));
    EXPECT_TRUE(Logged(browser, mode == DocumentMode::kLegacy ? "fireEvent input#t onchange"
                                                              : "dispatchEvent input#t change (Event)"));
  }
}

// The mouse-down of the login's and the release's check boxes: fireEvent as documented (the
// event name alone) where the mode has it, and a created, dispatched event where it has none or
// where fireEvent fails for any reason. Handing fireEvent the element's handler, as an event
// object, fails in every mode that has it, and the mouse-down never ran.
TEST(Win32Document, AFiredEventIsCalledAsDocumentedAndDispatchedWhereThatFails) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  const char* page = R"h(<input type="checkbox" id="c" onmousedown="pick(this)">)h";
  struct Case {
    DocumentMode mode;
    bool fireEventFails;
    bool fired;
    std::vector<std::string> log;
  } cases[] = {
      {DocumentMode::kLegacy, false, true, {"fireEvent input#c onmousedown"}},
      {DocumentMode::kTransitional, false, true, {"fireEvent input#c onmousedown"}},
      {DocumentMode::kStandards, false, true, {"dispatchEvent input#c mousedown (MouseEvents)"}},
      {DocumentMode::kTransitional, true, true,
       {"fireEvent input#c onmousedown failed", "dispatchEvent input#c mousedown (MouseEvents)"}},
      // Nothing to fall back on in the oldest modes: the call reports the failure.
      {DocumentMode::kLegacy, true, false, {"fireEvent input#c onmousedown failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ModeName(c.mode)) + (c.fireEventFails ? ", fireEvent failing" : ""));
    browser.Show(page, c.mode);
    browser.world().fireEventFails = c.fireEventFails;
    browser.world().log.clear();
    const platform::DomElement box = platform::LookupDocument(pane.id()).document.ElementAt("input", 0);
    EXPECT_EQ(box.FireEvent("onmousedown"), c.fired);
    EXPECT_EQ(Actions(browser), c.log);
  }
  browser.world().fireEventFails = false;

  // Through the page driver, as the automatic login ticks its check boxes.
  for (DocumentMode mode : {DocumentMode::kLegacy, DocumentMode::kTransitional, DocumentMode::kStandards}) {
    SCOPED_TRACE(ModeName(mode));
    browser.Show(page, mode);
    browser.world().log.clear();
    page::PageDriver driver;
    ASSERT_TRUE(driver.Attach(pane.id()));
    EXPECT_TRUE(driver.CheckOption("c", 0, true));
    EXPECT_EQ(Actions(browser), (std::vector<std::string>{
                                    "put input#c.checked=true",
                                    mode == DocumentMode::kStandards ? "dispatchEvent input#c mousedown (MouseEvents)"
                                                                     : "fireEvent input#c onmousedown",
                                }));
  }
}

// Every completed page's document mode goes to the log, and the self-check reports the vendor
// page's: read from the document as the browser's own script sees it.
TEST(Win32Document, TheDocumentModeIsReadFromTheDocument) {
  const std::pair<DocumentMode, int> modes[] = {
      {DocumentMode::kLegacy, 8}, {DocumentMode::kTransitional, 10}, {DocumentMode::kStandards, 11}};
  for (const auto& [mode, number] : modes) {
    SCOPED_TRACE(ModeName(mode));
    auto page = std::make_shared<ScriptedPage>();
    page->mode = mode;
    page->world = std::make_shared<win32::test::ScriptedWorld>();
    IDispatch* made = win32::test::MakeScriptedDocument(page);
    EXPECT_EQ(win32::DocumentModeOf(made), number);
    made->Release();
  }
  EXPECT_EQ(win32::DocumentModeOf(nullptr), 0);
}

TEST(Win32Document, ElementsOfAReplacedDocumentReadEmptyAndActOnNothing) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  browser.Show(R"h(<div id="a">x</div><input type="checkbox" id="c"><a id="go" href="/webpark/next.html">next</a>)h");
  browser.Serve(L"http://127.0.0.1:8480/webpark/next.html", R"h(<div id="b">y</div>)h");
  page::PageDriver driver;
  ASSERT_TRUE(driver.Attach(pane.id()));
  const platform::DomElement div = driver.Find(page::ElementKind::kDiv, "1");
  const platform::DomElement box = driver.Find(page::ElementKind::kCheckBox, "c");
  const platform::DomElement link = driver.Find(page::ElementKind::kLink, "go");
  ASSERT_EQ(div.Get("innerText"), "x");

  // The link navigates the window in its click: what was found before reads as nothing.
  ASSERT_TRUE(link.Call("click"));
  browser.world().log.clear();
  EXPECT_EQ(div.Get("innerText"), "");
  EXPECT_FALSE(box.Set("checked", "checked"));
  EXPECT_FALSE(box.Call("click"));
  EXPECT_FALSE(box.FireEvent("onmousedown"));
  EXPECT_FALSE(link.Call("click"));
  EXPECT_EQ(driver.ReadPageText(), "");  // the held document is the old one until attached again
  EXPECT_EQ(driver.ReadDivText("1"), "");
  EXPECT_TRUE(Actions(browser).empty());

  EXPECT_TRUE(driver.Attach(pane.id()));
  EXPECT_EQ(driver.ReadDivText("1"), "y");
}

TEST(Win32Document, ANewWindowRequestOfAClickArrivesAfterTheCall) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  browser.Show(R"h(<a id="out" href="/webpark/view/inandoutpark/choiceinandout2.jsp">确定</a>)h");
  std::vector<std::string> delivered;
  bool deliveredInDomCall = true;
  // As the browser's host does with the request its sink receives inside the click; the page
  // then goes on dispatching messages inside the click, as a script's box or a busy page does.
  browser.world().newWindow = [&](const std::wstring& address) {
    win32::PostPaneEvent([&, address] {
      delivered.push_back(win32::WideToGbk(address));
      deliveredInDomCall = win32::InDomCall();
    });
    win32::test::PumpFor(100);
  };
  page::PageDriver driver;
  ASSERT_TRUE(driver.Attach(pane.id()));
  ASSERT_TRUE(driver.ClickLink("out", 0, false));
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(win32::test::PumpUntil([&] { return !delivered.empty(); }, 2000));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], "http://127.0.0.1:8480/webpark/view/inandoutpark/choiceinandout2.jsp");
  EXPECT_FALSE(deliveredInDomCall);
  EXPECT_EQ(Actions(browser), (std::vector<std::string>{"put a#out.target=_blank", "click a#out"}));
}

TEST(Win32Document, AnAlertDuringAClickIsAnsweredWithoutABox) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  browser.Show(R"h(<input type="button" id="save" value="保存" onclick="save()">)h");
  bool answer = false;
  bool inDomCall = false;
  browser.world().clicks[L"save()"] = [&](ScriptedPage&) {
    inDomCall = win32::InDomCall();
    answer = win32::AnswerScriptDialog(platform::Pane::kParking, win32::ScriptDialog::kAlert, L"保存成功");
  };
  win32::test::LogCapture log;
  page::PageDriver driver;
  ASSERT_TRUE(driver.Attach(pane.id()));
  ASSERT_TRUE(driver.ClickButton("save"));
  EXPECT_TRUE(inDomCall);
  EXPECT_TRUE(answer);
  win32::test::PumpFor(200);
  bool dialogLogged = false;
  for (const std::string& line : log.Lines()) {
    if (line.find("script-dialog") != std::string::npos) {
      dialogLogged = true;
      EXPECT_NE(line.find("\"during_dom_call\":true"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("notice"), std::string::npos) << line;  // no box went up afterwards either
  }
  EXPECT_TRUE(dialogLogged);
}

// The camera's login page and live page, laid out as the demo site's.
constexpr char kCameraLoginPage[] =
    R"h(<div class="cam-top"><div class="cam-logo"><span>IPC</span>网络摄像机 WEB 管理系统</div>)h"
    R"h(<div class="cam-nav">简体中文</div></div><div class="cam-login"><div class="cam-title">用户登录</div>)h"
    R"h(<form onsubmit="return false"><div class="cam-row"><label>设备地址</label>)h"
    R"h(<input type="text" name="devaddr" value="127.0.0.1:8481" readonly></div>)h"
    R"h(<div class="cam-row"><label>用户名</label><input type="text" name="username" id="username"></div>)h"
    R"h(<div class="cam-row"><label>密码</label><input type="password" name="password" id="password"></div>)h"
    R"h(<div class="cam-row"><label></label><input type="button" class="cam-btn" value="登录" onclick="camLogin()">)h"
    R"h(<input type="button" class="cam-btn gray" value="重置" onclick="camReset()"></div>)h"
    R"h(<div class="cam-msg" id="msg"></div></form></div>)h";

std::string CameraLivePage() {
  std::string html;
  for (int i = 1; i <= 16; ++i) {
    html += R"h(<input type="button" class="tool" data-index=")h" + std::to_string(i) + R"h(" onclick="camTool(this)">)h";
  }
  for (int i = 1; i < 161; ++i) html += R"h(<div class="prm">参数</div>)h";
  return html + R"h(<div class="video" id="video1" onclick="camWindow(this)">视频窗口1</div>)h";
}

TEST(Win32Document, TheCameraLoginRunsThroughTheBinding) {
  Apartment apartment;
  win32::test::TestWindow host;
  ASSERT_NE(win32::test::ShowTestWindow(host, WS_OVERLAPPEDWINDOW, 0, 0, 0, 800, 600), nullptr);
  const platform::PaneDesign design{{0, 0, 800, 560}, true};
  win32::CreatePanes(host.window, design, design);
  ASSERT_NE(win32::PaneHandle(platform::Pane::kCamera), nullptr);
  {
    ScriptedBrowserWindow browser(win32::PaneHandle(platform::Pane::kCamera));
    browser.Show(kCameraLoginPage, DocumentMode::kLegacy, L"http://127.0.0.1:8481/");
    browser.Serve(L"http://127.0.0.1:8481/preview.html", CameraLivePage());
    // As the browser and its host do: a navigation completes later, and the completion reaches
    // the program as a pane event.
    browser.world().navigate = [&](const std::wstring& address) {
      browser.Navigate(address);
      win32::PostPaneEvent([address] { page::OnDocumentCompleted(platform::Pane::kCamera, win32::WideToGbk(address)); });
    };
    bool accepted = false;
    browser.world().clicks[L"camLogin()"] = [&](ScriptedPage& page) {
      accepted = win32::test::scripted::ById(page, L"username")->value == L"admin" &&
                 win32::test::scripted::ById(page, L"password")->value == L"k9063842";
      if (accepted) browser.world().navigate(L"http://127.0.0.1:8481/preview.html");
    };

    // The login page has completed. Its login button navigates; the live page completes inside
    // the login's wait, so the login runs once more afterwards, now on the live page.
    page::OnDocumentCompleted(platform::Pane::kCamera, "http://127.0.0.1:8481/");

    EXPECT_TRUE(accepted);
    EXPECT_EQ(Actions(browser), (std::vector<std::string>{
                                    "focus input#username",
                                    "put input#username.value=admin",
                                    "focus input#password",
                                    "put input#password.value=k9063842",
                                    "click input(4)",  // 登录, the first button
                                    // the login page is gone: its buttons 14 and DIV 161 act on nothing
                                    "click input(1)",  // the second run, on the live page
                                    "click input(14)",
                                    "click div#video1",
                                }));
  }
  win32::ForgetPanes();
  DestroyWindow(host.window);
}

TEST(Win32Document, ANoEntryReleaseOperatesTheFreeExitControlsThroughTheBinding) {
  Apartment apartment;
  PaneWindow pane;
  ScriptedBrowserWindow browser(pane.window);
  exit_page_fixture::Page exitPage;
  exitPage.south = exit_page_fixture::NoEntryLane();
  for (DocumentMode mode : {DocumentMode::kLegacy, DocumentMode::kTransitional, DocumentMode::kStandards}) {
    SCOPED_TRACE(ModeName(mode));
    browser.Show(exit_page_fixture::ExitPageHtml(exitPage), mode,
                 L"http://127.0.0.1:8480/webpark/view/inandoutpark/channelmonitor.jsp");
    browser.world().log.clear();
    bool confirmed = false;
    browser.world().clicks[L"return confirmFree()"] = [&](ScriptedPage&) {
      confirmed = win32::AnswerScriptDialog(platform::Pane::kParking, win32::ScriptDialog::kConfirm, L"确定放行？");
    };
    std::vector<std::string> requested;
    browser.world().newWindow = [&](const std::wstring& address) {
      win32::PostPaneEvent([&, address] { requested.push_back(win32::WideToGbk(address)); });
    };
    page::PageDriver driver;
    ASSERT_TRUE(driver.Attach(pane.id()));
    ASSERT_EQ(driver.ReadDivText("41"), "粤B67890");  // the south lane's plate field

    EXPECT_TRUE(monitor::AutoRelease(driver, monitor::kSouthGateExit, monitor::kNoEntryRelease));

    EXPECT_TRUE(confirmed);
    EXPECT_EQ(Actions(browser),
              (std::vector<std::string>{
                  "click input#outfreeid_3",
                  // "4" is the page's 4th check box (the first release reason, id "1"), reached
                  // before the 7th, whose id is "4"
                  "put input#1.checked=true",
                  mode == DocumentMode::kStandards ? "dispatchEvent input#1 mousedown (MouseEvents)"
                                                   : "fireEvent input#1 onmousedown",
                  "put a#free_inputOK.target=_blank",
                  "click a#free_inputOK",
              }));
    std::vector<std::string> ticked;  // the check boxes' states, in page order
    const platform::DomDocument document = platform::LookupDocument(pane.id()).document;
    for (std::size_t i = 0;; ++i) {
      const platform::DomElement input = document.ElementAt("input", i);
      if (input.IsEmpty()) break;
      if (input.Get("type") == "checkbox") ticked.push_back(input.Get("checked"));
    }
    EXPECT_EQ(ticked, (std::vector<std::string>{"false", "false", "false", "true", "false", "false", "false", "false"}));
    EXPECT_TRUE(win32::test::PumpUntil([&] { return !requested.empty(); }, 2000));
    EXPECT_EQ(requested, (std::vector<std::string>{"http://127.0.0.1:8480/webpark/view/inandoutpark/choiceinandout2.jsp"}));
  }
}

}  // namespace
