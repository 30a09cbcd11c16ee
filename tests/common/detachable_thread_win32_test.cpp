#include "common/detachable_thread.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zarn {
namespace {

using namespace std::chrono_literals;

// The thread whose exit is held up, and for how long: the thread runtime's clean-up of an ending
// thread runs from a TLS callback; this one runs before it and stretches the moment in which an
// ending thread has left its function but not yet been tidied away, which a loaded machine
// stretches now and then by itself.
std::atomic<DWORD> slow_exit_thread{0};

void NTAPI hold_up_thread_exit(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH && slow_exit_thread.load() == ::GetCurrentThreadId()) {
        ::Sleep(200);
    }
}

}  // namespace
}  // namespace zarn

// TLS callbacks run in the order of their sections' names; the runtime's own is in .CRT$XLF.
#if defined(_MSC_VER)
#pragma section(".CRT$XLB", read)
extern "C" __declspec(allocate(".CRT$XLB")) const PIMAGE_TLS_CALLBACK zarn_hold_up_thread_exit =
    zarn::hold_up_thread_exit;
#pragma comment(linker, "/INCLUDE:zarn_hold_up_thread_exit")
#else
extern "C" {
extern const PIMAGE_TLS_CALLBACK zarn_hold_up_thread_exit;
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK zarn_hold_up_thread_exit =
    zarn::hold_up_thread_exit;
}
#endif

namespace zarn {
namespace {

// A thread detached just after its body returned, another detached while it runs (a renderer
// left to end by itself), then ordinary starts: every later thread starts with its own state.
// With std::thread the runtime handed one thread record to two threads and a thread started with
// a null state (a crash in execute_native_thread_routine).
TEST(DetachableThreadWin32, DetachingAnEndingThreadLeavesLaterThreadsTheirOwnState) {
    std::atomic<bool> returned{false};
    DetachableThread ending([&returned] {
        slow_exit_thread = ::GetCurrentThreadId();
        returned = true;
    });
    while (!returned) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(50ms);
    ending.detach();

    std::atomic<bool> go_on{false};
    DetachableThread running([&go_on] {
        while (!go_on) {
            std::this_thread::sleep_for(1ms);
        }
    });
    running.detach();
    std::this_thread::sleep_for(400ms);  // the first thread's exit is over
    go_on = true;
    std::this_thread::sleep_for(100ms);

    std::atomic<int> ran{0};
    for (int round = 0; round < 100; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&ran] { ++ran; });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    EXPECT_EQ(ran.load(), 400);
}

}  // namespace
}  // namespace zarn
