#pragma once

#include <juce_core/juce_core.h>

#include <spawn.h>

namespace hlc
{

/*  The posix_spawn set-up that every program we start shares: standard input from /dev/null, standard
    output and standard error on one descriptor (or discarded), no other descriptor of ours inherited,
    default signal dispositions and an empty signal mask, and a process group or session of its own.

    A host ignores or blocks signals for its own reasons (most ignore SIGPIPE); a child must start from the
    defaults. Its own group lets a whole process tree be signalled at once; its own session also leaves the
    host's controlling terminal behind.
*/
class SpawnAttributes
{
public:
    enum class Grouping
    {
        // Leader of a new process group in the host's session. It keeps the host's controlling terminal, and
        // from a background group any attempt to use it stops the child (SIGTTIN, SIGTTOU).
        ownGroup,

        // Leader of a new session (and so of a new group with the same id): no controlling terminal at all,
        // so opening /dev/tty fails at once instead.
        ownSession
    };

    // outputFd becomes the child's standard output and standard error; -1 sends both to /dev/null.
    SpawnAttributes (Grouping grouping, int outputFd);
    ~SpawnAttributes();

    // Starts argv[0] (a full path) with the host's environment. Returns 0 or posix_spawn's error number.
    int spawn (pid_t& pid, char* const* argv) const;

private:
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    JUCE_DECLARE_NON_COPYABLE (SpawnAttributes)
};

} // namespace hlc
