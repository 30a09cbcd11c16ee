#pragma once
// A wait on a thread that owns windows. Other threads' SendMessage to such a thread's windows
// runs only when the thread looks at its queue, so a thread blocked in WaitForSingleObject stalls
// every sender: a system broadcast such as the WM_DISPLAYCHANGE that a display change sends to
// every top-level window, or a SendMessage from the program's own threads.

#include <windows.h>

namespace zarn {

// Waits until `object` is signalled, at most `timeout_ms` (INFINITE: without limit), answering
// the messages that other threads send to this thread's windows meanwhile; a window procedure
// may thus run inside the wait. Posted messages (WM_CLOSE, WM_QUIT, timers, input) stay queued
// for the thread's own loop. A null object waits for the time alone. True when the object was
// signalled; false on time-out or when the wait failed.
bool wait_answering_sent_messages(HANDLE object, DWORD timeout_ms) noexcept;

}  // namespace zarn
