// Tests of the web request helper, the connectivity probe and ping on the Linux backend, against
// loopback HTTP and HTTPS servers that record the exact bytes of every request.
#include "support/web_request.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/common/loopback_server_test.h"
#include "platform/linux/linux_network.h"
#include "platform/network.h"
#include "support/build_configuration.h"
#include "support/connectivity_probe.h"

// The tables below name only the fields that differ from the defaults; GCC 12 warns about the
// fields left to their default member initializers, which is exactly what is meant here.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A server context with a fresh self-signed certificate for 127.0.0.1, made once per run.
SSL_CTX* SelfSignedServerContext() {
  static SSL_CTX* context = [] {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 60 * 60);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX* created = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(created, certificate);
    SSL_CTX_use_PrivateKey(created, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return created;
  }();
  return context;
}

// TLS over an accepted connection, with the self-signed certificate.
std::optional<loopback_test::Connection> TlsSession(int socket) {
  SSL* ssl = SSL_new(SelfSignedServerContext());
  SSL_set_fd(ssl, socket);
  if (SSL_accept(ssl) != 1) {  // the reachability check connects and leaves at once
    SSL_free(ssl);
    return std::nullopt;
  }
  return loopback_test::Connection{[ssl](char* buffer, int size) { return SSL_read(ssl, buffer, size); },
                                   [ssl](const char* data, int size) { return SSL_write(ssl, data, size); },
                                   [ssl] {
                                     SSL_shutdown(ssl);
                                     SSL_free(ssl);
                                   }};
}
const loopback_test::ServerOptions kTls{.handshake = TlsSession};

using loopback_test::ClosedPort;
using loopback_test::LoopbackServer;
using loopback_test::Response;
using loopback_test::TargetOf;

const std::string kAgentLine = std::string("User-Agent: ") + support::kDefaultUserAgent + "\r\n";

TEST(LinuxWebRequestTest, ProbeSendsExactlyItsGetOverTls) {
  const std::string marker = config::ProbeMarker();
  LoopbackServer server([&](const std::string&) {
    return Response("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                    "<button>" + marker + "</button>");
  }, kTls);
  EXPECT_TRUE(support::ConnectivityProbeAt(server.Base(), marker));

  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(requests[0], "GET / HTTP/1.1\r\nHost: " + host + "\r\n" + kAgentLine +
                             "Accept: */*\r\nReferer: https://" + host +
                             "/\r\nAccept-Language: zh-cn\r\n\r\n");
}

TEST(LinuxWebRequestTest, ProbeNeedsTheMarkerAndAListener) {
  const std::string marker = config::ProbeMarker();
  LoopbackServer portal([](const std::string&) {
    return Response("200 OK", "", "<html>Please sign in to the network</html>");
  }, kTls);
  EXPECT_FALSE(support::ConnectivityProbeAt(portal.Base(), marker));
  EXPECT_EQ(portal.Requests().size(), 1u);

  LoopbackServer errorPage([&](const std::string&) {
    return Response("503 Service Unavailable", "", "<b>" + marker + "</b>");
  }, kTls);
  EXPECT_TRUE(support::ConnectivityProbeAt(errorPage.Base(), marker))
      << "the marker counts whatever the status";

  ClosedPort nothing;
  EXPECT_FALSE(platform::CheckConnection("127.0.0.1", nothing.port()));
  EXPECT_FALSE(support::ConnectivityProbeAt(
      "https://127.0.0.1:" + std::to_string(nothing.port()), marker));
}

// What goes on the wire for each verb: the body follows every verb but GET, and only a POST
// gets the form content type. curl's own Accept, Expect and Content-Type never appear.
TEST(LinuxWebRequestTest, SendsTheComposedRequestForEachVerb) {
  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "done"); });
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string address = server.Base() + "/form?x=1";
  const std::string completed = "Accept: */*\r\nReferer: " + address +
                                "\r\nAccept-Language: zh-cn\r\n";
  const std::string formType = "Content-Type: application/x-www-form-urlencoded\r\n";
  const std::string longBody(1100000, 'x');
  struct Case {
    const char* name;
    support::WebRequestOptions options;
    std::string verb;
    std::string headerLines;  // after the request line and Host, up to the empty line
    std::string sentBody;
    std::string answer = "done";
  };
  const Case cases[] = {
      {.name = "POST sends the post text with its type",
       .options = {.method = support::WebMethod::Post, .postText = "a=1"},
       .verb = "POST", .headerLines = kAgentLine + completed + formType + "Content-Length: 3\r\n",
       .sentBody = "a=1"},
      {.name = "post bytes go as they are",
       .options = {.method = support::WebMethod::Post, .postText = "a=1",
                   .postBytes = std::string("\0\xff", 2)},
       .verb = "POST", .headerLines = kAgentLine + completed + formType + "Content-Length: 2\r\n",
       .sentBody = std::string("\0\xff", 2)},
      {.name = "a long body goes at once, without waiting for a 100 Continue",
       .options = {.method = support::WebMethod::Put, .postText = longBody},
       .verb = "PUT", .headerLines = kAgentLine + completed + "Content-Length: 1100000\r\n",
       .sentBody = longBody},
      {.name = "PUT with nothing to send still sends its empty body",
       .options = {.method = support::WebMethod::Put},
       .verb = "PUT", .headerLines = kAgentLine + completed + "Content-Length: 0\r\n"},
      {.name = "DELETE without completed headers",
       .options = {.method = support::WebMethod::Delete, .postText = "id=4",
                   .completeHeaders = false},
       .verb = "DELETE", .headerLines = kAgentLine + "Content-Length: 4\r\n", .sentBody = "id=4"},
      // HEAD goes without a body on this backend: curl's HEAD mode sends none and reads none.
      {.name = "HEAD reads no body",
       .options = {.method = support::WebMethod::Head, .postText = "a=1"},
       .verb = "HEAD", .headerLines = kAgentLine + completed, .answer = ""},
      {.name = "an unknown method number is GET",
       .options = {.method = static_cast<support::WebMethod>(9), .postText = "a=1"},
       .verb = "GET", .headerLines = kAgentLine + completed},
      {.name = "the agent comes from the headers, which carry it",
       .options = {.headers = "user-agent: Probe/1.0\r\nx-empty:", .completeHeaders = false},
       .verb = "GET", .headerLines = "User-Agent: Probe/1.0\r\nX-Empty:\r\n"},
      {.name = "cookies passed are sent as a header line",
       .options = {.cookies = "a=0; c=3", .completeHeaders = false},
       .verb = "GET", .headerLines = kAgentLine + "Cookie: a=0; c=3\r\n"},
  };
  std::size_t count = 0;
  for (const Case& c : cases) {
    const support::WebResponse response = support::WebRequest(address, c.options);
    EXPECT_EQ(response.body, c.answer) << c.name;
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), ++count) << c.name;
    const std::string& sent = requests.back();
    const std::size_t headEnd = sent.find("\r\n\r\n") + 4;
    EXPECT_EQ(sent.substr(0, headEnd),
              c.verb + " /form?x=1 HTTP/1.1\r\nHost: " + host + "\r\n" + c.headerLines + "\r\n")
        << c.name;
    EXPECT_TRUE(sent.compare(headEnd, std::string::npos, c.sentBody) == 0)
        << c.name << ": " << sent.size() - headEnd << " body bytes sent";
  }
}

TEST(LinuxWebRequestTest, AddressWithoutPathAsksForRoot) {
  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "root"); }, kTls);
  // No path and no trailing slash; the port written in the address is the one connected to.
  EXPECT_EQ(support::WebRequest(server.Base()).body, "root");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(TargetOf(server.Requests()[0]), "/");
  EXPECT_EQ(support::UrlPort(server.Base()), server.port());
}

TEST(LinuxWebRequestTest, ReturnsFinalHeadersAndTheirCookies) {
  LoopbackServer server([](const std::string& request) {
    if (TargetOf(request) == "/merge") {
      return Response("200 OK", "Set-Cookie: a=1\r\nSet-Cookie: b=deleted\r\n", "merged");
    }
    return Response("200 OK", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n", "set");
  });
  // Passing cookies, even none, keeps these cookies out of the process-wide store.
  const support::WebResponse set = support::WebRequest(server.Base() + "/set", {.cookies = ""});
  EXPECT_EQ(set.body, "set");
  EXPECT_EQ(set.cookies, "a=1; b=2");
  EXPECT_TRUE(set.headers.starts_with("HTTP/1.1 200 OK\r\n")) << set.headers;
  EXPECT_NE(set.headers.find("\r\nSet-Cookie: b=2\r\n"), std::string::npos) << set.headers;
  EXPECT_TRUE(set.headers.ends_with("\r\n\r\n")) << set.headers;

  const support::WebResponse merged =
      support::WebRequest(server.Base() + "/merge", {.cookies = "a=0; c=3"});
  EXPECT_EQ(merged.cookies, "a=1; c=3");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(server.Requests()[1].find("\r\nCookie: a=0; c=3\r\n"), std::string::npos);
}

// The raw headers as received count byte for byte: 4999 of them are returned with their cookie,
// 5000 (which would leave no room for the closing zero byte of their buffer) are not.
TEST(LinuxWebRequestTest, HeadersUpTo4999BytesAreKept) {
  const auto headersOfSize = [](std::size_t size) {
    const std::string empty = Response("200 OK", "Set-Cookie: k=1\r\nX-Pad: \r\n", "");
    return "Set-Cookie: k=1\r\nX-Pad: " + std::string(size - empty.size(), 'p') + "\r\n";
  };
  for (const std::size_t size : {4998u, 4999u, 5000u, 5001u}) {
    const std::string expected = Response("200 OK", headersOfSize(size), "");
    ASSERT_EQ(expected.size(), size);
    LoopbackServer server([&](const std::string&) { return expected; });
    // Cookies passed (none) keep k=1 out of the store the other tests' requests use.
    const support::WebResponse response = support::WebRequest(server.Base() + "/", {.cookies = ""});
    const bool kept = size <= 4999;
    EXPECT_EQ(response.headers, kept ? expected : "") << size;
    EXPECT_EQ(response.cookies, kept ? "k=1" : "") << size;
  }
}

// Without cookies of its own a request uses the process-wide store: what one answer set goes
// with the next request it applies to. Passing cookies leaves the store out both ways.
TEST(LinuxWebRequestTest, CookieStoreServesRequestsWithoutCookies) {
  LoopbackServer server([](const std::string& request) {
    if (TargetOf(request) == "/store/set") {
      return Response("200 OK", "Set-Cookie: kept=1; Path=/store\r\n", "");
    }
    return Response("200 OK", "", "");
  });
  support::WebRequest(server.Base() + "/store/set");
  support::WebRequest(server.Base() + "/store/get");
  support::WebRequest(server.Base() + "/store/get", {.cookies = "own=2"});
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nCookie: kept=1\r\n"), std::string::npos) << requests[1];
  EXPECT_EQ(requests[2].find("kept=1"), std::string::npos) << requests[2];
  EXPECT_NE(requests[2].find("\r\nCookie: own=2\r\n"), std::string::npos) << requests[2];
}

TEST(LinuxWebRequestTest, FollowsRedirectsUnlessSwitchedOff) {
  LoopbackServer server([](const std::string& request) {
    if (TargetOf(request) == "/from") return Response("302 Found", "Location: /to\r\n", "moved");
    return Response("200 OK", "X-Final: yes\r\n", "arrived");
  });
  const support::WebResponse stopped =
      support::WebRequest(server.Base() + "/from", {.noRedirect = true});
  EXPECT_EQ(stopped.body, "moved");
  EXPECT_TRUE(stopped.headers.starts_with("HTTP/1.1 302 Found\r\n")) << stopped.headers;
  ASSERT_EQ(server.Requests().size(), 1u);

  const support::WebResponse followed = support::WebRequest(server.Base() + "/from");
  EXPECT_EQ(followed.body, "arrived");
  EXPECT_TRUE(followed.headers.starts_with("HTTP/1.1 200 OK\r\n")) << followed.headers;
  EXPECT_EQ(followed.headers.find("Location:"), std::string::npos) << followed.headers;
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(TargetOf(requests[1]), "/from");
  EXPECT_EQ(TargetOf(requests[2]), "/to");
}

TEST(LinuxWebRequestTest, GoesThroughAnHttpProxy) {
  LoopbackServer proxy([](const std::string&) { return Response("200 OK", "", "via proxy"); });
  // The target is never contacted: the proxy answers for it.
  const support::WebResponse response = support::WebRequest(
      "http://127.0.0.9:1/x", {.proxy = "127.0.0.1:" + std::to_string(proxy.port())});
  EXPECT_EQ(response.body, "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_TRUE(proxy.Requests()[0].starts_with("GET http://127.0.0.9:1/x HTTP/1.1\r\n"))
      << proxy.Requests()[0];
}

// A line break of its own in a header line, the agent or the verb would smuggle a line into the
// request: nothing is sent.
TEST(LinuxWebRequestTest, TransferRefusesTextsThatBreakTheirLine) {
  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "x"); });
  platform::HttpTransferRequest request;
  request.url = server.Base() + "/";
  request.host = "127.0.0.1";
  request.port = server.port();
  for (auto breakLine : {+[](platform::HttpTransferRequest& r) { r.headers = "X-A: 1\nX-Smuggled: 2"; },
                         +[](platform::HttpTransferRequest& r) { r.userAgent = "Agent\r\nX-Smuggled: 2"; },
                         +[](platform::HttpTransferRequest& r) { r.verb = "GET\r\nX-Smuggled: 2"; }}) {
    platform::HttpTransferRequest broken = request;
    breakLine(broken);
    const platform::HttpTransferResult result = platform::HttpTransfer(broken);
    EXPECT_FALSE(result.connected);
    EXPECT_FALSE(result.error.empty());
  }
  EXPECT_TRUE(server.Requests().empty());

  ClosedPort nothing;
  request.headers = "";
  request.port = nothing.port();
  const platform::HttpTransferResult refused = platform::HttpTransfer(request);
  EXPECT_FALSE(refused.connected);
  EXPECT_EQ(refused.body, "");
  EXPECT_FALSE(refused.error.empty());
}

// Why no answer came, in the terms a booth check reports: nothing listening, nothing answering
// within the request's time-out, a request that could not be made.
TEST(LinuxWebRequestTest, TransferSaysWhyNoAnswerCame) {
  platform::HttpTransferRequest request;
  request.host = "127.0.0.1";
  request.timeoutMs = 1000;

  ClosedPort nothing;
  request.port = nothing.port();
  EXPECT_EQ(platform::HttpTransfer(request).failure, platform::TransferFailure::kRefused);

  // Listening, so the connection is made, but never read from or answered.
  const loopback_test::SilentListener silent;
  request.port = silent.port();
  const std::uint64_t started = platform::MonotonicMilliseconds();
  const platform::HttpTransferResult timedOut = platform::HttpTransfer(request);
  const std::uint64_t tookMs = platform::MonotonicMilliseconds() - started;
  EXPECT_EQ(timedOut.failure, platform::TransferFailure::kTimedOut) << timedOut.error;
  EXPECT_LT(tookMs, 10000u) << "the request's own time-out, not the backend's minute";

  request.verb = "GET\r\nX: 1";
  EXPECT_EQ(platform::HttpTransfer(request).failure, platform::TransferFailure::kOther);

  LoopbackServer server([](const std::string&) { return Response("200 OK", "", "x"); });
  request.verb = "GET";
  request.port = server.port();
  EXPECT_EQ(platform::HttpTransfer(request).failure, platform::TransferFailure::kNone);
}

TEST(LinuxPingTest, LoopbackAnswers) {
  EXPECT_GE(platform::Ping("127.0.0.1", 2000), 0);
  EXPECT_EQ(platform::Ping("", 2000), -1);
  EXPECT_EQ(platform::Ping("127.0.0.1", 0), -1);
}

// Each way of pinging answers for loopback where the machine allows it; a way that is not
// available here must say so rather than report a lost echo.
TEST(LinuxPingTest, EachWayAnswersWhereAvailable) {
  struct Way {
    const char* name;
    linux_network::PingAttempt (*ping)(const std::string&, int);
  };
  const Way ways[] = {
      {"datagram socket", linux_network::PingWithDatagramSocket},
      {"raw socket", linux_network::PingWithRawSocket},
      {"ping command", linux_network::PingWithCommand},
  };
  int usable = 0;
  for (const Way& way : ways) {
    const linux_network::PingAttempt attempt = way.ping("127.0.0.1", 2000);
    if (!attempt.usable) {
      std::printf("  (%s: not available on this machine)\n", way.name);
      continue;
    }
    ++usable;
    EXPECT_GE(attempt.ms, 0) << way.name;
    EXPECT_LE(attempt.ms, 2000) << way.name;
    EXPECT_FALSE(way.ping("not-an-address", 2000).usable) << way.name;
  }
  EXPECT_GE(usable, 1) << "no way to ping is available";
}

}  // namespace
