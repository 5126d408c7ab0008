/*
 * Checks that guarded turns each kind of failure into one handler call and the fallback value. It
 * also checks that with no handler an error reaches the debugger output, and that a handler which
 * throws stays contained.
 */
#include "platform/runtime/error.h"

#include <gtest/gtest.h>

#include "platform/runtime/debug.h"

namespace px::rt {
namespace {

TEST(ErrorTest, GuardedHandsEveryFailureToTheHandlerAndAnswersTheFallback) {
  std::vector<ErrorInfo> seen;
  setErrorHandler([&](const ErrorInfo& e) { seen.push_back(e); });
  // The bound error is reported with its own operation "array access", not "op1".
  EXPECT_EQ(guarded("op1", -1, []() -> int { raiseBoundError(5, 2); }), -1);
  EXPECT_EQ(guarded("op2", -1, []() -> int { throw std::runtime_error("boom"); }), -1);
  // A thrown int reaches the catch-all and is reported as kErrInternal.
  EXPECT_EQ(guarded("op3", -1, []() -> int { throw 42; }), -1);
  EXPECT_EQ(guarded("op4", -1, [] { return 7; }), 7);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].genCode, kErrBound);
  EXPECT_EQ(seen[0].operation, "array access");
  EXPECT_EQ(seen[1].operation, "op2");
  EXPECT_EQ(seen[1].description, "boom");
  EXPECT_EQ(seen[2].genCode, kErrInternal);
  // An empty handler restores the default path for the tests that follow.
  setErrorHandler({});
}

TEST(ErrorTest, WithoutAHandlerTheErrorGoesToTheDebuggerOutput) {
  std::vector<std::string> lines;
  setDebugSink([&](std::string_view t) { lines.emplace_back(t); });
  setErrorHandler({});
  reportError({kErrArg, 1, 0, "BASE", "x", "wrong"});
  setDebugSink({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("wrong"), std::string::npos);
}

TEST(ErrorTest, AHandlerThatThrowsDoesNotEscape) {
  setErrorHandler([](const ErrorInfo&) { throw std::runtime_error("handler"); });
  EXPECT_EQ(guarded("op", 0, []() -> int { raiseBoundError(1, 0); }), 0);
  setErrorHandler({});
}

}  // namespace
}  // namespace px::rt
