#include "platform/runtime/endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace px::rt {
namespace {

// Bytes with the high bit set catch a value widened through a signed int; a guard byte
// after the value catches a writer that writes too far.
TEST(EndianTest, ReadsAndWritesBothOrders) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    uint16_t le16, be16;
    uint32_t le32, be32;
  };
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 0x0201, 0x0102, 0x04030201u, 0x01020304u},
      {{0xFF, 0x80, 0xFE, 0x81}, 0x80FF, 0xFF80, 0x81FE80FFu, 0xFF80FE81u},
      {{0x00, 0x00, 0x00, 0x80}, 0x0000, 0x0000, 0x80000000u, 0x00000080u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.le32);
    EXPECT_EQ(getLe16(c.bytes.data()), c.le16);
    EXPECT_EQ(getBe16(c.bytes.data()), c.be16);
    EXPECT_EQ(getLe32(c.bytes.data()), c.le32);
    EXPECT_EQ(getBe32(c.bytes.data()), c.be32);

    std::array<uint8_t, 5> out{};
    out.fill(0xAA);
    putLe32(out.data(), c.le32);
    EXPECT_EQ(0, std::memcmp(out.data(), c.bytes.data(), 4));
    out.fill(0xAA);
    putBe32(out.data(), c.be32);
    EXPECT_EQ(0, std::memcmp(out.data(), c.bytes.data(), 4));
    EXPECT_EQ(out[4], 0xAA);
    out.fill(0xAA);
    putLe16(out.data(), c.le16 | 0xABCD0000u);  // the high bits are not written
    EXPECT_EQ(0, std::memcmp(out.data(), c.bytes.data(), 2));
    EXPECT_EQ(out[2], 0xAA);
    out.fill(0xAA);
    putBe16(out.data(), c.be16);
    EXPECT_EQ(0, std::memcmp(out.data(), c.bytes.data(), 2));
    EXPECT_EQ(out[2], 0xAA);
  }
}

}  // namespace
}  // namespace px::rt
