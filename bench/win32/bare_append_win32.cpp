/*
 * Win32 forms of the two loops the logging benchmark times. bareAppend opens the log with append
 * access only, writes the line and closes. sameCallsAppend makes the sequence of calls one LogG
 * append pays: an open that creates the file if absent and closes it, a second open for reading
 * and appending, an exclusive one-byte lock, a check that the file still has a link, the write,
 * the unlock and the close. Write results are not checked.
 */
#include <windows.h>

#include "bench/bare_append.h"

void bareAppend(const std::string& path, const std::string& line) {
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  CloseHandle(h);
}

void sameCallsAppend(const std::string& path, const std::string& line) {
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  CloseHandle(h);
  // Read access is asked beside appending because byte-range locks need read or write access on
  // Windows.
  h = CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED ov = {};
  // 256 times 2^32 is 2^40, the same lock offset as the POSIX form, far beyond any log's bytes.
  ov.OffsetHigh = 1u << 8;  // 2^40
  BY_HANDLE_FILE_INFORMATION info;
  // A link count of zero means the file was deleted after the open, and then nothing is written.
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov) &&
      GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 0) {
    DWORD put = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    UnlockFileEx(h, 0, 1, 0, &ov);
  }
  CloseHandle(h);
}
