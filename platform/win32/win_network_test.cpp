// Tests of the Windows network backend (WinINet transfers, the reachability check, ICMP echo)
// against loopback servers inside the test program that record the exact bytes of every request.
#include "platform/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/loopback_server_test.h"
#include "platform/win32/win_blocking_call.h"
#include "support/build_configuration.h"
#include "support/connectivity_probe.h"
#include "support/web_request.h"

// The tables below name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using loopback_test::ClosedPort;
using loopback_test::LoopbackServer;
using loopback_test::Response;
using loopback_test::TargetOf;
using loopback_test::TransferTo;

// A request as it arrived: its first line, its header lines in order, its body.
struct SentRequest {
  std::string requestLine;
  std::vector<std::string> headerLines;
  std::string body;
};

SentRequest Parse(const std::string& bytes) {
  SentRequest sent;
  const auto headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    ADD_FAILURE() << "no end of headers in: " << bytes;
    return sent;
  }
  std::size_t start = 0;
  while (start < headEnd) {
    const auto end = bytes.find("\r\n", start);
    const std::string line = bytes.substr(start, end - start);
    if (sent.requestLine.empty()) {
      sent.requestLine = line;
    } else {
      sent.headerLines.push_back(line);
    }
    start = end + 2;
  }
  sent.body = bytes.substr(headEnd + 4);
  return sent;
}

// What the request carried besides `callerLines`, which must arrive together and in order.
std::vector<std::string> LinesBesides(const SentRequest& sent,
                                      const std::vector<std::string>& callerLines) {
  std::vector<std::string> rest = sent.headerLines;
  if (!callerLines.empty()) {
    const auto at = std::search(rest.begin(), rest.end(), callerLines.begin(), callerLines.end());
    if (at == rest.end()) {
      ADD_FAILURE() << "the caller's header lines did not arrive together and in order";
      return rest;
    }
    rest.erase(at, at + static_cast<std::ptrdiff_t>(callerLines.size()));
  }
  std::sort(rest.begin(), rest.end());
  return rest;
}

const std::string kAgentLine = std::string("User-Agent: ") + support::kDefaultUserAgent;

// What goes on the wire for each verb, through the request helper. Besides the caller's lines
// WinINet adds Host, User-Agent (unless the caller's lines carry one), Content-Length for every
// verb but GET (0 for HEAD, whose body it never sends) and lines of its own, which the Linux
// backend does not add: Wine's WinINet adds "Cache-Control: no-cache" to every verb but GET
// (from INTERNET_FLAG_RELOAD). Windows' own WinINet also adds "Connection: Keep-Alive"; only a
// run on Windows shows its exact list, so this table holds Wine's.
TEST(WinNetworkTest, SendsTheComposedRequestForEachVerb) {
  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "done"); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  const std::string address = server.Base() + "/form?x=1";
  const std::vector<std::string> completed = {"Accept: */*", "Referer: " + address,
                                              "Accept-Language: zh-cn"};
  std::vector<std::string> completedPost = completed;
  completedPost.push_back("Content-Type: application/x-www-form-urlencoded");
  const std::string wineOwn = "Cache-Control: no-cache";
  const std::string longBody(1100000, 'x');
  struct Case {
    const char* name;
    support::WebRequestOptions options;
    std::string verb;
    std::vector<std::string> callerLines;  // as they arrive
    std::vector<std::string> addedLines;   // the backend's and WinINet's, in sorted order
    std::string sentBody;
    std::string answer = "done";
  };
  const Case cases[] = {
      {.name = "POST sends the post text with its type",
       .options = {.method = support::WebMethod::Post, .postText = "a=1"},
       .verb = "POST", .callerLines = completedPost,
       .addedLines = {wineOwn, "Content-Length: 3", host, kAgentLine}, .sentBody = "a=1"},
      {.name = "post bytes go as they are, NUL included",
       .options = {.method = support::WebMethod::Post, .postText = "a=1",
                   .postBytes = std::string("\0\xff", 2)},
       .verb = "POST", .callerLines = completedPost,
       .addedLines = {wineOwn, "Content-Length: 2", host, kAgentLine},
       .sentBody = std::string("\0\xff", 2)},
      {.name = "a long body goes whole",
       .options = {.method = support::WebMethod::Put, .postText = longBody},
       .verb = "PUT", .callerLines = completed,
       .addedLines = {wineOwn, "Content-Length: 1100000", host, kAgentLine}, .sentBody = longBody},
      {.name = "PUT with nothing to send still sends its empty body",
       .options = {.method = support::WebMethod::Put},
       .verb = "PUT", .callerLines = completed,
       .addedLines = {wineOwn, "Content-Length: 0", host, kAgentLine}},
      {.name = "DELETE without completed headers",
       .options = {.method = support::WebMethod::Delete, .postText = "id=4", .completeHeaders = false},
       .verb = "DELETE", .callerLines = {},
       .addedLines = {wineOwn, "Content-Length: 4", host, kAgentLine}, .sentBody = "id=4"},
      {.name = "HEAD sends no body and reads none",
       .options = {.method = support::WebMethod::Head, .postText = "a=1"},
       .verb = "HEAD", .callerLines = completed,
       .addedLines = {wineOwn, "Content-Length: 0", host, kAgentLine}, .answer = ""},
      {.name = "an unknown method number is GET, which sends no body",
       .options = {.method = static_cast<support::WebMethod>(9), .postText = "a=1"},
       .verb = "GET", .callerLines = completed, .addedLines = {host, kAgentLine}},
      // WinINet writes an empty header value with one space after the colon.
      {.name = "the agent comes from the headers, which carry it",
       .options = {.headers = "user-agent: Probe/1.0\r\nx-empty:", .completeHeaders = false},
       .verb = "GET", .callerLines = {"User-Agent: Probe/1.0", "X-Empty: "}, .addedLines = {host}},
      {.name = "cookies passed are sent as a header line, without the store's",
       .options = {.cookies = "a=0; c=3", .completeHeaders = false},
       .verb = "GET", .callerLines = {"Cookie: a=0; c=3"}, .addedLines = {host, kAgentLine}},
  };
  std::size_t count = 0;
  for (const Case& c : cases) {
    const support::WebResponse response = support::WebRequest(address, c.options);
    EXPECT_EQ(response.body, c.answer) << c.name;
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), ++count) << c.name;
    const SentRequest sent = Parse(requests.back());
    EXPECT_EQ(sent.requestLine, c.verb + " /form?x=1 HTTP/1.1") << c.name;
    EXPECT_EQ(LinesBesides(sent, c.callerLines), c.addedLines) << c.name << "\n" << requests.back().substr(0, 600);
    EXPECT_TRUE(sent.body == c.sentBody) << c.name << ": " << sent.body.size() << " body bytes sent";
  }
}

TEST(WinNetworkTest, ProbeNeedsTheMarkerAndAListener) {
  const std::string marker = config::ProbeMarker();
  LoopbackServer site([&](const std::string&) {
    return Response("503 Service Unavailable", "", "<button>" + marker + "</button>");
  });
  EXPECT_TRUE(support::ConnectivityProbeAt(site.Base(), marker)) << "the marker counts whatever the status";
  ASSERT_EQ(site.Requests().size(), 1u);
  EXPECT_EQ(Parse(site.Requests()[0]).requestLine, "GET / HTTP/1.1");

  LoopbackServer portal([](const std::string&) {
    return Response("200 OK", "", "<html>Please sign in to the network</html>");
  });
  EXPECT_FALSE(support::ConnectivityProbeAt(portal.Base(), marker));
  EXPECT_EQ(portal.Requests().size(), 1u);

  ClosedPort nothing;
  EXPECT_TRUE(platform::CheckConnection("127.0.0.1", site.port()));
  EXPECT_FALSE(platform::CheckConnection("127.0.0.1", nothing.port()));
  EXPECT_FALSE(platform::CheckConnection("127.0.0.1", 0));
  EXPECT_FALSE(platform::CheckConnection("", site.port()));
  EXPECT_FALSE(support::ConnectivityProbeAt("http://127.0.0.1:" + std::to_string(nothing.port()), marker));
}

// Only the final response's headers come back, as received, after a redirect to another path
// and then to another server.
TEST(WinNetworkTest, FollowsRedirectsAndKeepsTheFinalHeaders) {
  const std::string finalAnswer = Response("200 OK", "X-Final: yes\r\n", "arrived");
  LoopbackServer second([&](const std::string&) { return finalAnswer; });
  const std::string secondBase = second.Base();
  LoopbackServer first([&](const std::string& request) {
    if (TargetOf(request) == "/from") return Response("302 Found", "Location: /mid\r\n", "moved");
    return Response("302 Found", "Location: " + secondBase + "/to\r\n", "moved on");
  });

  const support::WebResponse followed = support::WebRequest(first.Base() + "/from");
  EXPECT_EQ(followed.body, "arrived");
  EXPECT_EQ(followed.headers, finalAnswer.substr(0, finalAnswer.find("\r\n\r\n") + 4));
  ASSERT_EQ(first.Requests().size(), 2u);
  EXPECT_EQ(TargetOf(first.Requests()[1]), "/mid");
  ASSERT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(TargetOf(second.Requests()[0]), "/to");

  const support::WebResponse stopped =
      support::WebRequest(first.Base() + "/from", {.noRedirect = true});
  EXPECT_EQ(stopped.body, "moved");
  EXPECT_EQ(stopped.headers,
            "HTTP/1.1 302 Found\r\nLocation: /mid\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(first.Requests().size(), 3u);
  EXPECT_EQ(second.Requests().size(), 1u);
}

// Without cookies of its own a request uses WinINet's store (which the browser panes share):
// what one answer set goes with the next request it applies to. Passing cookies leaves the
// store out both ways.
TEST(WinNetworkTest, CookieStoreServesRequestsWithoutCookies) {
  LoopbackServer server([](const std::string& request) {
    if (TargetOf(request) == "/store/set") return Response("200 OK", "Set-Cookie: kept=1; Path=/store\r\n", "");
    if (TargetOf(request) == "/store/own") return Response("200 OK", "Set-Cookie: other=5; Path=/store\r\n", "");
    return Response("200 OK", "", "");
  });
  support::WebRequest(server.Base() + "/store/set");
  support::WebRequest(server.Base() + "/store/get");
  const support::WebResponse own = support::WebRequest(server.Base() + "/store/own", {.cookies = "own=2"});
  support::WebRequest(server.Base() + "/store/get");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("\r\nCookie: kept=1\r\n"), std::string::npos) << requests[1];
  EXPECT_EQ(requests[2].find("kept=1"), std::string::npos) << requests[2];
  EXPECT_NE(requests[2].find("\r\nCookie: own=2\r\n"), std::string::npos) << requests[2];
  EXPECT_EQ(own.cookies, "other=5; own=2");
  EXPECT_EQ(requests[3].find("other=5"), std::string::npos) << "a request with its own cookies kept one in the store";
}

// The backend returns the headers whole, however long; the helper keeps at most 4999 bytes.
// The padding comes in lines of at most 1000 bytes: Wine's WinINet cuts a single header line
// at about 4 KB.
TEST(WinNetworkTest, LongHeadersComeWholeAndTheHelperCutsThem) {
  const auto answerWithHeadersOf = [](std::size_t size) {
    std::string headers = "Set-Cookie: k=1\r\n";
    std::size_t left = size - Response("200 OK", headers, "").size();
    while (left > 0) {
      const std::size_t line = std::min<std::size_t>(left, 1000);
      // "X-Pad: " and its line end take 9 bytes; a remainder too short for a line goes
      // into the previous one.
      if (line < 10) {
        headers.insert(headers.size() - 2, std::string(line, 'q'));
      } else {
        headers += "X-Pad: " + std::string(line - 9, 'p') + "\r\n";
      }
      left -= line;
    }
    return Response("200 OK", headers, "");
  };
  for (const std::size_t size : {4999u, 5000u, 9000u}) {
    const std::string answer = answerWithHeadersOf(size);
    ASSERT_EQ(answer.size(), size);
    LoopbackServer server([&](const std::string&) { return answer; });
    const std::string raw = platform::HttpTransfer(TransferTo(server.port(), "/long")).rawHeaders;
    EXPECT_TRUE(raw == answer) << size << ": " << raw.size() << " bytes, ending "
                               << raw.substr(raw.size() - std::min<std::size_t>(raw.size(), 60));
    const support::WebResponse response = support::WebRequest(server.Base() + "/long", {.cookies = ""});
    const bool kept = size <= 4999;
    EXPECT_TRUE(response.headers == (kept ? answer : "")) << size << ": " << response.headers.size();
    EXPECT_EQ(response.cookies, kept ? "k=1" : "") << size;
  }
}

TEST(WinNetworkTest, ReportsWhatWentWrong) {
  // The server announces 100 body bytes, sends 10 and closes: WinINet ends the read as if the
  // body were complete, so the backend compares with the announced length.
  LoopbackServer cut([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
  });
  const platform::HttpTransferResult partial = platform::HttpTransfer(TransferTo(cut.port()));
  EXPECT_TRUE(partial.connected);
  EXPECT_EQ(partial.body, "0123456789");
  EXPECT_NE(partial.error, "");
  EXPECT_EQ(partial.failure, platform::TransferFailure::kOther);
  EXPECT_TRUE(partial.rawHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << partial.rawHeaders;

  ClosedPort nothing;
  const platform::HttpTransferResult refused = platform::HttpTransfer(TransferTo(nothing.port()));
  EXPECT_FALSE(refused.connected);
  EXPECT_EQ(refused.body, "");
  EXPECT_NE(refused.error, "");
  EXPECT_EQ(refused.failure, platform::TransferFailure::kRefused);
  std::printf("  cut short: %s\n  refused: %s\n", partial.error.c_str(), refused.error.c_str());

  // A header line holding its own line break would smuggle a line into the request.
  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "x"); });
  platform::HttpTransferRequest smuggling = TransferTo(server.port());
  smuggling.headers = "X-A: 1\nX-Smuggled: 2";
  const platform::HttpTransferResult refusedLine = platform::HttpTransfer(smuggling);
  EXPECT_FALSE(refusedLine.connected);
  EXPECT_NE(refusedLine.error, "");
  EXPECT_EQ(refusedLine.failure, platform::TransferFailure::kOther);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(platform::HttpTransfer(TransferTo(server.port())).failure, platform::TransferFailure::kNone);
}

// The core's header text is GBK: its bytes go out and come back as they are. (WinINet narrows
// its wide header text with the system code page, 936 here as on the booth's Chinese Windows;
// on a Windows with another code page non-ASCII header bytes are WinINet's to choose.)
TEST(WinNetworkTest, GbkHeaderBytesGoBothWaysUnchanged) {
  ASSERT_EQ(GetACP(), 936u) << "the system code page of the booth (scripts/wine/run.sh sets it)";
  const std::string southExit = "X-Lane: 南门出口";
  LoopbackServer server([&](const std::string&) { return Response("200 OK", southExit + "\r\n", "done"); });
  platform::HttpTransferRequest request = TransferTo(server.port(), "/lane");
  request.headers = "X-Lane: 东区出口";
  const platform::HttpTransferResult result = platform::HttpTransfer(request);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("\r\nX-Lane: 东区出口\r\n"), std::string::npos);
  EXPECT_NE(result.rawHeaders.find("\r\n" + southExit + "\r\n"), std::string::npos);
}

TEST(WinNetworkTest, GoesThroughAnHttpProxy) {
  LoopbackServer proxy([](const std::string&) { return Response("200 OK", "", "via proxy"); });
  // The target is never contacted: the proxy answers for it.
  const support::WebResponse response =
      support::WebRequest("http://127.0.0.9:1/x", {.proxy = "127.0.0.1:" + std::to_string(proxy.port())});
  EXPECT_EQ(response.body, "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(Parse(proxy.Requests()[0]).requestLine, "GET http://127.0.0.9:1/x HTTP/1.1");
}

// The HTTPS server of scripts/wine/network_fixtures.sh, which answers with the bytes of the
// request it got. Its certificate is self-signed for another name: unknown authority and name
// mismatch, both of which must not fail a request.
int HttpsEchoPort() {
  const char* port = std::getenv("EXITWATCH_TEST_HTTPS_PORT");
  return port && *port ? std::atoi(port) : 0;
}

TEST(WinNetworkHttpsTest, ProbeSendsExactlyItsGetOverTls) {
  const int port = HttpsEchoPort();
  if (port == 0) GTEST_SKIP() << "no HTTPS server (run through network_fixtures.sh)";
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  // The echo holds its own request line: a marker only this request brings back.
  EXPECT_TRUE(platform::CheckConnection("127.0.0.1", port));
  EXPECT_TRUE(support::ConnectivityProbeAt(base, "GET / HTTP/1.1\r\n"));

  const support::WebResponse response = support::WebRequest(base + "/");
  EXPECT_EQ(response.body, "GET / HTTP/1.1\r\nHost: " + host + "\r\n" + kAgentLine +
                               "\r\nAccept: */*\r\nReferer: " + base +
                               "/\r\nAccept-Language: zh-cn\r\n\r\n");
  EXPECT_TRUE(response.headers.starts_with("HTTP/1.1 200 OK\r\n")) << response.headers;
}

// Redirects between http and https are followed alike, both ways.
TEST(WinNetworkHttpsTest, FollowsRedirectsBetweenHttpAndHttps) {
  const int port = HttpsEchoPort();
  if (port == 0) GTEST_SKIP() << "no HTTPS server (run through network_fixtures.sh)";
  const std::string secureBase = "https://127.0.0.1:" + std::to_string(port);
  LoopbackServer plain([&](const std::string& request) {
    if (TargetOf(request) == "/to-https") {
      return Response("302 Found", "Location: " + secureBase + "/arrived\r\n", "");
    }
    return Response("200 OK", "", "plain " + TargetOf(request));
  });

  const support::WebResponse toSecure = support::WebRequest(plain.Base() + "/to-https");
  EXPECT_TRUE(toSecure.body.starts_with("GET /arrived HTTP/1.1\r\n")) << toSecure.body;
  const support::WebResponse toPlain =
      support::WebRequest(secureBase + "/to-http?port=" + std::to_string(plain.port()));
  EXPECT_EQ(toPlain.body, "plain /from-https");
  EXPECT_EQ(plain.Requests().size(), 2u);
}

TEST(WinNetworkPingTest, LoopbackAnswersAndBadTargetsDoNot) {
  const int ms = platform::Ping("127.0.0.1", 2000);
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 2000);
  EXPECT_GE(platform::Ping("localhost", 2000), 0);
  EXPECT_EQ(platform::Ping("", 2000), -1);
  EXPECT_EQ(platform::Ping("127.0.0.1", 0), -1);
  // A name no resolver accepts (it holds spaces), so no DNS query leaves the machine.
  EXPECT_EQ(platform::Ping("no such host", 2000), -1);
}

// A loopback address whose echo requests are dropped on arrival (scripts/wine/network_fixtures.sh
// adds the rule around the run) gives no reply: the echo goes out and the wait runs to its end.
TEST(WinNetworkPingTest, SilentAddressGivesNoReply) {
  const char* silent = std::getenv("EXITWATCH_TEST_SILENT_PING_ADDRESS");
  if (!silent || !*silent) GTEST_SKIP() << "no address whose echo is dropped (run through network_fixtures.sh)";
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(platform::Ping(silent, 500), -1);
  EXPECT_GE(GetTickCount64() - start, 450u) << "the echo failed at once instead of going unanswered";
  EXPECT_GE(platform::Ping("127.0.0.1", 500), 0) << "the rule is for the silent address alone";
}

// Every call that may block runs on a worker thread and is waited for through the waiter the
// desktop puts in (the GUI thread's keeps the windows answering: gui_blocking_call_test.cpp).
struct WaiterLog {
  static std::vector<DWORD>& Waiters() {
    static std::vector<DWORD> threads;
    return threads;
  }
  static void Wait(HANDLE finished) {
    Waiters().push_back(GetCurrentThreadId());
    WaitForSingleObject(finished, INFINITE);
  }
};

TEST(WinNetworkTest, EveryCallThatMayBlockRunsOffTheAskingThreadThroughTheWaiter) {
  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "fine"); });
  std::vector<DWORD> workers;
  win32::SetBlockingCallWaiter(WaiterLog::Wait);
  WaiterLog::Waiters().clear();
  const int ms = platform::Ping("127.0.0.1", 2000);
  const bool reachable = platform::CheckConnection("127.0.0.1", server.port());
  const platform::HttpTransferResult result = platform::HttpTransfer(TransferTo(server.port()));
  // The worker is another thread: the call sees it as its own.
  DWORD worker = 0;
  win32::RunBlockingCall([&] { worker = GetCurrentThreadId(); });
  win32::SetBlockingCallWaiter(nullptr);

  EXPECT_GE(ms, 0);
  EXPECT_TRUE(reachable);
  EXPECT_EQ(result.body, "fine") << result.error;
  EXPECT_EQ(WaiterLog::Waiters(), std::vector<DWORD>(4, GetCurrentThreadId()));
  EXPECT_NE(worker, GetCurrentThreadId());
  EXPECT_NE(worker, 0u);

  // Without a waiter (a program without windows) the call runs where it is asked.
  win32::RunBlockingCall([&] { worker = GetCurrentThreadId(); });
  EXPECT_EQ(worker, GetCurrentThreadId());
  // An exception of the call comes back to the asker.
  win32::SetBlockingCallWaiter(WaiterLog::Wait);
  EXPECT_THROW(win32::RunBlockingCall([] { throw std::runtime_error("call failed"); }), std::runtime_error);
  win32::SetBlockingCallWaiter(nullptr);
}

}  // namespace
