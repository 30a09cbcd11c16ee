#include "renderer/renderer_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarn {
namespace {

using namespace std::string_literals;

TEST(RendererError, HresultsBecomeTheirTexts) {
    struct Case {
        std::uint32_t hresult;
        const char* text;
    };
    const Case cases[] = {
        {0x887A0005, "D3D11 render device was lost"},
        {0x887A0007, "D3D11 render device was lost"},
        {0x887A0026, "desktop duplication access was lost"},
        {0x887A0001, "DXGI/D3D11 call failed: HRESULT(0x887A0001)"},
        {0x80004001, "DXGI/D3D11 call failed: HRESULT(0x80004001)"},
        {0x887A0027, "DXGI/D3D11 call failed: HRESULT(0x887A0027)"},
        {0, "DXGI/D3D11 call failed: HRESULT(0x00000000)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderer_error_from_hresult(static_cast<std::int32_t>(c.hresult)).to_text(),
                  c.text);
    }
    EXPECT_EQ(renderer_error_from_hresult(static_cast<std::int32_t>(0x887A0026)).kind,
              RendererErrorKind::AccessLost);
}

TEST(RendererError, CompilerMessagesAreTrimmedAndRepaired) {
    struct Case {
        std::string blob;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"(3,5): error X3000: syntax error\r\n\0\0"s, "(3,5): error X3000: syntax error"},
        {"  \tunexpected token\n", "unexpected token"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {" \r\n\0"s, std::nullopt},
        {"", std::nullopt},
        {"\0inner\0"s, "\0inner"s},  // only trailing NULs are removed
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes(c.blob.begin(), c.blob.end());
        EXPECT_EQ(compiler_message_text(bytes), c.text) << c.blob;
    }
}

}  // namespace
}  // namespace zarn
