// The requests both network backends refuse before a connection is made.
#include "platform/common/http_request_check.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A request that passes every check; each case below changes one field of a fresh copy of it, so a
// refusal can come only from that change.
platform::HttpTransferRequest Sendable() {
  platform::HttpTransferRequest request;
  request.host = "127.0.0.1";
  request.port = 8080;
  request.path = "/Parking/Exit?lane=1";
  request.verb = "POST";
  request.userAgent = "Mozilla/4.0";
  // The empty "X-Empty:" value and the missing final CRLF are both accepted: the check splits at
  // "\r\n" and looks only inside each line.
  request.headers = "Accept: */*\r\nX-Empty:\r\nCookie: a=1";
  return request;
}

TEST(HttpRequestRefusal, RefusesWhatWouldBreakTheRequestAndNothingElse) {
  EXPECT_EQ(platform::HttpRequestRefusal(Sendable()), "");
  using Change = std::function<void(platform::HttpTransferRequest&)>;
  // Each case pairs its name, shown when it fails, with one change and whether that change must be
  // refused.
  const struct {
    const char* what;
    Change change;
    bool refused;
  } cases[] = {
      {"no host", [](auto& r) { r.host.clear(); }, true},
      {"port 0", [](auto& r) { r.port = 0; }, true},
      {"port 65536", [](auto& r) { r.port = 65536; }, true},
      {"port 65535", [](auto& r) { r.port = 65535; }, false},
      {"path without its slash", [](auto& r) { r.path = "Parking"; }, true},
      {"LF inside a header line", [](auto& r) { r.headers = "X-A: 1\nX-Smuggled: 2"; }, true},
      {"lone CR inside a header line", [](auto& r) { r.headers = "X-A: 1\rX-B: 2"; }, true},
      {"NUL inside a header line", [](auto& r) { r.headers = std::string("X-A: 1\0", 7) + "2"; }, true},
      {"a final CRLF after the lines", [](auto& r) { r.headers += "\r\n"; }, false},
      {"an empty line between the lines", [](auto& r) { r.headers = "X-A: 1\r\n\r\nX-B: 2"; }, false},
      {"CRLF in the agent", [](auto& r) { r.userAgent = "Mozilla/4.0\r\nX-Smuggled: 1"; }, true},
      {"CRLF in the verb", [](auto& r) { r.verb = "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET"; }, true},
      {"LF in the path", [](auto& r) { r.path = "/x\nX-Smuggled: 1"; }, true},
      {"CR in the host", [](auto& r) { r.host = "127.0.0.1\r"; }, true},
      {"GBK bytes in a header", [](auto& r) { r.headers = "X-Plate: \xBE\xA9" "A12345"; }, false},
  };
  // Every case starts again from Sendable, so no change carries over into the next case.
  for (const auto& c : cases) {
    platform::HttpTransferRequest request = Sendable();
    c.change(request);
    // Only whether some reason came back is compared, not its wording.
    EXPECT_EQ(!platform::HttpRequestRefusal(request).empty(), c.refused) << c.what;
  }
}

}  // namespace
