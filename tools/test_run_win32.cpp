// Runs one Windows test program (the rest of its own command line, unchanged) and ends with the
// program's exit code; when that is not 0 it first says so in one line, with the whole code in
// hexadecimal. ctest ignores the exit code of an entry that has a pass expression, and Wine hands
// only the code's low byte to Linux: an unhandled exception's code (0xC0000005, 0xC0000409, ...)
// shows only here. The failure banners in cmake/ZarnTesting.cmake match the line.
//
// The program runs in a job that ends it, and every process it starts, when this runner ends: a
// runner stopped at a test's time-out takes the program with it (Wine starts a process as no
// child of its starter on the Linux side, so stopping the runner alone would leave it behind).
// Without a console (ctest's pipes under Wine) it gets none either, as if started directly.
#include <windows.h>

#include <cstdio>

namespace {

// The command line after this program's own name, which Windows quotes without escapes.
wchar_t* rest_of_command_line() {
    wchar_t* line = ::GetCommandLineW();
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') {
            quoted = !quoted;
        }
        ++line;
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

int fail(const char* what) {
    std::fprintf(stderr, "test-run: %s failed: error %lu\n", what, ::GetLastError());
    return 1;
}

}  // namespace

int main() {
    wchar_t* const command = rest_of_command_line();
    if (*command == L'\0') {
        std::fprintf(stderr, "test-run: no program given\n");
        return 1;
    }
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr ||
        !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof(limits))) {
        return fail("making the job");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const DWORD console = ::GetConsoleWindow() != nullptr || ::GetConsoleCP() != 0
                              ? 0
                              : static_cast<DWORD>(DETACHED_PROCESS);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, console | CREATE_SUSPENDED,
                          nullptr, nullptr, &startup, &process)) {
        return fail("starting the program");
    }
    if (!::AssignProcessToJobObject(job, process.hProcess)) {
        const int result = fail("putting the program in its job");
        ::TerminateProcess(process.hProcess, 1);
        return result;
    }
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    DWORD code = 1;
    if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process.hProcess, &code)) {
        return fail("waiting for the program");
    }
    // The job's work is done: what the program left running outlives this runner, as it would
    // have without it, and closing the job no longer ends the program's own exit half-way.
    limits.BasicLimitInformation.LimitFlags = 0;
    (void)::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                    sizeof(limits));
    if (code != 0) {
        std::fprintf(stderr, "test-run: the program ended with exit code 0x%08lX\n", code);
    }
    return static_cast<int>(code);
}
