// A stand-in for the manager process, for tests that need the uninstall run in a process of its own: one that
// has a controlling terminal, or one whose signals cannot reach the runner (as a user's cannot reach a
// script that pkexec already runs as root).
//
//   hlc_uninstall_probe invoke <script> <runner>
//       Runs the uninstall to its end and prints "success=0|1" and the message. Exits 0.
//   hlc_uninstall_probe abandon <script> <runner> <runner-started file>
//       Forbids itself every kill(2) (each fails with EPERM), starts a run as the window does, waits until
//       the runner has started, destroys the run and prints "abandoned_ms=N": how long that took.
#include "manager/UninstallRunner.h"

#include <juce_events/juce_events.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace
{
using namespace hlc::manager;

#if defined (__x86_64__)
constexpr unsigned int thisArchitecture = AUDIT_ARCH_X86_64;
#elif defined (__aarch64__)
constexpr unsigned int thisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned int thisArchitecture = 0;
#endif

bool forbidKill()
{
    if (thisArchitecture == 0)
        return false;

    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, thisArchitecture, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_kill, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };

    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

UninstallSettings settingsFor (const char* runner)
{
    UninstallSettings settings;
    settings.runner = juce::String::fromUTF8 (runner);
    settings.expectedScriptOwner = ::getuid();
    return settings;
}

int invoke (const char* script, const char* runner)
{
    const auto result = UninstallRunner::invoke (juce::String::fromUTF8 (script), settingsFor (runner));
    std::printf ("success=%d\n%s", result.success ? 1 : 0, result.message.toRawUTF8());
    return 0;
}

int abandon (const char* script, const char* runner, const char* startedFile)
{
    if (! forbidKill())
    {
        std::printf ("no seccomp filter could be installed\n");
        return 3;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto run = std::make_unique<UninstallRun> (juce::String::fromUTF8 (script), settingsFor (runner), [] (UninstallResult) {});

    const juce::File started (juce::String::fromUTF8 (startedFile));

    for (int i = 0; i < 500 && ! started.exists(); ++i)
        juce::Thread::sleep (10);

    if (! started.exists())
    {
        std::printf ("the runner did not start\n");
        return 4;
    }

    const auto before = juce::Time::getMillisecondCounterHiRes();
    run.reset();
    std::printf ("abandoned_ms=%d\n", (int) (juce::Time::getMillisecondCounterHiRes() - before));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    int code = 2;

    if (argc == 4 && juce::String (argv[1]) == "invoke")
        code = invoke (argv[2], argv[3]);
    else if (argc == 5 && juce::String (argv[1]) == "abandon")
        code = abandon (argv[2], argv[3], argv[4]);
    else
        std::printf ("usage: hlc_uninstall_probe invoke|abandon ...\n");

    // A runner that was given up on is still our child; ending here hands it to the system, as quitting the
    // manager does. No exit-time work (leak checks among them) runs without kill(2).
    std::fflush (stdout);
    ::_exit (code);
}
