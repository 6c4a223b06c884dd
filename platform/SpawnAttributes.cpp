#include "platform/SpawnAttributes.h"

#include <csignal>
#include <fcntl.h>

extern char** environ;

namespace hlc
{
namespace
{
// glibc has it since 2.26; where it is missing the child gets a group of its own instead.
#if defined (POSIX_SPAWN_SETSID)
constexpr short newSessionFlag = POSIX_SPAWN_SETSID;
#else
constexpr short newSessionFlag = 0;
#endif
} // namespace

SpawnAttributes::SpawnAttributes (Grouping grouping, int outputFd)
{
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    if (outputFd >= 0)
    {
        posix_spawn_file_actions_adddup2 (&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2 (&actions, outputFd, 2);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    }

   #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing the host has open (sockets, files, other plug-ins' pipes) reaches the child.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
   #endif

    posix_spawnattr_init (&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;

    // A session leader is also the leader of a new group whose id is its pid; asking for a group as well
    // would make the child fail, since a session leader cannot change its group.
    if (grouping == Grouping::ownSession && newSessionFlag != 0)
    {
        flags |= newSessionFlag;
    }
    else
    {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup (&attributes, 0);
    }

   #if defined (__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
   #endif
    posix_spawnattr_setflags (&attributes, flags);

    sigset_t noSignals;
    sigemptyset (&noSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);

    // Every signal the host ignores (SIGPIPE in most hosts) goes back to its default in the child.
    sigset_t allSignals;
    sigfillset (&allSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
}

SpawnAttributes::~SpawnAttributes()
{
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}

int SpawnAttributes::spawn (pid_t& pid, char* const* argv) const
{
    return ::posix_spawn (&pid, argv[0], &actions, &attributes, argv, environ);
}

} // namespace hlc
