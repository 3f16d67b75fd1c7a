// platform/files.h on Windows: the wide file APIs, every GBK path converted through code page 936.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/text_encoding.h"
#include "platform/win32/win_files_seams.h"
#include "platform/win32/win_log.h"
#include "platform/win32/win_module.h"
#include "platform/win32/win_reparse.h"
#include "platform/win32/win_text.h"

namespace platform {
namespace {

// The marks files.h names are Windows' own attribute bits, so they pass through unchanged.
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY && kAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
              kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
constexpr DWORD kMarkBits = kAttributeReadOnly | kAttributeHidden | kAttributeArchive;
// The attributes SetFileAttributesW accepts; the others (directory, reparse point, ...) belong
// to the file system.
constexpr DWORD kSettableBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring Wide(std::string_view gbk) { return win32::GbkToWide(gbk); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  return path.substr(0, slash);
}

std::wstring BaseNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void LogFailure(const char* what, const std::wstring& path, DWORD error) {
  win32::LogLine(std::string(what) + " " + win32::WideToUtf8(path) + ": " + win32::SystemErrorText(error));
}

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool Exists(DWORD attributes) { return attributes != INVALID_FILE_ATTRIBUTES; }

// Read-only is checked before opening for writing rather than left to the open, because Wine run
// by root (as the tests run) writes to any file whatever its marks say.
bool IsReadOnly(DWORD attributes) { return Exists(attributes) && (attributes & FILE_ATTRIBUTE_READONLY); }

// Writes all of `bytes` at the handle's position.
bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool ReadAll(HANDLE file, std::string& out) {
  out.clear();
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return false;
    if (read == 0) return true;
    out.append(buffer, read);
  }
}

bool SeekTo(HANDLE file, std::int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

std::int64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

bool CutAt(HANDLE file, std::int64_t size) { return SeekTo(file, size) && SetEndOfFile(file); }

// Creates a new, empty, hidden file beside `path` under a name no one else uses and opens it for
// writing; INVALID_HANDLE_VALUE when the folder takes no new file. Hidden, so that one a crash
// leaves behind does not show in the folder.
HANDLE CreateTemporaryBeside(const std::wstring& path, std::wstring& temporary) {
  static unsigned counter = 0;
  const std::wstring stem = DirectoryOf(path) + L"\\." + BaseNameOf(path) + L"." +
                            std::to_wstring(GetCurrentProcessId()) + L".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = stem + std::to_wstring(++counter);
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                                    nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes, flushes to the disk and closes a temporary file, then gives it the marks it is to have
// under its final name (`attributes`, settable bits only); deletes it when any step failed.
bool FillTemporary(HANDLE file, const std::wstring& temporary, std::string_view bytes, DWORD attributes) {
  bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  attributes &= kSettableBits;
  ok = ok && SetFileAttributesW(temporary.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

// Whether two paths name the same place by their text: full paths, without the "\\?\" prefix
// before a drive letter, compared as the file system does (without regard to case). A volume's
// own name ("\\?\Volume{...}\") keeps its prefix: without it, it would name a folder below the
// current one.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  const auto full = [](const std::wstring& path) {
    const bool prefixedLetter = path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':';
    std::wstring text = prefixedLetter ? path.substr(4) : path;
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(text.c_str(), MAX_PATH * 2, buffer, nullptr);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : text;
  };
  const std::wstring fullA = full(a);
  const std::wstring fullB = full(b);
  return CompareStringOrdinal(fullA.c_str(), static_cast<int>(fullA.size()), fullB.c_str(),
                              static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
}

// Whether the path is a link: a symbolic link or a junction. Other reparse points (cloud
// placeholders of a synchronised folder, deduplicated files) are the files themselves. A tag the
// system does not give counts as a link, the careful side.
bool IsLink(const std::wstring& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  const DWORD tag = found.dwReserved0;
  return tag == 0 || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The full name the system gives an open file, in the "\\?\" form, its volume named as
// `volumeForm` asks (VOLUME_NAME_DOS: a drive letter; VOLUME_NAME_GUID: "Volume{...}"); empty
// when the system gives none.
std::wstring FinalName(HANDLE file, DWORD volumeForm) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED | volumeForm);
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(length + 1);
  }
}

// The file a path finally names. An existing path is opened through any link to the file it
// leads to, whose full path the system then gives (in the "\\?\C:\..." form, which every wide
// call takes), so that replacing the file replaces the link's target and the link stays a link.
// The path itself when nothing is there. A symbolic link whose target is not there (a dangling
// link) names that target, read from the link's reparse data: the file is made there, as the
// system's profile functions and the Linux backend make it, and the link stays a link. Empty
// where that cannot be read (a dangling junction, a chain of more than a few links): refused
// rather than putting a plain file in the link's place.
std::wstring FinalTarget(const std::wstring& path, int linksFollowed = 0) {
  const DWORD attributes = AttributesOf(path);
  if (!Exists(attributes)) return path;
  const bool link = IsLink(path, attributes);
  const HANDLE file = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (!link) return path;
    constexpr int kMostLinks = 8;
    const std::wstring target = linksFollowed < kMostLinks ? win32::ReadSymbolicLinkTarget(path) : std::wstring();
    return target.empty() ? std::wstring() : FinalTarget(target, linksFollowed + 1);
  }
  // A file on a volume without a drive letter (mounted in a folder, or reached as
  // "\\?\Volume{...}\") has no name with a letter: its volume's own name serves then.
  std::wstring final = FinalName(file, VOLUME_NAME_DOS);
  if (final.empty()) final = FinalName(file, VOLUME_NAME_GUID);
  // No name to be had at all (an odd file system): a path that is no link is still itself.
  if (final.empty() && !link) final = path;
  CloseHandle(file);
  // A link named by its own path was not seen through (Wine names a handle by the path it was
  // opened with): renaming over it would put a plain file in its place.
  if (link && SamePath(final, path)) return {};
  return final;
}

// Writes `bytes` over the content of an existing file whose folder takes no new file, so that no
// new copy can be made beside it. The file keeps its marks. Not atomic: a crash in the middle
// can leave old and new mixed. The part beyond the old end, the one that needs room on the
// disk, goes first: when the disk is full the old content is still untouched and is simply cut
// back to its length. A later failure puts the old content back as far as the disk lets it.
bool RewriteInPlace(const std::wstring& path, std::string_view bytes) {
  // OPEN_EXISTING: an open that neither creates nor truncates has no rule about hidden files.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string old;
  bool ok = ReadAll(file, old);
  if (ok) {
    const size_t overlap = std::min(old.size(), bytes.size());
    ok = SeekTo(file, static_cast<std::int64_t>(overlap)) && WriteAll(file, bytes.substr(overlap));
    if (!ok) {
      CutAt(file, static_cast<std::int64_t>(old.size()));
    } else {
      ok = SeekTo(file, 0) && WriteAll(file, bytes.substr(0, overlap)) &&
           CutAt(file, static_cast<std::int64_t>(bytes.size())) && FlushFileBuffers(file);
      if (!ok) {
        SeekTo(file, 0);
        WriteAll(file, old);
        CutAt(file, static_cast<std::int64_t>(old.size()));
      }
    }
  }
  ok = CloseHandle(file) && ok;
  return ok;
}

// The seam of win_files_seams.h; no refusals outside tests.
struct RenameRefusals {
  DWORD error = 0;
  int left = 0;  // -1: every rename
  int attempts = 0;
} gRenameRefusals;

BOOL Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
  ++gRenameRefusals.attempts;
  if (gRenameRefusals.left != 0) {
    if (gRenameRefusals.left > 0) --gRenameRefusals.left;
    SetLastError(gRenameRefusals.error);
    return FALSE;
  }
  return MoveFileExW(from.c_str(), to.c_str(), flags);
}

// A virus scanner, the search indexer or a backup tool that holds a file open for a moment makes
// a rename onto it (or of a new file just closed) fail: with a sharing violation, or, where it
// holds the file without letting it be deleted, with "access denied", which NTFS answers then.
// Such a rename is tried again for about two seconds.
constexpr ULONGLONG kRenameRetryMs = 2000;
constexpr DWORD kRenameRetryStepMs = 50;

bool PassingRefusal(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Renames `from` to `to` with `flags`, trying again while a passing refusal lasts. The last
// error in `error` when it failed.
bool RenameWithRetries(const std::wstring& from, const std::wstring& to, DWORD flags, DWORD& error) {
  const ULONGLONG deadline = GetTickCount64() + kRenameRetryMs;
  for (;;) {
    if (Move(from, to, flags)) return true;
    error = GetLastError();
    if (!PassingRefusal(error) || GetTickCount64() >= deadline) return false;
    Sleep(kRenameRetryStepMs);
  }
}

// Renames `from` over `to`.
bool RenameOver(const std::wstring& from, const std::wstring& to) {
  DWORD error = 0;
  if (RenameWithRetries(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, error)) return true;
  LogFailure("cannot replace", to, error);
  return false;
}

// Appends take turns between the processes that write through AppendLineShared: each holds a
// lock on one byte far beyond any real file end (which nobody reads or writes) while it looks at
// the file's end and appends, so that one whose write was cut short can take its bytes back
// before anyone appends behind them. One that keeps the lock for over a second (a stopped
// process) is waited for no longer, and the append goes ahead without it.
constexpr DWORD kTurnLockOffsetHigh = 0x7FFFFFFF;

constexpr ULONGLONG kTurnWaitMs = 1000;

// The wait is bounded by the clock, not by a count of tries: Sleep(1) lasts a whole timer tick
// (about 15.6 ms) on a Windows whose timer resolution nobody raised.
bool LockForAppend(HANDLE file) {
  const ULONGLONG deadline = GetTickCount64() + kTurnWaitMs;
  for (;;) {
    OVERLAPPED at{};
    at.OffsetHigh = kTurnLockOffsetHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) return false;
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
}

void UnlockForAppend(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kTurnLockOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
}

HANDLE SharedHandle(SharedFile file) { return reinterpret_cast<HANDLE>(file.id); }

}  // namespace

std::string RunDirectory() {
  const std::wstring path = win32::ModulePath();
  if (path.empty()) return ".";
  // A folder whose name code page 936 cannot hold comes out with '?' in it: the program's own
  // files cannot be named there, and start-up refuses such a folder (RunDirectoryUtf8).
  return win32::WideToGbk(DirectoryOf(path));
}

std::string RunDirectoryUtf8() {
  const std::wstring path = win32::ModulePath();
  return path.empty() ? "." : win32::WideToUtf8(DirectoryOf(path));
}

std::string TemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH + 1) return ".";
  std::wstring directory(buffer, length);
  while (directory.size() > 1 && IsSeparator(directory.back())) directory.pop_back();
  return win32::WideToGbk(directory);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  // The last character decides, not the last byte: the second byte of a two-byte GBK character
  // may be 0x5C, the backslash (as in "\x81\x5C").
  bool endsInSeparator = false;
  for (size_t i = 0; i < directory.size();) {
    const unsigned char byte = directory[i];
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < directory.size()) {
      endsInSeparator = false;
      i += 2;
    } else {
      endsInSeparator = byte == '\\' || byte == '/';
      i += 1;
    }
  }
  std::string path(directory);
  // An empty directory gives "\name", a file in the root of the current drive, as the plain
  // concatenation with "\" does.
  if (!endsInSeparator) path += '\\';
  path += name;
  return path;
}

// A symbolic link is there when what it leads to is: a dangling link (rez.ini linked to a file
// not made yet) names a file still to be made, which a write then makes at the link's target.
// GetFileAttributesW gives the link's own attributes, which say nothing of that.
bool FileExists(std::string_view path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = AttributesOf(wide);
  if (!Exists(attributes)) return false;
  if (!IsLink(wide, attributes)) return true;
  const HANDLE file = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return !seams::OpenErrorMeansNothingThere(GetLastError());
  CloseHandle(file);
  return true;
}

std::optional<std::uint64_t> FileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<unsigned> GetFileAttributeBits(std::string_view path) {
  const DWORD attributes = AttributesOf(Wide(path));
  if (!Exists(attributes)) return std::nullopt;
  return static_cast<unsigned>(attributes & kMarkBits);
}

bool SetFileAttributeBits(std::string_view path, unsigned bits) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = AttributesOf(wide);
  if (!Exists(attributes)) return false;
  // The other settable marks (system, not indexed, ...) stay as they are.
  DWORD wanted = (attributes & kSettableBits & ~kMarkBits) | (bits & kMarkBits);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (SetFileAttributesW(wide.c_str(), wanted)) return true;
  LogFailure("cannot set the attributes of", wide, GetLastError());
  return false;
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  const bool ok = ReadAll(file, bytes);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

CappedRead ReadRegularFile(std::string_view path, std::uint64_t maxBytes) {
  CappedRead read;
  const std::wstring wide = Wide(path);
  const DWORD attributes = AttributesOf(wide);
  if (!Exists(attributes)) {
    const DWORD error = GetLastError();
    read.outcome = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CappedReadOutcome::kMissing
                                                                                  : CappedReadOutcome::kUnreadable;
    return read;
  }
  // Decided on the name, before any open: a folder or a device is no file to read.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    read.outcome = CappedReadOutcome::kNotRegular;
    return read;
  }
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    read.outcome = CappedReadOutcome::kUnreadable;
    return read;
  }
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    read.outcome = CappedReadOutcome::kNotRegular;
  } else if (!GetFileSizeEx(file, &size)) {
    read.outcome = CappedReadOutcome::kUnreadable;
  } else if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
    read.outcome = CappedReadOutcome::kTooLarge;
    read.size = static_cast<std::uint64_t>(size.QuadPart);
  } else {
    // At most one byte past the cap: a file that grew since is too large, however large.
    std::string bytes;
    char buffer[65536];
    bool ok = true;
    while (bytes.size() <= maxBytes) {
      DWORD got = 0;
      if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) ok = false;
      if (!ok || got == 0) break;
      bytes.append(buffer, got);
    }
    read.size = bytes.size();
    if (!ok) {
      read.outcome = CappedReadOutcome::kUnreadable;
    } else if (bytes.size() > maxBytes) {
      read.outcome = CappedReadOutcome::kTooLarge;
    } else {
      read.outcome = CappedReadOutcome::kRead;
      read.bytes = std::move(bytes);
    }
  }
  CloseHandle(file);
  return read;
}

bool WriteWholeFile(std::string_view path, std::string_view bytes) {
  const std::wstring wide = Wide(path);
  if (IsReadOnly(AttributesOf(wide))) return false;
  // CREATE_ALWAYS and TRUNCATE_EXISTING are dispositions that overwrite, and Windows refuses
  // those on a hidden or system file unless the same marks are asked for (Wine lets them
  // through). OPEN_ALWAYS has no such rule: the file is opened or created, then cut to nothing,
  // and keeps its marks.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogFailure("cannot write", wide, GetLastError());
    return false;
  }
  bool ok = SetEndOfFile(file) && WriteAll(file, bytes);  // the position is 0 after the open
  ok = CloseHandle(file) && ok;
  return ok;
}

bool CreateFileWithContent(std::string_view path, std::string_view bytes) {
  const std::wstring wide = Wide(path);
  if (Exists(AttributesOf(wide))) return false;
  // The content goes to a file beside the name, which gets the name only once it holds every
  // byte: the rename without "replace" fails when something took the name meanwhile. A crash
  // can leave that hidden-named temporary behind, never a part-written file under the name.
  std::wstring temporary;
  const HANDLE file = CreateTemporaryBeside(wide, temporary);
  if (file == INVALID_HANDLE_VALUE) {
    LogFailure("cannot create a file beside", wide, GetLastError());
    return false;
  }
  if (!FillTemporary(file, temporary, bytes, 0)) return false;
  DWORD error = 0;
  if (RenameWithRetries(temporary, wide, MOVEFILE_WRITE_THROUGH, error)) return true;
  LogFailure("cannot give its name to", wide, error);
  DeleteFileW(temporary.c_str());
  return false;
}

bool ReplaceFileAtomically(std::string_view path, std::string_view bytes) {
  const std::wstring target = FinalTarget(Wide(path));
  if (target.empty()) return false;
  const DWORD attributes = AttributesOf(target);
  const bool exists = Exists(attributes);
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }

  // The new content goes to a file in the same folder, so that the rename stays on one volume and
  // is atomic. Where the folder takes no new file but the file itself may be written, it is
  // written in place instead.
  std::wstring temporary;
  const HANDLE file = CreateTemporaryBeside(target, temporary);
  if (file == INVALID_HANDLE_VALUE) return exists && RewriteInPlace(target, bytes);
  // The renamed file keeps its own attributes, not those of the file it replaces, so the old
  // marks go onto it first (Wine's ReplaceFileW drops them as well, so that is no way round). A
  // missing file is created with none. The new file takes the folder's inherited permissions,
  // as any new file there.
  if (!FillTemporary(file, temporary, bytes, exists ? attributes : 0)) return false;
  if (RenameOver(temporary, target)) return true;
  DeleteFileW(temporary.c_str());
  // Held for longer than the retries wait (or refused for good): the old file is written in
  // place, as where the folder takes no new file, so that the setting is not lost. A holder that
  // lets nobody write keeps that from working too, and the write fails.
  return exists && RewriteInPlace(target, bytes);
}

std::string LastFileError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? platform::Utf8ToGbk(win32::SystemErrorText(error)) : std::string();
}

bool DeleteFileAt(std::string_view path) {
  // DeleteFileW refuses read-only files and folders itself.
  return DeleteFileW(Wide(path).c_str()) != 0;
}

bool EnsureDirectory(std::string_view path) {
  const std::wstring wide = Wide(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(std::string_view directory) {
  const std::wstring pattern = Wide(JoinPath(directory, "*"));
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  std::vector<DirectoryEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    // An empty root folder has not even "." in it.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    return std::nullopt;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string gbk = win32::WideToGbk(name);
    // A name code page 936 cannot hold would come back with '?' and name nothing: its short
    // name, where the volume keeps one, still reaches the file.
    if (win32::GbkToWide(gbk) != name && found.cAlternateFileName[0] != L'\0') {
      gbk = win32::WideToGbk(found.cAlternateFileName);
    }
    entries.push_back({std::move(gbk), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

SharedFile OpenSharedExisting(std::string_view path) {
  const std::wstring wide = Wide(path);
  if (IsReadOnly(AttributesOf(wide))) return {};
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write of this handle goes to the end of the
  // file as one step, even when another process appended since we read.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  return {reinterpret_cast<std::intptr_t>(file)};
}

bool ReadAllShared(SharedFile file, std::string& out) {
  if (!file) return false;
  const HANDLE handle = SharedHandle(file);
  return SeekTo(handle, 0) && ReadAll(handle, out);
}

bool AppendLineShared(SharedFile file, std::string_view line) {
  if (!file) return false;
  const HANDLE handle = SharedHandle(file);
  const bool locked = LockForAppend(handle);
  // The file's end, read once the turn is ours: the lines of the others who take turns are whole
  // by then, so a file that ends inside a line holds one whose writer died.
  const std::int64_t sizeBefore = SizeOf(handle);
  char last = '\n';
  DWORD read = 0;
  if (sizeBefore > 0 && !(SeekTo(handle, sizeBefore - 1) && ReadFile(handle, &last, 1, &read, nullptr) && read == 1)) {
    last = '\n';
  }
  std::string bytes(LineBreakBefore(std::string_view(&last, 1)));
  bytes.append(line).append("\r\n");
  DWORD written = 0;
  const bool ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  if (!ok && written > 0 && sizeBefore >= 0 && SizeOf(handle) == sizeBefore + written) {
    // Cut short (a full disk, a failing one): the bytes that got through would stay as half a
    // line. While the file still ends with them nobody appended behind, and they are cut off
    // again. Cutting needs write access, which the append handle lacks on purpose, so the same
    // file is opened once more for it.
    const HANDLE writer = ReOpenFile(handle, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (writer != INVALID_HANDLE_VALUE) {
      CutAt(writer, sizeBefore);
      CloseHandle(writer);
    }
  }
  if (locked) UnlockForAppend(handle);
  return ok;
}

void CloseShared(SharedFile& file) {
  if (file) CloseHandle(SharedHandle(file));
  file = {};
}

}  // namespace platform

namespace platform::seams {

void SetRenameRefusals(DWORD error, int refusals) { gRenameRefusals = {error, refusals, 0}; }
void ClearRenameRefusals() { gRenameRefusals = {}; }
int RenameAttempts() { return gRenameRefusals.attempts; }

bool OpenErrorMeansNothingThere(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:  // a removable drive with no disk in it
      return true;
    default:
      return false;
  }
}

}  // namespace platform::seams
