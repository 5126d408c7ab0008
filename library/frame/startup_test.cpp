/*
 * Tests the first-entry start through the PelmarxClassInit export. nTimL is set only on the first
 * entry, and the default error handler and regional formats come only when no handler is
 * installed. Each case calls resetForTests first, so the start runs again in the same process.
 */
#include "library/frame/startup.h"

#include <gtest/gtest.h>

#include "pelmarx.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/error.h"

namespace px::frame {
namespace {

TEST(StartupTest, TheFirstEntrySetsNTimLAndALaterValueStays) {
  resetForTests();
  rt::setErrorHandler({});
  nTimL = 7;  // stored before the first entry: replaced
  PelmarxClassInit();
  EXPECT_TRUE(started());
  EXPECT_EQ(nTimL, 1);
  nTimL = 5;  // stored afterwards: kept
  PelmarxClassInit();
  EXPECT_EQ(nTimL, 5);
  EXPECT_TRUE(rt::errorHandlerInstalled());  // the default one
  rt::setErrorHandler({});
}

TEST(StartupTest, AHostHandlerKeepsTheHostsFormats) {
  resetForTests();
  int calls = 0;
  rt::setErrorHandler([&](const rt::ErrorInfo&) { ++calls; });
  // A pattern set before the start; with the host's handler installed it must survive the start.
  ASSERT_TRUE(rt::parseDateFormat("yyyy-mm-dd", rt::dateFormat()));
  PelmarxClassInit();
  EXPECT_EQ(rt::dateFormatPattern(rt::dateFormat()), "yyyy-mm-dd");
  InitStd(nullptr);  // an error goes to the host's handler
  EXPECT_EQ(calls, 1);
  rt::setErrorHandler({});
}

TEST(StartupTest, WithoutAHostHandlerTheRegionalFormatsAreTaken) {
  resetForTests();
  rt::setErrorHandler({});
  ASSERT_TRUE(rt::parseDateFormat("yyyy.mm.dd", rt::dateFormat()));
  PelmarxClassInit();
  rt::RegionalFormats r = rt::platformRegionalFormats();
  EXPECT_EQ(rt::dateFormatPattern(rt::dateFormat()), rt::dateFormatPattern(r.date));
  rt::setErrorHandler({});
}

}  // namespace
}  // namespace px::frame
