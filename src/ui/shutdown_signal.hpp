#pragma once
// The shutdown event through which `zarn shutdown` asks a running Quick Access controller to
// quit.

#include <expected>
#include <string>

namespace zarn {

// A named auto-reset event in the session-local namespace; the controller's listener creates it
// and owns its only handle.
inline constexpr wchar_t kShutdownEventName[] = L"Local\\ZARNShutdown-v1";

#ifdef _WIN32
// Sets the shutdown event: true when a controller listens and was signalled, false when none
// listens (the event does not exist). Returns at once; it does not wait for the controller.
// Errors: "OpenEventW(shutdown) failed: ..." or "SetEvent(shutdown) failed: ..." with the
// system error.
[[nodiscard]] std::expected<bool, std::string> signal_shutdown();
#endif

}  // namespace zarn
