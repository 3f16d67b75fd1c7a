// Tests of the web request helper and the connectivity probe on the sim's scripted network.
#include "support/web_request.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_network.h"
#include "support/build_configuration.h"
#include "support/connectivity_probe.h"

// The tables below name only the fields that differ from the defaults; GCC 12 warns about the
// fields left to their default member initializers, which is exactly what is meant here.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace support {
namespace {

class WebRequestTest : public ::testing::Test {
 protected:
  // Resetting before and after each test means every test starts with empty transfer and
  // connection-check logs and no scripted answers, and leaves none behind for the next one.
  void SetUp() override { sim::ResetNetwork(); }
  void TearDown() override { sim::ResetNetwork(); }
};

// MergeCookies puts the new pairs first and then the old pairs whose names the new text does not
// set. For example, "a=0; c=3" with "a=1; b=deleted" gives a=1 from the new text, drops b because
// its value is deleted, and then appends c=3, since only a was already set.
TEST(MergeCookiesTest, Table) {
  struct Case {
    const char* oldCookies;
    const char* newCookies;
    const char* merged;
  };
  // A lone "deleted" has no "=", so it is a name and not a deleted value. That is why the last row
  // keeps it while "s=deleted" goes.
  const Case cases[] = {
      // New values win, deleted ones go, old ones the response left alone follow the new ones.
      {"a=0; c=3", "a=1; b=deleted", "a=1; c=3"},
      {"x=1; y=2", "z=3", "z=3; x=1; y=2"},
      {"", "a=1; b=2", "a=1; b=2"},
      {"a=1; b=2", "", "a=1; b=2"},
      {"", "", ""},
      // Blanks around the texts and a final ";" are not pairs.
      {"  a=0; c=3;  ", " a=1; ", "a=1; c=3"},
      {"a=0;", "b=1;", "b=1; a=0"},
      // Names are compared trimmed and up to the first "="; a pair without "=" is its name.
      {"flag; a=0", "flag", "flag; a=0"},
      {"a=x=y", "a=z", "a=z"},
      // Exact duplicates are kept once, at their first place.
      {"c=3", "a=1; a=1; b=2", "a=1; b=2; c=3"},
      // An old cookie the response deleted is dropped, and so is an old "deleted" one.
      {"s=deleted; t=1", "", "t=1"},
      {"deleted", "", "deleted"},
  };
  for (const Case& c : cases) {
    // The message shows both inputs, because a failing row is otherwise hard to find in the table.
    EXPECT_EQ(MergeCookies(c.oldCookies, c.newCookies), c.merged)
        << "old \"" << c.oldCookies << "\" new \"" << c.newCookies << "\"";
  }
}

// NormaliseHeaderNames upper-cases the first letter of the name and each letter after a "-", up to
// the line's first colon. Lines are rejoined with "\r\n" and get no trailing line end.
TEST(NormaliseHeaderNamesTest, Table) {
  struct Case {
    const char* headers;
    const char* normalised;
  };
  // ": v" shows that a line whose name is empty still has a colon, so it is kept unchanged.
  const Case cases[] = {
      {"user-agent: X\r\naccept-language: zh-cn", "User-Agent: X\r\nAccept-Language: zh-cn"},
      {"x-forwarded-for: 10.0.0.1", "X-Forwarded-For: 10.0.0.1"},
      // Only first letters change; values, other letters and further colons are kept.
      {"aCCEPT: TEXT/html", "ACCEPT: TEXT/html"},
      {"host: a.b:8080", "Host: a.b:8080"},
      {"a--b: 1", "A--B: 1"},
      // Lines without a colon and empty lines are dropped, and so is the final line end.
      {"no colon here\r\nreferer: r\r\n\r\n", "Referer: r"},
      {"", ""},
      {"\r\n", ""},
      {": v", ": v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseHeaderNames(c.headers), c.normalised) << c.headers;
  }
}

// UrlHost lower-cases the host, while UrlPath keeps its case and keeps the query and fragment.
// UrlPort falls back to 443 for an https scheme in any case, and to 80 otherwise.
TEST(UrlPartsTest, Table) {
  struct Case {
    const char* address;
    const char* host;
    int port;
    const char* path;
  };
  // The port rows check that a port is read as a number and not by counting digits. For example,
  // ":000080" is 80, while ":00000" is 0 because 0 is outside 1 to 65535.
  const Case cases[] = {
      {"https://Example.COM", "example.com", 443, "/"},
      {"https://example.com/", "example.com", 443, "/"},
      {"HTTPS://Example.com:8443/A/b?Q=1#F", "example.com", 8443, "/A/b?Q=1#F"},
      {"http://a.example:8080/x", "a.example", 8080, "/x"},
      {"http://127.0.0.1:8480/webpark/", "127.0.0.1", 8480, "/webpark/"},
      {"http://a.example", "a.example", 80, "/"},
      // No scheme: http is taken.
      {"a.example/path", "a.example", 80, "/path"},
      {"a.example:81", "a.example", 81, "/"},
      // A host whose name also occurs inside the scheme is found after the scheme.
      {"http://t/x", "t", 80, "/x"},
      {"https://s:8443/p", "s", 8443, "/p"},
      // A host that only begins with "https" is no https address.
      {"httpsite.example/x", "httpsite.example", 80, "/x"},
      // A port that is not a number from 1 to 65535 reads as 0.
      {"http://a.example:/x", "a.example", 0, "/x"},
      {"http://a.example:99999/", "a.example", 0, "/"},
      {"http://a.example:8o/", "a.example", 0, "/"},
      {"http://a.example:0/", "a.example", 0, "/"},
      {"http://a.example:00000/", "a.example", 0, "/"},
      {"http://a.example:1000000/", "a.example", 0, "/"},
      // Leading zeros do not make a port longer than five digits.
      {"http://a.example:000080/x", "a.example", 80, "/x"},
      {"http://a.example:0000008480", "a.example", 8480, "/"},
      {"", "", 80, "/"},
      {"http://", "", 80, "/"},
  };
  // All three parts are checked for each address, so a row also proves that a bad port leaves the
  // host and path readable.
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHost(c.address), c.host) << c.address;
    EXPECT_EQ(UrlPort(c.address), c.port) << c.address;
    EXPECT_EQ(UrlPath(c.address), c.path) << c.address;
  }
}

// What one WebRequest call hands to the platform, for each combination of options that
// changes the request.
TEST_F(WebRequestTest, ComposesTheTransfer) {
  // Completion uses kAddress as the Referer. That is why this address appears inside kCompleted.
  const std::string kAddress = "https://probe.example/";
  // With completion on, missing headers are added in this order: Accept, Referer, Accept-Language.
  // They are joined by "\r\n" with no trailing line end, and they follow any headers the caller
  // gave.
  const std::string kCompleted =
      "Accept: */*\r\nReferer: https://probe.example/\r\nAccept-Language: zh-cn";
  // The form type is appended after the completed headers, and only for POST. The PUT row shows an
  // empty body without it.
  const std::string kFormType = "\r\nContent-Type: application/x-www-form-urlencoded";
  // The defaults describe a plain GET that follows redirects and uses the cookie store. Each row
  // below overrides only what its options change.
  struct Case {
    const char* name;
    WebRequestOptions options;
    std::string verb = "GET";
    std::string agent = kDefaultUserAgent;
    std::string headers;
    bool sendBody = false;
    std::string body;
    bool followRedirects = true;
    bool useCookieStore = true;
  };
  // Out-of-range method values fall back to GET. Without POST, the postText is neither sent nor
  // given a form type.
  const Case cases[] = {
      {.name = "defaults", .options = {}, .headers = kCompleted},
      {.name = "method 9 is GET",
       .options = {.method = static_cast<WebMethod>(9), .postText = "ignored"},
       .headers = kCompleted},
      {.name = "method -1 is GET",
       .options = {.method = static_cast<WebMethod>(-1)},
       .headers = kCompleted},
      {.name = "POST sends the post text and its form type",
       .options = {.method = WebMethod::Post, .postText = "a=1"},
       .verb = "POST", .headers = kCompleted + kFormType, .sendBody = true, .body = "a=1"},
      {.name = "post bytes win over the post text",
       .options = {.method = WebMethod::Post, .postText = "a=1", .postBytes = std::string("\0b", 2)},
       .verb = "POST", .headers = kCompleted + kFormType, .sendBody = true,
       .body = std::string("\0b", 2)},
      {.name = "a POST's own content type stays",
       .options = {.method = WebMethod::Post, .headers = "content-type: text/plain"},
       .verb = "POST",
       .headers = "Content-Type: text/plain\r\n" + kCompleted, .sendBody = true},
      {.name = "PUT sends an empty body and no form type",
       .options = {.method = WebMethod::Put},
       .verb = "PUT", .headers = kCompleted, .sendBody = true},
      {.name = "every verb by number",
       .options = {.method = WebMethod::Connect, .completeHeaders = false},
       .verb = "CONNECT", .sendBody = true},
      {.name = "DELETE", .options = {.method = WebMethod::Delete, .completeHeaders = false},
       .verb = "DELETE", .sendBody = true},
      {.name = "user-agent normalised names the agent and stays in the headers",
       .options = {.headers = "user-agent: A"},
       .agent = "A", .headers = "User-Agent: A\r\n" + kCompleted},
      {.name = "an agent in another case falls back on the first value, one line of it",
       .options = {.headers = "x-id: 7\r\nuser-agent: A", .normaliseHeaderNames = false},
       .agent = "7", .headers = "x-id: 7\r\nuser-agent: A\r\n" + kCompleted},
      {.name = "headers present in any case are not added again",
       .options = {.headers = "accept: text/html\r\nreferer: r\r\naccept-language: en",
                   .normaliseHeaderNames = false},
       .headers = "accept: text/html\r\nreferer: r\r\naccept-language: en"},
      {.name = "partial headers are completed after the caller's",
       .options = {.headers = "Referer: r"},
       .headers = "Referer: r\r\nAccept: */*\r\nAccept-Language: zh-cn"},
      {.name = "without completion the headers stay as given",
       .options = {.headers = "X-A: 1", .completeHeaders = false},
       .headers = "X-A: 1"},
      {.name = "an empty line the caller left would end the headers: dropped",
       .options = {.headers = "X-A: 1\r\n", .normaliseHeaderNames = false},
       .headers = "X-A: 1\r\n" + kCompleted},
      {.name = "cookies get their header and switch off the store",
       .options = {.cookies = "a=1; b=2"},
       .headers = kCompleted + "\r\nCookie: a=1; b=2", .useCookieStore = false},
      {.name = "cookies that carry their own header name are appended as they are",
       .options = {.cookies = "Cookie: a=1", .completeHeaders = false},
       .headers = "Cookie: a=1", .useCookieStore = false},
      {.name = "empty cookies add no header but still switch off the store",
       .options = {.cookies = ""}, .headers = kCompleted, .useCookieStore = false},
      {.name = "no redirect", .options = {.noRedirect = true}, .headers = kCompleted,
       .followRedirects = false},
  };
  // The log is reset for every row, so entry 0 is always the request made by this row.
  for (const Case& c : cases) {
    sim::ResetNetwork();
    WebRequest(kAddress, c.options);
    // ASSERT is needed because a log with no entry would make the index below read past its end.
    // The failure ends the whole test, so later rows do not run.
    ASSERT_EQ(sim::HttpTransferLog().size(), 1u) << c.name;
    const platform::HttpTransferRequest& sent = sim::HttpTransferLog()[0];
    EXPECT_EQ(sent.url, kAddress) << c.name;
    EXPECT_EQ(sent.host, "probe.example") << c.name;
    EXPECT_EQ(sent.port, 443) << c.name;
    EXPECT_EQ(sent.path, "/") << c.name;
    EXPECT_TRUE(sent.secure) << c.name;
    EXPECT_EQ(sent.verb, c.verb) << c.name;
    EXPECT_EQ(sent.userAgent, c.agent) << c.name;
    EXPECT_EQ(sent.headers, c.headers) << c.name;
    EXPECT_EQ(sent.sendBody, c.sendBody) << c.name;
    EXPECT_EQ(sent.body, c.body) << c.name;
    EXPECT_EQ(sent.followRedirects, c.followRedirects) << c.name;
    EXPECT_EQ(sent.useCookieStore, c.useCookieStore) << c.name;
    // No row sets a proxy, so an empty proxy here confirms that nothing is invented when none is
    // given.
    EXPECT_TRUE(sent.proxy.empty()) << c.name;
  }
}

TEST_F(WebRequestTest, AddressAndProxyReachTheTransfer) {
  // The proxy text reaches the transfer unchanged, and socksProxy is passed as its own flag. The
  // second call leaves socksProxy at its default, which is false.
  WebRequest("http://a.example:8080/x?y=1", {.proxy = "127.0.0.1:1080", .socksProxy = true});
  // The upper-case scheme still makes the transfer secure with port 443. Its empty path becomes
  // "/", as in the UrlParts table.
  WebRequest("HTTPS://b.example", {.proxy = "127.0.0.1:3128"});
  ASSERT_EQ(sim::HttpTransferLog().size(), 2u);
  const platform::HttpTransferRequest& plain = sim::HttpTransferLog()[0];
  EXPECT_EQ(plain.host, "a.example");
  EXPECT_EQ(plain.port, 8080);
  EXPECT_EQ(plain.path, "/x?y=1");
  EXPECT_FALSE(plain.secure);
  EXPECT_EQ(plain.proxy, "127.0.0.1:1080");
  EXPECT_TRUE(plain.socksProxy);
  const platform::HttpTransferRequest& secure = sim::HttpTransferLog()[1];
  EXPECT_EQ(secure.host, "b.example");
  EXPECT_EQ(secure.port, 443);
  EXPECT_EQ(secure.path, "/");
  EXPECT_TRUE(secure.secure);
  EXPECT_EQ(secure.proxy, "127.0.0.1:3128");
  EXPECT_FALSE(secure.socksProxy);
}

// Inputs that cannot form a sound request make none and answer empty.
TEST_F(WebRequestTest, RefusesRequestsThatCannotBeSound) {
  struct Case {
    const char* name;
    std::string address;
    WebRequestOptions options;
  };
  // Each row puts a line break, NUL or other control byte somewhere that ends up in the request,
  // or gives an address without a usable host or port. Either way, nothing is sent.
  const Case cases[] = {
      {"no host", "http:///x", {}},
      {"unreadable port", "http://a.example:http/", {}},
      {"line break in the address", "http://a.example/x\r\nX-Evil: 1", {}},
      {"bare line feed in a header", "http://a.example/",
       {.headers = "X-A: 1\nX-Evil: 2", .normaliseHeaderNames = false}},
      {"line feed in the cookies", "http://a.example/", {.cookies = "a=1\nX-Evil: 2"}},
      {"NUL in a header", "http://a.example/", {.headers = std::string("X-A: 1\0z", 8)}},
      {"control byte in the proxy", "http://a.example/", {.proxy = "p:1\r\n"}},
  };
  for (const Case& c : cases) {
    sim::ResetNetwork();
    // An answer is scripted for the address, so an empty response can only come from WebRequest
    // refusing the request, not from a missing answer.
    sim::SetHttpAnswer(c.address, {.body = "page"});
    const WebResponse response = WebRequest(c.address, c.options);
    // An empty log shows that the refusal happens before anything is handed to the platform.
    EXPECT_TRUE(sim::HttpTransferLog().empty()) << c.name;
    EXPECT_EQ(response.body, "") << c.name;
    EXPECT_EQ(response.headers, "") << c.name;
  }
}

// Response headers of exactly `size` bytes that set the cookie k=1.
std::string HeadersOfSize(std::size_t size) {
  // The fixed part is 41 bytes, and 4 more close the headers. HeadersOfSize(5000) therefore pads
  // with 4955 'p' bytes. A size below 45 has no room for this text.
  std::string headers = "HTTP/1.1 200 OK\r\nSet-Cookie: k=1\r\nX-Pad: ";
  headers += std::string(size - headers.size() - 4, 'p');
  return headers + "\r\n\r\n";
}

TEST_F(WebRequestTest, ReturnsBodyHeadersAndCookies) {
  const std::string kUrl = "http://a.example/";
  struct Case {
    const char* name;
    std::string rawHeaders;
    WebRequestOptions options;
    std::string headers;  // as returned
    std::string cookies;
  };
  // Only lines that begin exactly with "Set-Cookie: " count. The pair is taken up to the first
  // ";", and an empty pair is skipped, which is why ";x" adds nothing.
  const Case cases[] = {
      {"Set-Cookie lines give their pairs",
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", {},
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", "a=1; b=2"},
      {"no cookies", "HTTP/1.1 200 OK\r\nServer: s\r\n\r\n", {},
       "HTTP/1.1 200 OK\r\nServer: s\r\n\r\n", ""},
      {"only the exact name counts, with its blank",
       "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\nSet-Cookie:b=2\r\nSet-Cookie2: c=3\r\nSet-Cookie: d=4\r\n\r\n",
       {}, "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\nSet-Cookie:b=2\r\nSet-Cookie2: c=3\r\nSet-Cookie: d=4\r\n\r\n",
       "d=4"},
      {"an empty Set-Cookie adds no pair",
       "HTTP/1.1 200 OK\r\nSet-Cookie: \r\nSet-Cookie: ;x\r\nSet-Cookie: e=5\r\n\r\n", {},
       "HTTP/1.1 200 OK\r\nSet-Cookie: \r\nSet-Cookie: ;x\r\nSet-Cookie: e=5\r\n\r\n", "e=5"},
      {"sent cookies are merged with the new ones",
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=deleted\r\n\r\n",
       {.cookies = "a=0; c=3"},
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=deleted\r\n\r\n", "a=1; c=3"},
      {"no merge when switched off",
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=deleted\r\n\r\n",
       {.cookies = "a=0; c=3", .mergeCookies = false},
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=deleted\r\n\r\n", "a=1; b=deleted"},
      {"over the limit, the sent cookies still come back merged", HeadersOfSize(5000),
       {.cookies = "s=1"}, "", "s=1"},
  };
  // Every row scripts the same body, so the body check shows that headers and cookies are handled
  // apart from it.
  for (const Case& c : cases) {
    sim::ResetNetwork();
    // The raw headers are what the platform reports for the response. They come back unchanged as
    // response.headers whenever they fit.
    sim::SetHttpAnswer(kUrl, {.body = "the page", .rawHeaders = c.rawHeaders});
    const WebResponse response = WebRequest(kUrl, c.options);
    EXPECT_EQ(response.body, "the page") << c.name;
    EXPECT_EQ(response.headers, c.headers) << c.name;
    EXPECT_EQ(response.cookies, c.cookies) << c.name;
  }
}

// The headers go into a buffer of 5000 bytes that also holds their closing zero byte.
TEST_F(WebRequestTest, HeadersUpTo4999BytesAreKept) {
  const std::string kUrl = "http://a.example/";
  // These four sizes straddle the limit: 4999 bytes plus the closing zero byte fill 5000, while
  // 5000 bytes leave no room and the headers are dropped.
  for (const std::size_t size : {4998u, 4999u, 5000u, 5001u}) {
    const std::string rawHeaders = HeadersOfSize(size);
    ASSERT_EQ(rawHeaders.size(), size);
    sim::ResetNetwork();
    sim::SetHttpAnswer(kUrl, {.body = "the page", .rawHeaders = rawHeaders});
    const WebResponse response = WebRequest(kUrl);
    const bool kept = size <= 4999;
    EXPECT_EQ(response.body, "the page") << size;
    EXPECT_EQ(response.headers, kept ? rawHeaders : "") << size;
    // When the headers are dropped, no Set-Cookie is read. No cookies were sent, so the merge of
    // empty with empty gives empty.
    EXPECT_EQ(response.cookies, kept ? "k=1" : "") << size;
  }
}

TEST_F(WebRequestTest, NoConnectionGivesAnEmptyAnswer) {
  // With connectivity off, no answer comes back, even though one is scripted for the address.
  sim::SetConnectivity(false);
  sim::SetHttpAnswer("http://a.example/", {.body = "page"});
  const WebResponse response = WebRequest("http://a.example/", {.cookies = "a=1"});
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.headers, "");
  // Nothing came back, so the merge keeps what was sent.
  EXPECT_EQ(response.cookies, "a=1");
}

// The probe first checks the connection to the site's host and port, and then makes one GET for
// the site followed by "/". It passes only when the page body contains the marker, matched by
// exact case. The status line is not looked at.
TEST_F(WebRequestTest, ProbeNeedsTheConnectionAndTheMarker) {
  const std::string kSite = "https://probe.example:8443";
  const std::string kMarker = "MARK";
  struct Case {
    const char* name;
    bool online;
    std::string body;
    // Rows that do not set headers get a plain 200 answer, so only the body decides the result.
    std::string rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
    bool answer;
  };
  const Case cases[] = {
      {.name = "marker on the page", .online = true, .body = "<b>MARK</b>", .answer = true},
      {.name = "marker anywhere, whatever the status", .online = true, .body = "xMARK",
       .rawHeaders = "HTTP/1.1 503 Service Unavailable\r\n\r\n", .answer = true},
      {.name = "portal page without the marker", .online = true, .body = "<b>login</b>",
       .answer = false},
      {.name = "marker in another case", .online = true, .body = "mark", .answer = false},
      {.name = "empty page", .online = true, .body = "", .answer = false},
  };
  for (const Case& c : cases) {
    sim::ResetNetwork();
    sim::SetConnectivity(c.online);
    sim::SetHttpAnswer(kSite + "/", {.body = c.body, .rawHeaders = c.rawHeaders});
    EXPECT_EQ(ConnectivityProbeAt(kSite, kMarker), c.answer) << c.name;
    // One connection check per row, naming the host and the port 8443 taken from the site address.
    ASSERT_EQ(sim::ConnectionCheckLog().size(), 1u) << c.name;
    EXPECT_EQ(sim::ConnectionCheckLog()[0].host, "probe.example") << c.name;
    EXPECT_EQ(sim::ConnectionCheckLog()[0].port, 8443) << c.name;
    // The site has no path, so the request URL gets the "/" that UrlPath would give it.
    ASSERT_EQ(sim::HttpTransferLog().size(), 1u) << c.name;
    EXPECT_EQ(sim::HttpTransferLog()[0].url, kSite + "/") << c.name;
    EXPECT_EQ(sim::HttpTransferLog()[0].verb, "GET") << c.name;
  }
}

// The whole configured text, as the probe site's page shows it: a marker cut short would let a
// portal page that shows only its first bytes pass.
TEST_F(WebRequestTest, TheProbeMarkerIsTheWholeConfiguredText) {
  // The u8 prefix makes the configured marker's text UTF-8. The cast is needed because a u8
  // literal is an array of char8_t, not char, so it cannot become a std::string directly.
  const std::string configured = reinterpret_cast<const char*>(u8"" EXITWATCH_PROBE_MARKER);
  EXPECT_EQ(config::ProbeMarker(), configured);
  // The page shows every byte of the marker except the last one. Passing would mean that only a
  // prefix of the marker was being compared.
  sim::SetHttpAnswer(std::string(config::kProbeSite) + "/",
                     {.body = "<b>" + configured.substr(0, configured.size() - 1) + "</b>"});
  EXPECT_FALSE(ConnectivityProbe()) << "a page with the marker's last byte missing does not pass";
}

TEST_F(WebRequestTest, ProbeMakesNoRequestWithoutConnection) {
  // The page holds the full marker, so a false result can only come from the missing connection.
  sim::SetConnectivity(false);
  sim::SetHttpAnswer(std::string(config::kProbeSite) + "/", {.body = config::ProbeMarker()});
  EXPECT_FALSE(ConnectivityProbe());
  // The connection check still happens and is logged, but no transfer follows it.
  EXPECT_EQ(sim::ConnectionCheckLog().size(), 1u);
  EXPECT_TRUE(sim::HttpTransferLog().empty());

  // The network is not reset between the two calls. The transfer log still has just one entry
  // because the offline call made none.
  sim::SetConnectivity(true);
  EXPECT_TRUE(ConnectivityProbe());
  ASSERT_EQ(sim::HttpTransferLog().size(), 1u);
  EXPECT_EQ(sim::HttpTransferLog()[0].url, std::string(config::kProbeSite) + "/");
}

}  // namespace
}  // namespace support
