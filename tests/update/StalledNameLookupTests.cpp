#include "update/PluginUpdateChecker.h"

#include "tests/support/TestSupport.h"
#include "tests/update/LocalHttpsServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

/*  A name server that never answers makes glibc's getaddrinfo wait resolv.conf's timeout times its attempts
    (10 s by default). The test runs itself again as a child process in mount and network namespaces of its
    own, where the resolver is pointed at a UDP socket of the child that swallows every query; nothing on
    the machine itself is changed.
*/
namespace
{
using hlc::PluginUpdateChecker;
namespace t = hlc::test;

constexpr const char* childRoleVariable = "HLC_UPDATE_TEST_INSIDE_NAMESPACES";
const juce::String unshareProgram ("/usr/bin/unshare");
const juce::String envProgram ("/usr/bin/env");

// In no hosts file, so glibc has to ask the name server; ".example" is reserved and never resolves anyway.
const juce::String hostNeedingALookup ("updates.halcyra-lookup-test.example");

using Clock = std::chrono::steady_clock;

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

// "net:[4026531840]" and the like; empty when it cannot be read.
juce::String namespaceOf (const juce::String& process, const char* kind)
{
    char target[256] = {};
    const auto link = "/proc/" + process + "/ns/" + kind;
    const auto length = ::readlink (link.toRawUTF8(), target, sizeof (target) - 1);
    return length > 0 ? juce::String (target, (size_t) length) : juce::String();
}

// The child changes the resolver only where that cannot reach past it: in namespaces its parent is not in.
bool isInNamespacesOfItsOwn()
{
    const juce::String parent (::getppid());

    for (const auto* kind : { "mnt", "net" })
    {
        const auto own = namespaceOf ("self", kind);

        if (own.isEmpty() || own == namespaceOf (parent, kind))
            return false;
    }

    return true;
}

bool bringLoopbackUp()
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl (fd, SIOCGIFFLAGS, &request) == 0;

    if (up)
    {
        request.ifr_flags = (short) (request.ifr_flags | IFF_UP);
        up = ::ioctl (fd, SIOCSIFFLAGS, &request) == 0;
    }

    ::close (fd);
    return up;
}

// The name server of the child's namespace: takes every query on 127.0.0.1:53 and never answers.
class SilentNameServer
{
public:
    SilentNameServer()
    {
        fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons (53);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            fd = -1;
        }
    }

    ~SilentNameServer()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isListening() const noexcept { return fd >= 0; }

    bool waitForQuery (int timeoutMs) const
    {
        pollfd entry { fd, POLLIN, 0 };
        return ::poll (&entry, 1, timeoutMs) == 1;
    }

    // Takes the queries that have arrived; returns how many there were.
    int takeQueries() const
    {
        char buffer[1024];
        int count = 0;

        while (::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT) >= 0)
            ++count;

        return count;
    }

private:
    int fd = -1;
};

bool pointResolverAt (const juce::File& resolvConf, const juce::String& nameServer)
{
    // Mounts made here must not show outside, whatever the parent's propagation.
    return ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && resolvConf.replaceWithText ("nameserver " + nameServer + "\n", false, false, "\n")
        && ::mount (resolvConf.getFullPathName().toRawUTF8(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

void checkInsideNamespaces()
{
    ASSERT_TRUE (isInNamespacesOfItsOwn()) << "not in mount and network namespaces of its own: the resolver stays untouched";
    ASSERT_TRUE (bringLoopbackUp()) << std::strerror (errno);

    SilentNameServer nameServer;
    ASSERT_TRUE (nameServer.isListening()) << std::strerror (errno);

    t::TempFolder folder;
    ASSERT_TRUE (pointResolverAt (folder.file ("resolv.conf"), "127.0.0.1")) << std::strerror (errno);

    const juce::String unavailable ("Update server unavailable - plug-in remains fully usable");
    const juce::String failure ("Update HTTP request failed (status 0).");

    {
        SCOPED_TRACE ("a host under .invalid");
        PluginUpdateChecker checker ("updates.halcyra.invalid");
        checker.requestCheck (true, "2.0.0", "1.4");
        EXPECT_TRUE (t::waitUntil ([&] { return ! checker.getState().checking; }, 5000));
        EXPECT_EQ (checker.getState().errorText, failure);
        EXPECT_EQ (nameServer.takeQueries(), 0) << "the name was looked up";
    }

    {
        SCOPED_TRACE ("closing the plug-in during the lookup");
        auto checker = std::make_unique<PluginUpdateChecker> (hostNeedingALookup);
        checker->requestCheck (true, "2.0.0", "1.4");

        // A lookup that never reaches this name server would prove nothing (e.g. "dns" missing from the hosts
        // line of nsswitch.conf).
        ASSERT_TRUE (nameServer.waitForQuery (5000)) << "the lookup never reached the name server";
        EXPECT_TRUE (checker->getState().checking);

        const auto start = Clock::now();
        checker.reset();
        EXPECT_LE (millisecondsSince (start), 100);
    }

    {
        SCOPED_TRACE ("a check left alone");
        nameServer.takeQueries();
        PluginUpdateChecker checker (hostNeedingALookup);
        const auto start = Clock::now();
        checker.requestCheck (true, "2.0.0", "1.4");
        t::waitUntil ([&] { return ! checker.getState().checking; }, 20000);
        const auto elapsed = millisecondsSince (start);

        EXPECT_GT (nameServer.takeQueries(), 0);
        const auto state = checker.getState();
        EXPECT_TRUE (state.checked);
        EXPECT_EQ (state.statusText, unavailable);
        EXPECT_EQ (state.errorText, failure);
        // Ends with the 6000 ms connection time-out, not when the lookup gives up (10 s).
        EXPECT_GE (elapsed, PluginUpdateChecker::connectionTimeoutMs - 500);
        EXPECT_LE (elapsed, PluginUpdateChecker::connectionTimeoutMs + 1500);
    }
}

TEST (UpdateCheckDuringAStalledNameLookup, ClosingReturnsAtOnceAndALoneCheckEndsWithItsTimeOut)
{
    if (std::getenv (childRoleVariable) != nullptr)
        return checkInsideNamespaces();

    if (! juce::File (unshareProgram).existsAsFile() || ! juce::File (envProgram).existsAsFile())
        GTEST_SKIP() << "needs " << unshareProgram << " and " << envProgram;

    juce::String probeOutput;

    if (t::runToEnd ({ unshareProgram, "--mount", "--net", "--", envProgram, "true" }, probeOutput, 30000) != 0)
        GTEST_SKIP() << "this machine cannot make mount and network namespaces (needs root): " << probeOutput;

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::String output;
    const int exitCode = t::runToEnd ({ unshareProgram, "--mount", "--net", "--",
                                        envProgram, juce::String (childRoleVariable) + "=1",
                                        self.getFullPathName(),
                                        juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name() },
                                      output, 30000);

    EXPECT_EQ (exitCode, 0) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;
}
} // namespace
