// Process and system services: command line, the running executable, environment,
// registry, system directory, sleep, dynamic libraries. One implementation per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace px::rt {

// The separator of directory components: '\\' on Windows, '/' on Linux. Directory values
// of the system carry it at their end.
char pathSeparator();

// The whole command line of the process as one text. On Linux: the program path (in
// double quotes when it holds a blank), then each argument after one blank, as it is (an
// argument holding blanks gets no quotes).
std::string commandLine();
// Full path of the running executable.
std::string executablePath();
// The executable's directory with its trailing separator.
std::string executableDirectory();

std::optional<std::string> environment(const std::string& name);

// Reads one string value of a key under HKEY_LOCAL_MACHINE, opening the key (created
// when absent) for query access only. opened is false when the key could not be opened
// (always on Linux, which has no registry). The value is read into a buffer of bufSize
// bytes whose first byte is cleared first, so a missing value reads as empty.
struct RegistryRead {
  bool opened = false;
  std::string value;
};
RegistryRead registryReadLocalMachine(const std::string& key, const std::string& name,
                                      size_t bufSize);

// The system directory (Windows: GetSystemDirectory); empty when it cannot be obtained
// (always on Linux).
std::string systemDirectory();

void sleepMilliseconds(uint32_t ms);

// Milliseconds from an arbitrary start, monotonic.
uint64_t monotonicMilliseconds();

// The process id, for temporary names.
uint32_t processId();

// The path made absolute against the working directory (Windows: GetFullPathName); the
// path itself when that fails. Nothing has to exist.
std::string absolutePath(const std::string& path);

// The system's text of an operating-system error code (errno on Linux, GetLastError on
// Windows), in English on Linux and in the system's language on Windows, without a line end.
std::string osErrorText(int code);

}  // namespace px::rt
