// Diagnostic lines to the standard error handle and the debugger.
#include "platform/win32/win_log.h"

#include <cstdio>

#include "platform/booth_log.h"
#include "platform/win32/win_text.h"

namespace win32 {

// Stderr and the debugger get the line with the "exitwatch: " prefix and a newline, while the
// booth log gets utf8Line as passed.
void LogLine(std::string_view utf8Line) {
  std::string line = "exitwatch: ";
  line.append(utf8Line);
  line += '\n';
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // A process without a console may have no standard error handle; the line then still reaches the
  // debugger and the booth log.
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  OutputDebugStringA(line.c_str());
  platform::WriteBoothLog(utf8Line);
}

void LogEvent(const char* what, const std::string& jsonFields) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[32];
  // Hours through milliseconds, for example 09:05:03.042; jsonFields is spliced in as is after the
  // time member.
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  LogLine(std::string(what) + " {\"time\":\"" + stamp + "\"," + jsonFields + "}");
}

std::string SystemErrorText(DWORD error, HMODULE table) {
  wchar_t* text = nullptr;
  // A non-null table looks the message up in that module, otherwise in the system's table.
  const DWORD source = table != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS, table,
                                      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) {
    out = WideToUtf8(std::wstring_view(text, length));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  }
  if (text != nullptr) LocalFree(text);
  // With no message text the number alone is given, for example "error 5".
  if (out.empty()) out = "error " + std::to_string(error);
  return out;
}

}  // namespace win32
