#include "platform/SpawnedProcess.h"

#include "platform/SpawnAttributes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace hlc
{
namespace
{
// Moves a descriptor above the three standard ones (a host may run with some of them closed, and then
// pipe2 hands out 0, 1 or 2, which the child's dup2 would overwrite).
int moveAboveStandardDescriptors (int fd)
{
    if (fd > 2)
        return fd;

    const int moved = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
    ::close (fd);
    return moved;
}

bool isProcessCreationFailure (int error)
{
    return error == EAGAIN || error == ENOMEM || error == ENOSYS || error == EMFILE || error == ENFILE;
}

int exitCodeFromStatus (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);

    return -1;
}
} // namespace

SpawnedProcess::~SpawnedProcess()
{
    if (started)
        finish();

    closeOutput();
}

bool SpawnedProcess::start (const juce::StringArray& arguments, juce::String& error, SpawnAttributes::Grouping grouping)
{
    jassert (! started);
    error.clear();

    int fds[2] = { -1, -1 };

    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        error = "No pipe for the engine process output could be created.";
        return false;
    }

    fds[0] = moveAboveStandardDescriptors (fds[0]);
    fds[1] = moveAboveStandardDescriptors (fds[1]);

    if (fds[0] < 0 || fds[1] < 0)
    {
        if (fds[0] >= 0) ::close (fds[0]);
        if (fds[1] >= 0) ::close (fds[1]);
        error = "No pipe for the engine process output could be created.";
        return false;
    }

    std::vector<std::string> argumentTexts;
    argumentTexts.reserve ((size_t) arguments.size());

    for (const auto& a : arguments)
        argumentTexts.push_back (a.toStdString());

    if (argumentTexts.empty())
        argumentTexts.emplace_back();

    std::vector<char*> argv;
    argv.reserve (argumentTexts.size() + 1);

    for (auto& a : argumentTexts)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    pid_t childPid = -1;
    const int result = SpawnAttributes (grouping, fds[1]).spawn (childPid, argv.data());
    ::close (fds[1]);

    if (result == 0)
    {
        const std::lock_guard<std::mutex> lock (processMutex);
        pid = childPid;
        outputFd = fds[0];
        started = true;
        return true;
    }

    ::close (fds[0]);

    if (isProcessCreationFailure (result))
    {
        error = "The system refused to create the engine process.";
        return false;
    }

    // The process was created but could not run the program (glibc has already reaped it): behave like a
    // child that ended at once without output, as a shell would report it.
    const std::lock_guard<std::mutex> lock (processMutex);
    started = true;
    exited = true;
    reaped = true;
    exitCode = (result == ENOENT || result == ENOTDIR) ? 127 : 126;
    return true;
}

SpawnedProcess::ReadStatus SpawnedProcess::read (char* buffer, int maxBytes, int timeoutMs, int& bytesRead)
{
    bytesRead = 0;

    if (outputFd < 0)
        return ReadStatus::endOfOutput;

    pollfd p { outputFd, POLLIN, 0 };
    const int ready = ::poll (&p, 1, juce::jmax (0, timeoutMs));

    if (ready == 0 || (ready < 0 && errno == EINTR))
        return ReadStatus::timedOut;

    if (ready < 0)
        return ReadStatus::endOfOutput;

    const auto n = ::read (outputFd, buffer, (size_t) juce::jmax (0, maxBytes));

    if (n > 0)
    {
        bytesRead = (int) n;
        return ReadStatus::data;
    }

    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return ReadStatus::timedOut;

    return ReadStatus::endOfOutput;
}

bool SpawnedProcess::pollExit()
{
    const std::lock_guard<std::mutex> lock (processMutex);

    if (exited)
        return true;

    if (! started || pid <= 0)
        return false;

    // WNOWAIT leaves the leader a zombie: its pid and group id stay ours until finish() reaps it.
    siginfo_t info {};
    if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    {
        if (errno != ECHILD)
            return false;

        // A host that ignores SIGCHLD has its children reaped by the system: the exit status is lost and
        // the pid is no longer ours.
        exited = true;
        reaped = true;
        exitCode = -1;
        return true;
    }

    if (info.si_pid != pid)
        return false;

    exited = true;

    if (info.si_code == CLD_EXITED)
        exitCode = info.si_status;
    else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        exitCode = 128 + info.si_status;
    else
        exitCode = -1;

    return true;
}

bool SpawnedProcess::isRunning()
{
    return started && ! pollExit();
}

bool SpawnedProcess::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (! isRunning())
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void SpawnedProcess::kill()
{
    const std::lock_guard<std::mutex> lock (processMutex);

    if (! started || reaped || pid <= 0)
        return;

    // The leader is unreaped, so both ids are still ours even if it has already exited.
    ::kill (-pid, SIGKILL);
    ::kill (pid, SIGKILL);
}

int SpawnedProcess::finish()
{
    {
        const std::lock_guard<std::mutex> lock (processMutex);

        if (released)
            return exitCode;
    }

    kill();

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (processMutex);

            if (reaped || ! started || pid <= 0)
                return exitCode;

            int status = 0;
            const auto r = ::waitpid (pid, &status, WNOHANG);

            if (r == pid)
            {
                reaped = true;
                exited = true;
                exitCode = exitCodeFromStatus (status);
                return exitCode;
            }

            if (r < 0 && errno != EINTR)
            {
                // Someone else reaped it (a host with a SIGCHLD handler): never signal this pid again.
                reaped = true;
                exited = true;
                return exitCode;
            }
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            return -1; // still unreaped, so the pid stays ours and kill() stays safe

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void SpawnedProcess::release()
{
    {
        const std::lock_guard<std::mutex> lock (processMutex);
        released = true;
    }

    closeOutput();
}

int SpawnedProcess::getExitCode()
{
    pollExit();
    const std::lock_guard<std::mutex> lock (processMutex);
    return exitCode;
}

void SpawnedProcess::closeOutput()
{
    if (outputFd >= 0)
    {
        ::close (outputFd);
        outputFd = -1;
    }
}

} // namespace hlc
