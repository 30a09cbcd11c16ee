#include "common/message_wait_win32.hpp"

#include <chrono>

namespace zarn {

bool wait_answering_sent_messages(HANDLE object, DWORD timeout_ms) noexcept {
    using Clock = std::chrono::steady_clock;
    const DWORD count = object != nullptr ? 1 : 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        DWORD left = INFINITE;
        if (timeout_ms != INFINITE) {
            const auto rest =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = rest > 0 ? static_cast<DWORD>(rest) : 0;
        }
        // Only sent messages wake the wait; MWMO_INPUTAVAILABLE also counts one that arrived
        // before the wait began.
        const DWORD woke = ::MsgWaitForMultipleObjectsEx(count, count != 0 ? &object : nullptr,
                                                         left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (count != 0 && woke == WAIT_OBJECT_0) {
            return true;
        }
        if (woke != WAIT_OBJECT_0 + count) {
            return false;  // time-out, an abandoned or failed wait
        }
        // Any PeekMessageW delivers the pending sent messages; with only sent messages in its
        // filter and PM_NOREMOVE it neither returns nor removes a posted one.
        MSG message;
        (void)::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace zarn
