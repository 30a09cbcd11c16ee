#include "mapping/session_gate_win32.hpp"

#include <windows.h>

#include <sddl.h>

#include <cstring>
#include <vector>

#include "common/system_error_win32.hpp"
#include "common/win32_text.hpp"
#include "mapping/session_gate.hpp"

namespace zarn {
namespace {

std::unexpected<std::string> fail_with_last_error(std::string_view what) {
    // Read before anything else can change the thread's last error.
    SystemError error = last_system_error();
    return std::unexpected(std::string(what) + error.display());
}

// The string form of the SID of the user the process runs as.
std::expected<std::string, std::string> current_user_sid() {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        return fail_with_last_error("OpenProcessToken: ");
    }
    UniqueHandle token(raw_token);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);  // asks for the size
    std::vector<std::uint8_t> buffer(size, 0);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return fail_with_last_error("GetTokenInformation: ");
    }
    token.reset();
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR raw_sid = nullptr;
    if (!::ConvertSidToStringSidW(user->User.Sid, &raw_sid)) {
        return fail_with_last_error("ConvertSidToStringSidW: ");
    }
    UniqueLocalMemory sid_memory(raw_sid);
    auto sid = utf16_to_utf8_strict(to_u16(raw_sid));
    if (!sid) {
        return std::unexpected("user SID: " + sid.error());
    }
    return std::move(*sid);
}

}  // namespace

std::expected<UniqueHandle, std::string> create_session_gate(const VirtualMode& mode) {
    if (auto valid = validate_virtual_mode(mode); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto sid = current_user_sid();
    if (!sid) {
        return std::unexpected(std::move(sid.error()));
    }
    const std::wstring sddl = to_wide(session_gate_sddl(*sid));
    PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &raw_descriptor, nullptr)) {
        return fail_with_last_error("security descriptor: ");
    }
    // Released on every way out from here.
    const UniqueLocalMemory descriptor(raw_descriptor);

    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = raw_descriptor;
    attributes.bInheritHandle = FALSE;
    static_assert(sizeof(SECURITY_ATTRIBUTES) == 24 || sizeof(void*) != 8);
    UniqueHandle gate(::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(kSessionGateSize),
                                           reinterpret_cast<LPCWSTR>(kSessionGateName)));
    if (!gate) {
        return fail_with_last_error("create session gate: ");
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        return std::unexpected("another ZARN mapping session is already running");
    }
    void* view = ::MapViewOfFile(gate.get(), FILE_MAP_WRITE, 0, 0, kSessionGateSize);
    if (view == nullptr) {
        return std::unexpected("map session gate failed");
    }
    const auto content = session_gate_content(mode);
    std::memcpy(view, content.data(), content.size());
    (void)::UnmapViewOfFile(view);
    return gate;
}

void close_session_gate(UniqueHandle gate) noexcept {
    if (gate) {
        (void)close_handle_checked(gate.release());
    }
}

}  // namespace zarn
