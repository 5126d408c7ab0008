// The file layer on Windows. The ANSI entry points (CreateFileA, ...) are called on
// purpose: every path of the system is a Windows-1252 text. Byte-range locks are
// LockFileEx locks on the handle.
#include <windows.h>

#include <utility>
#include <vector>

#include "platform/runtime/files.h"

namespace px::rt {

namespace {

// Sharing and lock conflicts and network faults count as transient, and failed() reports them
// through setNetworkError, so a lock conflict is flagged like a dropped share.
bool transient(DWORD e) {
  switch (e) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_LOCK_FAILED:
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NET_RESP:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_BAD_NET_NAME:
    case ERROR_REM_NOT_LIST:
    case ERROR_NET_WRITE_FAULT:
    case ERROR_SEM_TIMEOUT:
    case ERROR_VC_DISCONNECTED:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
      return true;
    default:
      return false;
  }
}

// Must run right after the failing call, before another API call replaces the thread's last error.
void failed() {
  DWORD e = GetLastError();
  setLastOsError(static_cast<int>(e));
  setNetworkError(transient(e));
}

// Cleared by every open, whether it then fails or not, and read through sharingViolation().
bool shareRefused = false;  // the last failed open met another opener's share mode

// Splits a 64-bit offset into the two 32-bit fields; 0x100000010 gives Offset 0x10 and OffsetHigh
// 1.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

class WinFile final : public File {
 public:
  WinFile(HANDLE h, bool append) : h_(h), append_(append) {}
  // Windows releases the locks of a closed handle only when it gets round to it: they are
  // released here, at once, before the handle is closed.
  ~WinFile() override {
    // Each range is unlocked with the exact offset and length it was locked with, since
    // UnlockFileEx releases only a matching region.
    for (const auto& [offset, length] : locks_) {
      OVERLAPPED ov = at(offset);
      UnlockFileEx(h_, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &ov);
    }
    CloseHandle(h_);
  }

  int64_t size() override {
    LARGE_INTEGER s;
    // The comma expression records the error, then yields -1.
    if (!GetFileSizeEx(h_, &s)) return failed(), -1;
    return s.QuadPart;
  }
  int64_t seekEnd() override {
    LARGE_INTEGER zero = {}, pos;
    if (!SetFilePointerEx(h_, zero, &pos, FILE_END)) return failed(), -1;
    return pos.QuadPart;
  }
  bool seek(int64_t offset) override {
    LARGE_INTEGER o;
    o.QuadPart = offset;
    if (!SetFilePointerEx(h_, o, nullptr, FILE_BEGIN)) return failed(), false;
    return true;
  }
  // A failure returns 0 like the end of the file; only the recorded OS error tells them apart.
  size_t read(void* data, size_t n) override {
    DWORD got = 0;
    if (!ReadFile(h_, data, static_cast<DWORD>(n), &got, nullptr)) return failed(), 0;
    return got;
  }
  size_t write(const void* data, size_t n) override {
    DWORD put = 0;
    if (!WriteFile(h_, data, static_cast<DWORD>(n), &put, nullptr)) return failed(), put;
    return put;
  }
  // Loops because one ReadFile may return fewer bytes, rebuilding the OVERLAPPED at offset + done
  // each pass. The end of the file is no error: a 100-byte file read at 90 for 20 bytes returns 10
  // and records nothing.
  size_t readAt(int64_t offset, void* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(static_cast<uint64_t>(offset) + done);
      DWORD got = 0;
      if (!ReadFile(h_, static_cast<char*>(data) + done, static_cast<DWORD>(n - done), &got, &ov)) {
        if (GetLastError() != ERROR_HANDLE_EOF) failed();
        break;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  // A single WriteFile: a short count is returned as it is.
  size_t writeAt(int64_t offset, const void* data, size_t n) override {
    OVERLAPPED ov = at(static_cast<uint64_t>(offset));
    DWORD put = 0;
    if (!WriteFile(h_, data, static_cast<DWORD>(n), &put, &ov)) return failed(), put;
    return put;
  }
  // The end is set where the pointer stands, so the pointer is left at size.
  bool truncate(int64_t size) override {
    if (!seek(size)) return false;
    if (!SetEndOfFile(h_)) return failed(), false;
    return true;
  }
  bool flush() override { return true; }  // written data is visible to other handles at once
  // Without wait, a conflicting range fails at once with a lock violation, which counts as
  // transient; only a granted lock is recorded, for unlock and the destructor.
  bool lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    OVERLAPPED ov = at(offset);
    DWORD flags =
        (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(h_, flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                    static_cast<DWORD>(length >> 32), &ov))
      return failed(), false;
    locks_.emplace_back(offset, length);
    return true;
  }
  bool unlock(uint64_t offset, uint64_t length) override {
    OVERLAPPED ov = at(offset);
    if (!UnlockFileEx(h_, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                      static_cast<DWORD>(length >> 32), &ov))
      return failed(), false;
    // Drops only the first matching record, so a range locked twice keeps one entry for the
    // destructor.
    for (auto it = locks_.begin(); it != locks_.end(); ++it) {
      if (it->first == offset && it->second == length) {
        locks_.erase(it);
        break;
      }
    }
    return true;
  }
  int linkCount() override {
    BY_HANDLE_FILE_INFORMATION info;
    // A failed query answers 1 link, with the error recorded.
    if (!GetFileInformationByHandle(h_, &info)) return failed(), 1;
    return static_cast<int>(info.nNumberOfLinks);
  }

 private:
  HANDLE h_;
  bool append_;
  std::vector<std::pair<uint64_t, uint64_t>> locks_;  // held: offset, length
};

class WinFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, const OpenOptions& o) override {
    DWORD access = 0;
    // Append takes FILE_APPEND_DATA in place of GENERIC_WRITE, so o.write is ignored then;
    // SYNCHRONIZE is added because FILE_APPEND_DATA, unlike GENERIC_WRITE, lacks it.
    if (o.append)
      access |= FILE_APPEND_DATA | SYNCHRONIZE;  // every write lands at the end
    else if (o.write)
      access |= GENERIC_WRITE;
    if (o.read) access |= GENERIC_READ;
    // The share mode grants what other openers may do: DenyWrite lets them only read, DenyDelete
    // lets them read and write, and any other value allows delete too.
    DWORD share = o.share == Share::Exclusive   ? 0
                  : o.share == Share::DenyWrite ? FILE_SHARE_READ
                  : o.share == Share::DenyDelete
                      ? FILE_SHARE_READ | FILE_SHARE_WRITE
                      : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disp = OPEN_EXISTING;
    // mustCreate wins over every other flag, create with truncate makes or empties the file, and
    // with no flag a missing file fails.
    if (o.mustCreate)
      disp = CREATE_NEW;
    else if (o.create && o.truncate)
      disp = CREATE_ALWAYS;
    else if (o.create)
      disp = OPEN_ALWAYS;
    else if (o.truncate)
      disp = TRUNCATE_EXISTING;
    // The share mode is enforced by the system: OpenOptions::shareLock needs no lock here.
    shareRefused = false;
    HANDLE h =
        CreateFileA(path.c_str(), access, share, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Read before failed(), which reads the same code again since no call comes between.
      shareRefused = GetLastError() == ERROR_SHARING_VIOLATION;
      failed();
      return nullptr;
    }
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS; a device or a pipe does.
    if (o.regularOnly && GetFileType(h) != FILE_TYPE_DISK) {
      // The handle is closed first, and the error is set by hand because no API call failed.
      CloseHandle(h);
      setLastOsError(ERROR_BAD_FILE_TYPE);
      setNetworkError(false);
      return nullptr;
    }
    // Success clears the network flag but leaves the last OS error as it was.
    setNetworkError(false);
    return std::make_unique<WinFile>(h, o.append);
  }

  bool exists(const std::string& pattern) override {
    WIN32_FIND_DATAA fd;
    // Cleared first, so a pattern that matches nothing leaves error 0.
    setLastOsError(0);
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
      // Nothing there is an answer; any other failure is kept.
      DWORD e = GetLastError();
      if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND && e != ERROR_NO_MORE_FILES)
        failed();
      return false;
    }
    bool found = false;
    // Directories are skipped: true only when some match of the pattern is not a directory.
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        found = true;
        break;
      }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return found;
  }

  bool copy(const std::string& from, const std::string& to) override {
    // FALSE lets the copy overwrite an existing target.
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return failed(), false;
    return true;
  }
  bool rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return failed(), false;
    return true;
  }
  // Windows makes a FILE_APPEND_DATA write whole; Wine looks up the end, then writes there.
  bool appendsAreWhole() const override {
    // Checked once per process: ntdll exports wine_get_version only under Wine.
    static const bool wine =
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return !wine;
  }
  bool remove(const std::string& path) override {
    if (!DeleteFileA(path.c_str())) return failed(), false;
    return true;
  }
  bool clearReadOnly(const std::string& path) override {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return failed(), false;
    // A file that is already writable succeeds without a second call; only the read-only bit is
    // cleared.
    if (!(a & FILE_ATTRIBUTE_READONLY)) return true;
    if (!SetFileAttributesA(path.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
      return failed(), false;
    return true;
  }
  bool makeDirectory(const std::string& path) override {
    // A directory that already exists counts as made.
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return failed(), false;
    return true;
  }
  bool isDirectory(const std::string& path) override {
    DWORD a = GetFileAttributesA(path.c_str());
    // Records no error, so a missing path is just false.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
};

}  // namespace

bool sharingViolation() {
  return shareRefused;
}

FileSystem& platformFileSystem() {
  // Built on first use; every caller shares this one instance.
  static WinFileSystem fs;
  return fs;
}

}  // namespace px::rt
