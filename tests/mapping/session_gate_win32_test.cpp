// The session gate on the real system under Wine: one gate per machine, its content as another
// process reads it, its handle and its access rules. All tests share the one gate name with the
// sessions run under Wine (resource lock "x-desktop").

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/unique_handle_win32.hpp"
#include "support/sibling_executable_win32.hpp"
#include "common/win32_text.hpp"
#include "mapping/session_gate.hpp"
#include "mapping/session_gate_win32.hpp"

namespace zarn {
namespace {

constexpr const char* kAlreadyRunning = "another ZARN mapping session is already running";

std::filesystem::path helper_path() {
    return testing::sibling_executable(L"zarn_session_gate_reader.exe");
}

// Runs the reader with the mode it must find; gives its exit code.
DWORD run_reader(const VirtualMode& mode) {
    const std::filesystem::path helper = helper_path();
    std::wstring command_line = L"\"" + helper.native() + L"\" " + std::to_wstring(mode.width) +
                                L" " + std::to_wstring(mode.height) + L" " +
                                std::to_wstring(mode.refresh_numerator) + L" " +
                                std::to_wstring(mode.refresh_denominator);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(helper.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
        return 99;
    }
    UniqueHandle process_handle(process.hProcess);
    UniqueHandle thread_handle(process.hThread);
    if (::WaitForSingleObject(process.hProcess, 30'000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the reader did not end";
        return 98;
    }
    DWORD exit_code = 97;
    (void)::GetExitCodeProcess(process.hProcess, &exit_code);
    return exit_code;
}

bool gate_exists() {
    UniqueHandle mapping(
        ::OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<LPCWSTR>(kSessionGateName)));
    return mapping.valid();
}

TEST(SessionGateWin32, OnePerMachineReadableByAnotherProcess) {
    const VirtualMode mode{3840, 2160, 240, 1};
    auto gate = create_session_gate(mode);
    ASSERT_TRUE(gate.has_value()) << gate.error();
    ASSERT_TRUE(gate->valid());

    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(gate->get(), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << "the gate's handle is not inheritable";

    // Another process reads the driver's 24 bytes and is refused a session of its own.
    EXPECT_EQ(run_reader(mode), 0u) << "4: other content, 5: cannot open, 6: not refused";
    // So is this process, with any mode.
    auto second = create_session_gate({1920, 1080, 60, 1});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), kAlreadyRunning);

    close_session_gate(std::move(*gate));
    EXPECT_FALSE(gate_exists());

    // A new gate right after the close, with another mode.
    const VirtualMode next{2560, 1440, 2997, 50};
    auto again = create_session_gate(next);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(run_reader(next), 0u);
}

TEST(SessionGateWin32, InvalidModeCreatesNothing) {
    auto gate = create_session_gate({0, 2160, 240, 1});
    ASSERT_FALSE(gate.has_value());
    EXPECT_EQ(gate.error(), "virtual dimensions must be between 1 and 16384");
    EXPECT_FALSE(gate_exists());
}

TEST(SessionGateWin32, AccessRulesAreProtectedAndNameTheUserAndThreeAccounts) {
    auto gate = create_session_gate({3840, 2160, 240, 1});
    ASSERT_TRUE(gate.has_value()) << gate.error();
    PSECURITY_DESCRIPTOR raw = nullptr;
    PACL dacl = nullptr;
    const DWORD read = ::GetSecurityInfo(gate->get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, &dacl, nullptr, &raw);
    ASSERT_EQ(read, static_cast<DWORD>(ERROR_SUCCESS));
    UniqueLocalMemory descriptor(raw);
    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        raw, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    UniqueLocalMemory text_memory(text);
    const std::string sddl = from_wide(text);

    HANDLE raw_token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token));
    UniqueHandle token(raw_token);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size));
    LPWSTR sid = nullptr;
    ASSERT_TRUE(
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
    UniqueLocalMemory sid_memory(sid);

    EXPECT_EQ(sddl, session_gate_sddl(from_wide(sid)));
}

}  // namespace
}  // namespace zarn
