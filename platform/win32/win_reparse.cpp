// Symbolic links' targets from their reparse data.
#include "platform/win32/win_reparse.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <cwctype>
#include <vector>

namespace win32 {
namespace {

// The symbolic-link form of REPARSE_DATA_BUFFER (ntifs.h, which user programs do not get).
struct SymbolicLinkHeader {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
  ULONG flags;
  // the path buffer follows
};
constexpr ULONG kRelative = 1;  // SYMLINK_FLAG_RELATIVE

// The system's form of a path ("\??\C:\x", "\??\UNC\server\share\x") as a Win32 one. A target
// on a volume without a drive letter ("\??\Volume{...}\x", what a link to a mounted volume holds)
// keeps its volume's name in the "\\?\" form, which every wide call takes: without the prefix it
// would be a name relative to the current folder.
std::wstring Win32Form(std::wstring path) {
  if (path.starts_with(L"\\??\\UNC\\")) return L"\\\\" + path.substr(8);
  if (!path.starts_with(L"\\??\\")) return path;
  const bool driveLetter = path.size() >= 6 && path[5] == L':' && std::iswalpha(path[4]);
  return driveLetter ? path.substr(4) : L"\\\\?\\" + path.substr(4);
}

}  // namespace

std::wstring SymbolicLinkTargetOf(const void* data, std::size_t size, std::wstring_view linkPath) {
  SymbolicLinkHeader header{};
  if (data == nullptr || size < sizeof header) return {};
  std::memcpy(&header, data, sizeof header);
  if (header.tag != IO_REPARSE_TAG_SYMLINK) return {};
  const auto* buffer = static_cast<const unsigned char*>(data) + sizeof header;
  const std::size_t bufferSize = size - sizeof header;
  const auto name = [&](USHORT offset, USHORT length) -> std::wstring {
    if (length == 0 || length % 2 != 0 || std::size_t{offset} + length > bufferSize) return {};
    std::wstring text(length / 2, L'\0');
    std::memcpy(text.data(), buffer + offset, length);
    return text;
  };
  // The substitute name is what the system follows; the print name is for people.
  std::wstring target = name(header.substituteOffset, header.substituteLength);
  if (target.empty()) target = name(header.printOffset, header.printLength);
  if (target.empty()) return {};
  if (!(header.flags & kRelative)) return Win32Form(target);
  const std::size_t slash = linkPath.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring_view::npos ? std::wstring(L".") : std::wstring(linkPath.substr(0, slash));
  const std::wstring joined = folder + L"\\" + target;
  // ".." and "." steps of a relative target resolved, as the system resolves them.
  std::vector<wchar_t> full(MAX_PATH * 4);
  const DWORD length = GetFullPathNameW(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  return length > 0 && length < full.size() ? std::wstring(full.data(), length) : joined;
}

std::wstring ReadSymbolicLinkTarget(const std::wstring& linkPath) {
  const HANDLE link = CreateFileW(linkPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr);
  if (link == INVALID_HANDLE_VALUE) return {};
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const BOOL read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                    static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(link);
  if (!read) return {};
  return SymbolicLinkTargetOf(data.data(), got, linkPath);
}

}  // namespace win32
