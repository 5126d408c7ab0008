#include "platform/runtime/system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/runtime/files.h"

namespace px::rt {
namespace {

TEST(SystemTest, TheRunningExecutableAndItsCommandLine) {
  const std::string exe = executablePath();
  const std::string dir = executableDirectory();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fileSystem().exists(exe)) << exe;
  // The directory is the path cut after its last separator, which it keeps.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), pathSeparator());
  EXPECT_EQ(exe.substr(0, dir.size()), dir);
  EXPECT_EQ(exe.find(pathSeparator(), dir.size()), std::string::npos);
  EXPECT_NE(exe.find("runtime_test"), std::string::npos);
  EXPECT_NE(commandLine().find("runtime_test"), std::string::npos) << commandLine();
}

TEST(SystemTest, EnvironmentSystemDirectoryRegistryAndSleep) {
  EXPECT_FALSE(environment("PX_SURELY_NOT_SET_7F3A").has_value());
  auto path = environment("PATH");
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->empty());
  // Windows has a system directory and a registry; Linux neither.
  const bool windows = pathSeparator() == '\\';
  EXPECT_EQ(systemDirectory().empty(), !windows) << systemDirectory();
  RegistryRead r = registryReadLocalMachine("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                            "PX_SURELY_NOT_SET_7F3A", 260);
  EXPECT_EQ(r.opened, windows);
  EXPECT_EQ(r.value, "");  // a missing value reads as empty
  // The sleep is measured on the standard library's clock: Windows' tick count, behind
  // monotonicMilliseconds, moves in steps that Wine may update late.
  const uint64_t before = monotonicMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  sleepMilliseconds(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_GE(monotonicMilliseconds(), before);
}

}  // namespace
}  // namespace px::rt
