// Fuzzes the URL parts. Any address: the host is lower-case without '/' or ':', the port lies
// in 0-65535, the path starts with '/'. An address put together here from a scheme, a host, an
// optional port and any path: the three parts are exactly the pieces it was made of.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/web_request.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& address) {
  std::fprintf(stderr, "URL parts: %s for \"%s\"\n", what, address.c_str());
  std::abort();
}

void CheckAnyAddress(const std::string& address) {
  const std::string host = support::UrlHost(address);
  for (char c : host) {
    if ((c >= 'A' && c <= 'Z') || c == '/' || c == ':') Fail("host not lower-case or with '/' or ':'", address);
  }
  const int port = support::UrlPort(address);
  if (port < 0 || port > 65535) Fail("port out of range", address);
  const std::string path = support::UrlPath(address);
  if (path.empty() || path.front() != '/') Fail("path without its '/'", address);
}

char HostCharacter(std::uint8_t byte) {
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
  return kAlphabet[byte % kAlphabet.size()];
}

void CheckComposedAddress(FuzzedDataProvider& input) {
  constexpr std::array<std::string_view, 6> kSchemes = {"http://", "https://", "HTTP://", "HTTPS://", "hTtPs://", ""};
  const std::string_view scheme = kSchemes[input.ConsumeIntegralInRange<std::size_t>(0, kSchemes.size() - 1)];
  std::string host;
  for (const char c : input.ConsumeRandomLengthString(24)) host += HostCharacter(static_cast<std::uint8_t>(c));
  if (host.empty()) host = "h";
  const bool withPort = input.ConsumeBool();
  std::string digits;
  for (const char c : input.ConsumeRandomLengthString(7)) digits += static_cast<char>('0' + static_cast<std::uint8_t>(c) % 10);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  // A scheme-less address is read as http:// only when "http://", in any case, occurs nowhere in it.
  std::string lowerRest;
  for (char c : rest) lowerRest += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (scheme.empty() && lowerRest.find("http://") != std::string::npos) return;
  const std::string path = rest.empty() ? std::string() : "/" + rest;
  const std::string address = std::string(scheme) + host + (withPort ? ":" + digits : "") + path;

  std::string lowerHost;
  for (char c : host) lowerHost += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const bool secure = scheme.size() == 8;
  long expectedPort = secure ? 443 : 80;
  if (withPort) {
    const std::size_t first = digits.find_first_not_of('0');
    const std::string_view significant =
        first == std::string::npos ? std::string_view() : std::string_view(digits).substr(first);
    expectedPort = digits.empty() || significant.size() > 5 ? 0 : std::stol("0" + std::string(significant));
    if (expectedPort > 65535) expectedPort = 0;
  }
  if (support::UrlHost(address) != lowerHost) Fail("wrong host", address);
  if (support::UrlPort(address) != expectedPort) Fail("wrong port", address);
  if (support::UrlPath(address) != (path.empty() ? "/" : path)) Fail("wrong path", address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    CheckAnyAddress(input.ConsumeRemainingBytesAsString());
  } else {
    CheckComposedAddress(input);
  }
  return 0;
}
