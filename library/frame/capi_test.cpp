// The C interface's values, handles and host objects, used as a host would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pelmarx.h"
#include "tests/support/capture.h"

namespace {

using px::testing::ErrorCapture;

// Readers convert between types: the float 2.5 reads as integer 2, the logic 7 reads as 1 and the
// date reads as the number yyyymmdd. A length of -1 measures the text up to its NUL, so len counts
// the three bytes.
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

// A length of 3 keeps the first three bytes without complaint. A NUL inside the declared 5 bytes,
// and a negative length other than -1, are each refused, which gives the two errors; the refused
// text with the NUL reads as empty.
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
  // An array made with size 2 starts with two nil elements. The push after setting element 1 makes
  // its length 3.
  PxValue* a = px_value_array(2);
  PxValue* x = px_value_integer(10);
  px_array_set(a, 1, x);
  px_array_push(a, x);
  EXPECT_EQ(px_array_len(a), 3);
  // Each px_array_get answers a new handle, so e1, e2 and still are freed along with the rest.
  PxValue* e1 = px_array_get(a, 1);
  EXPECT_EQ(px_value_get_integer(e1), 10);
  PxValue* e2 = px_array_get(a, 2);
  EXPECT_EQ(px_value_type(e2), PX_NIL);
  EXPECT_EQ(px_array_get(a, 0), nullptr);
  EXPECT_EQ(px_array_get(a, 4), nullptr);
  px_array_set(a, 9, x);
  // Reads at 0 and 4 and the write at 9 each raise a bound error, giving three in all.
  ASSERT_EQ(errors.errors.size(), 3u);
  EXPECT_EQ(errors.errors[0].genCode, PX_EG_BOUND);
  PxValue* copy = px_value_copy(a);
  px_array_set(copy, 1, nullptr);
  PxValue* still = px_array_get(a, 1);
  EXPECT_EQ(px_value_get_integer(still), 10);  // the copy is its own
  for (PxValue* v : {a, x, e1, e2, copy, still})
    px_value_free(v);
}

// Each of the three calls on the junk handle, the second free, and the read after the free raise
// an error, giving five. The two object calls on junk bring the total to seven.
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

// A freed handle whose slot serves a new value: the old handle neither reads the new value
// nor frees it (the slot's generation moved on).
TEST(CapiValuesTest, AStaleHandleNeverReachesTheValueThatReusedItsSlot) {
  ErrorCapture errors;
  PxValue* old = px_value_integer(1);
  px_value_free(old);
  std::vector<PxValue*> made;
  PxValue* reuse = nullptr;
  // Freed slots are reused oldest first: the old slot comes back within what was freed.
  constexpr uintptr_t kSlotBits = 0x3FFFF;
  // kSlotBits keeps the low 18 bits, and the loop runs up to 1 << 18 times. A match on those bits
  // means the same slot came back under a different handle.
  for (int i = 0; i < (1 << 18) && !reuse; ++i) {
    made.push_back(px_value_integer(2));
    if (((reinterpret_cast<uintptr_t>(made.back()) ^ reinterpret_cast<uintptr_t>(old)) &
         kSlotBits) == 0)
      reuse = made.back();
  }
  ASSERT_NE(reuse, nullptr);
  EXPECT_NE(reuse, old);
  EXPECT_EQ(px_value_get_integer(old), 0);
  px_value_free(old);
  // The read and the second free through the stale handle are the two errors, both PX_EG_ARG.
  ASSERT_EQ(errors.errors.size(), 2u);
  for (const auto& e : errors.errors) {
    EXPECT_EQ(e.genCode, PX_EG_ARG);
    EXPECT_EQ(e.description, "a handle already freed: value");
  }
  EXPECT_EQ(px_value_get_integer(reuse), 2);
  for (PxValue* v : made)
    px_value_free(v);
  // No new error here shows that the stale free at the earlier step left reuse untouched.
  EXPECT_EQ(errors.errors.size(), 2u);
}

TEST(CapiValuesTest, ValueAndObjectHandlesAreNotTakenForEachOther) {
  ErrorCapture errors;
  PxObjectOps ops{};
  ops.size = sizeof ops;
  PxObject* o = px_object_new(&ops, nullptr);
  PxValue* v = px_value_integer(3);
  // These two calls and the object free of a value handle make the three errors. Mistaking one
  // kind of handle for the other changes nothing.
  EXPECT_EQ(px_value_type(reinterpret_cast<PxValue*>(o)), PX_NIL);
  EXPECT_EQ(px_value_object(reinterpret_cast<PxObject*>(v)), nullptr);
  px_object_free(reinterpret_cast<PxObject*>(v));
  EXPECT_EQ(px_value_get_integer(v), 3);  // still there
  EXPECT_EQ(errors.errors.size(), 3u);
  // ov takes the object before its handle is freed, so freeing the handle does not invalidate ov
  // or raise an error.
  PxValue* ov = px_value_object(o);
  px_object_free(o);
  EXPECT_EQ(px_value_type(ov), PX_OBJECT);  // the value outlives the handle; using it does not
  px_value_free(ov);
  px_value_free(v);
  EXPECT_EQ(errors.errors.size(), 3u);
}

TEST(CapiValuesTest, ArraysCannotContainThemselvesAndStayBounded) {
  ErrorCapture errors;
  PxValue* a = px_value_array(2);
  PxValue* b = px_value_array(0);
  PxValue* c = px_value_array(0);
  // The self-insert here, and the insert at 2 and the push of c (which hold a through b), are each
  // refused with subcode 1109. a keeps its length of 2 and a nil first element.
  px_array_set(a, 1, a);  // directly
  px_array_push(b, a);
  px_array_push(c, b);
  px_array_set(a, 2, c);  // through c and b
  px_array_push(a, c);
  ASSERT_EQ(errors.errors.size(), 3u);
  for (const auto& e : errors.errors)
    EXPECT_EQ(e.subCode, 1109);
  EXPECT_EQ(px_array_len(a), 2);
  PxValue* e1 = px_array_get(a, 1);
  EXPECT_EQ(px_value_type(e1), PX_NIL);
  // One array held twice is not a cycle: stored and copied.
  PxValue* d = px_value_array(0);
  px_array_push(d, b);
  px_array_push(d, b);
  PxValue* copy = px_value_copy(d);
  EXPECT_EQ(px_array_len(copy), 2);
  EXPECT_EQ(errors.errors.size(), 3u);

  // A size this large is refused as an argument error and answers nullptr.
  EXPECT_EQ(px_value_array(0x7fffffff), nullptr);
  ASSERT_EQ(errors.errors.size(), 4u);
  EXPECT_EQ(errors.errors[3].genCode, PX_EG_ARG);
  for (PxValue* v : {a, b, c, d, e1, copy})
    px_value_free(v);
}

TEST(CapiSettingsTest, ConversionSettingsAndDateFormat) {
  ErrorCapture errors;
  int32_t d = px_get_decimals();
  px_set_decimals(4);
  EXPECT_EQ(px_get_decimals(), 4);
  // The previous decimals are put back so the change does not carry over to later tests.
  px_set_decimals(d);
  char buf[32];
  px_set_date_format("dd/mm/yyyy");
  // The answer is the format's full length, 10.
  EXPECT_EQ(px_get_date_format(buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "dd/mm/yyyy");
  px_set_date_format("nonsense");
  // With a buffer of 4, three characters fit before the NUL. The refused format left the earlier
  // one in place, and that refusal is the one error.
  px_get_date_format(buf, 4);
  EXPECT_STREQ(buf, "dd/");  // unchanged, cut to the buffer
  EXPECT_EQ(errors.errors.size(), 1u);
}

}  // namespace
