// Low-level files of the runtime: open, create, positional and sequential read and write,
// seek to end, byte-range locks, existence with wildcards, copy, rename, remove; text
// lines over a file; and the network-error indicator.
//
// The network-error indicator tells whether the last failure of a file operation was one
// that may pass by itself, so that a caller may retry: on Windows a sharing or lock
// violation (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_DRIVE_LOCKED,
// ERROR_LOCK_FAILED) or a network failure (ERROR_BAD_NETPATH, ERROR_NETWORK_BUSY,
// ERROR_DEV_NOT_EXIST, ERROR_BAD_NET_RESP, ERROR_UNEXP_NET_ERR, ERROR_NETNAME_DELETED,
// ERROR_NETWORK_ACCESS_DENIED, ERROR_BAD_NET_NAME, ERROR_REM_NOT_LIST, ERROR_NET_WRITE_FAULT,
// ERROR_SEM_TIMEOUT, ERROR_VC_DISCONNECTED, ERROR_NETWORK_UNREACHABLE,
// ERROR_CONNECTION_ABORTED); on Linux EAGAIN, EWOULDBLOCK, EBUSY, ETXTBSY, ENOLCK, EDEADLK,
// ESTALE, ENETDOWN, ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, ENOTCONN, ETIMEDOUT,
// EHOSTDOWN, EHOSTUNREACH and EREMOTEIO. A failure of any other kind (a missing file or
// directory, a denied access) clears it, and so does a successful open.
//
// The file system in use can be replaced (setFileSystem) by a wrapper that injects
// failures, for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace px::rt {

// What other openers may do meanwhile (Windows; Linux shares every file): DenyNone lets them
// read, write and delete or rename it, DenyDelete read and write it.
enum class Share { DenyNone, DenyDelete, DenyWrite, Exclusive };

struct OpenOptions {
  bool read = true;
  bool write = false;
  bool append = false;      // every write lands at the end of the file, atomically
  bool create = false;      // create when absent
  bool truncate = false;    // empty an existing file
  bool mustCreate = false;  // fail when the file exists
  Share share = Share::DenyNone;
  // Announces the share mode to other programs the way xBase programs do on systems that do
  // not enforce share modes (POSIX): a one-byte lock at 0x7FFFFFFF of the file, taken by the
  // open and held until the file is closed, exclusive when share is Exclusive and shared
  // otherwise. An open that another holder's announcement excludes fails (sharingViolation).
  // Windows enforces share itself and takes no such lock.
  bool shareLock = false;
  // Fail, without blocking, unless the file is a regular file (not a directory, a FIFO, a
  // device); lastOsError then tells the kind, networkError is cleared.
  bool regularOnly = false;

  static OpenOptions readOnly() { return {}; }
  static OpenOptions readWrite() { return {true, true}; }
  static OpenOptions createNew() { return {true, true, false, true, true}; }
  static OpenOptions appendOnly() { return {false, true, true}; }
};

class File {
 public:
  virtual ~File() = default;   // closes the file
  virtual int64_t size() = 0;  // -1 on failure
  // Sequential access from the file position.
  virtual int64_t seekEnd() = 0;  // new position, -1 on failure
  virtual bool seek(int64_t offset) = 0;
  virtual size_t read(void* data, size_t n) = 0;         // bytes read, 0 at the end or on failure
  virtual size_t write(const void* data, size_t n) = 0;  // bytes written
  // Positional access; the file position is unspecified afterwards.
  virtual size_t readAt(int64_t offset, void* data, size_t n) = 0;
  virtual size_t writeAt(int64_t offset, const void* data, size_t n) = 0;
  virtual bool truncate(int64_t size) = 0;
  virtual bool flush() = 0;  // hands the written data to the system (visible to others)
  // Byte-range locks, shared between processes and workstations. wait false fails at
  // once when another holder conflicts. A lock held through one File object is not
  // released by closing another object of the same file; closing the object that holds it
  // releases it at once.
  virtual bool lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) = 0;
  virtual bool unlock(uint64_t offset, uint64_t length) = 0;
  // The count of names the open file has: 0 once its last name was removed or replaced
  // by a rename (Linux keeps such a file open; Windows refuses to replace an open file).
  virtual int linkCount() { return 1; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr on failure; the network-error indicator then tells the kind of failure.
  virtual std::unique_ptr<File> open(const std::string& path, const OpenOptions& options) = 0;
  // Whether the file can be opened for reading and writing, created empty when absent, and
  // is a regular file; no handle is kept. False on failure, with the network-error indicator set as
  // by open. The default opens and closes it; a platform may answer from a cheaper test that gives
  // the same answer.
  virtual bool openable(const std::string& path);
  // True when at least one file (not a directory) matches; the last component of the
  // pattern may hold the wildcards * and ?. On false, lastOsError() is 0 when nothing
  // matches and the error when the test itself failed (a dropped share, a denied access).
  virtual bool exists(const std::string& pattern) = 0;
  virtual bool copy(const std::string& from, const std::string& to) = 0;    // replaces
  virtual bool rename(const std::string& from, const std::string& to) = 0;  // replaces
  // True when rename replaces a file that has handles open (whose handles then refer to a
  // file without a name, linkCount 0); false when it refuses to while one is open.
  virtual bool renameReplacesOpenFiles() const { return false; }
  // True when one write through a handle opened for appending lands whole at the end of
  // the file whatever other processes append at the same time (Linux O_APPEND on a local
  // file system, Windows FILE_APPEND_DATA); false where the end is looked up first and
  // written afterwards, so that two appends may land at the same end (Wine).
  virtual bool appendsAreWhole() const { return false; }
  virtual bool remove(const std::string& path) = 0;
  // Makes a file writable, so that it can be removed or replaced: clears its read-only
  // attribute on Windows (which refuses to delete a read-only file), gives its owner the
  // right to write on Linux. True when it is writable now. The default asks the platform's
  // file system, so that a wrapper need not pass it on.
  virtual bool clearReadOnly(const std::string& path);
  virtual bool makeDirectory(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
};

// The file system in use: the platform's, unless a test replaced it.
FileSystem& fileSystem();
FileSystem& platformFileSystem();
// Replaces the file system in use (nullptr restores the platform's); not owned.
void setFileSystem(FileSystem* fs);

bool networkError();
// Whether the last open that failed was refused because another opener holds the file in a
// share mode that excludes it (Windows ERROR_SHARING_VIOLATION; POSIX the announcement of
// OpenOptions::shareLock). The network-error indicator is set too: the holder may go away.
bool sharingViolation();
void setNetworkError(bool on);
int lastOsError();
void setLastOsError(int code);

// Text lines over a file: CR LF ends a line on writing; reading accepts LF, CR LF and a
// last line without an end. No length limit on reading.
class LineReader {
 public:
  explicit LineReader(File& file) : file_(file) {}
  bool readLine(std::string& line);  // false at the end of the file
  bool eof();

 private:
  bool fill();
  File& file_;
  std::string buf_;
  size_t pos_ = 0;
  bool end_ = false;
};
// Writes text followed by CR LF; answers the count of bytes written.
size_t writeLine(File& file, std::string_view text);

// Matches a name against a pattern of * and ? (case-insensitive on Windows, exact on
// Linux, as the platform's own file names are).
bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase);

}  // namespace px::rt
