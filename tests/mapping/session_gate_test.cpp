// The session gate's content and access rules, as text and bytes.

#include <gtest/gtest.h>

#include "mapping/session_gate.hpp"

namespace zarn {
namespace {

// Each 32-bit field is written lowest byte first: 3840 is 0x00000F00, so its bytes are 00 0F 00
// 00, and 2160 is 0x00000870, so 70 08 00 00.
TEST(SessionGate, ContentIsTwentyFourLittleEndianBytes) {
    const auto bytes = session_gate_content({3840, 2160, 240, 1});
    const std::array<std::uint8_t, 24> expected{
        0x35, 0x47, 0x41, 0x5A,  // tag 0x5A414735
        0x05, 0x00, 0x00, 0x00,  // layout version 5
        0x00, 0x0F, 0x00, 0x00,  // 3840
        0x70, 0x08, 0x00, 0x00,  // 2160
        0xF0, 0x00, 0x00, 0x00,  // 240
        0x01, 0x00, 0x00, 0x00,  // 1
    };
    EXPECT_EQ(bytes, expected);
    // The refresh numerator 2997 is 0x0BB5, so offset 16 holds B5 and offset 17 holds 0B; the
    // denominator 0xFFFFFFFF fills offsets 20 to 23, checked at both ends.
    const auto fraction = session_gate_content({1, 16384, 2997, 0xFFFFFFFF});
    EXPECT_EQ(fraction[16], 0xB5);
    EXPECT_EQ(fraction[17], 0x0B);
    EXPECT_EQ(fraction[20], 0xFF);
    EXPECT_EQ(fraction[23], 0xFF);
}

TEST(SessionGate, AccessRulesNameTheUserAndThreeAccounts) {
    // "D:P" is a protected DACL that inherits nothing; each ace grants generic all to the given
    // user SID, then to SY (Local System), LS (Local Service) and BA (built-in Administrators).
    EXPECT_EQ(session_gate_sddl("S-1-5-21-1-2-3-1001"),
              "D:P(A;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)");
    EXPECT_EQ(std::u16string_view(kSessionGateName), u"Global\\ZARNSession-v5");
}

}  // namespace
}  // namespace zarn
