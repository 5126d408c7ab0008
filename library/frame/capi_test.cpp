// The C interface's values, handles and host objects, used as a host would.
#include <gtest/gtest.h>

#include <cstring>

#include "include/pelmarx.h"
#include "tests/support/capture.h"

namespace {

using px::testing::ErrorCapture;

TEST(CapiValuesTest, ConstructorsAndReaders) {
  PxValue* i = px_value_integer(-5);
  PxValue* f = px_value_float(2.5);
  PxValue* b = px_value_logic(7);
  PxValue* d = px_value_date(2014, 7, 27);
  PxValue* s = px_value_string("ab\xE0", -1);
  EXPECT_EQ(px_value_type(i), PX_INTEGER);
  EXPECT_EQ(px_value_get_integer(i), -5);
  EXPECT_EQ(px_value_get_float(f), 2.5);
  EXPECT_EQ(px_value_get_integer(f), 2);
  EXPECT_EQ(px_value_get_logic(b), 1);
  EXPECT_EQ(px_value_get_date(d), 20140727);
  int32_t len = 0;
  EXPECT_STREQ(px_value_get_string(s, &len), "ab\xE0");
  EXPECT_EQ(len, 3);
  EXPECT_STREQ(px_value_get_string(i, &len), "");  // another type: empty text
  EXPECT_EQ(px_value_type(nullptr), PX_NIL);
  for (PxValue* v : {i, f, b, d, s})
    px_value_free(v);
}

TEST(CapiValuesTest, TextsWithALengthThatContradictsTheirBytesAreRefused) {
  ErrorCapture errors;
  PxValue* part = px_value_string("abcdef", 3);
  EXPECT_STREQ(px_value_get_string(part, nullptr), "abc");
  PxValue* nul = px_value_string("ab\0cd", 5);
  EXPECT_STREQ(px_value_get_string(nul, nullptr), "");
  PxValue* neg = px_value_string("ab", -7);
  EXPECT_EQ(errors.errors.size(), 2u);
  for (PxValue* v : {part, nul, neg})
    px_value_free(v);
}

TEST(CapiValuesTest, ArraysAreIndexedFromOneAndBoundsAreChecked) {
  ErrorCapture errors;
  PxValue* a = px_value_array(2);
  PxValue* x = px_value_integer(10);
  px_array_set(a, 1, x);
  px_array_push(a, x);
  EXPECT_EQ(px_array_len(a), 3);
  PxValue* e1 = px_array_get(a, 1);
  EXPECT_EQ(px_value_get_integer(e1), 10);
  PxValue* e2 = px_array_get(a, 2);
  EXPECT_EQ(px_value_type(e2), PX_NIL);
  EXPECT_EQ(px_array_get(a, 0), nullptr);
  EXPECT_EQ(px_array_get(a, 4), nullptr);
  px_array_set(a, 9, x);
  ASSERT_EQ(errors.errors.size(), 3u);
  EXPECT_EQ(errors.errors[0].genCode, PX_EG_BOUND);
  PxValue* copy = px_value_copy(a);
  px_array_set(copy, 1, nullptr);
  PxValue* still = px_array_get(a, 1);
  EXPECT_EQ(px_value_get_integer(still), 10);  // the copy is its own
  for (PxValue* v : {a, x, e1, e2, copy, still})
    px_value_free(v);
}

TEST(CapiValuesTest, ForeignAndFreedHandlesAreRefusedWithoutBeingRead) {
  ErrorCapture errors;
  char junk[64];
  std::memset(junk, 0xAB, sizeof junk);
  auto* foreign = reinterpret_cast<PxValue*>(junk);
  EXPECT_EQ(px_value_type(foreign), PX_NIL);
  EXPECT_EQ(px_array_len(foreign), 0);
  px_value_free(foreign);
  PxValue* v = px_value_integer(1);
  px_value_free(v);
  px_value_free(v);  // twice
  EXPECT_EQ(px_value_get_integer(v), 0);
  EXPECT_EQ(errors.errors.size(), 5u);
  px_object_free(reinterpret_cast<PxObject*>(junk));
  EXPECT_EQ(px_value_object(reinterpret_cast<PxObject*>(junk)), nullptr);
  EXPECT_EQ(errors.errors.size(), 7u);
}

TEST(CapiSettingsTest, ConversionSettingsAndDateFormat) {
  ErrorCapture errors;
  int32_t d = px_get_decimals();
  px_set_decimals(4);
  EXPECT_EQ(px_get_decimals(), 4);
  px_set_decimals(d);
  char buf[32];
  px_set_date_format("dd/mm/yyyy");
  EXPECT_EQ(px_get_date_format(buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "dd/mm/yyyy");
  px_set_date_format("nonsense");
  px_get_date_format(buf, 4);
  EXPECT_STREQ(buf, "dd/");  // unchanged, cut to the buffer
  EXPECT_EQ(errors.errors.size(), 1u);
}

}  // namespace
