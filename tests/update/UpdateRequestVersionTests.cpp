#include "update/PluginUpdateChecker.h"

#include "tests/support/TestSupport.h"
#include "tests/update/LocalHttpsServer.h"
#include "tests/update/TestTrustStore.h"

#include <gtest/gtest.h>

namespace
{
namespace t = hlc::test;

// The version the update request names is the build's own: a release changes it in one place only, so the
// server must hear the same version the window and the bundles show.
TEST (UpdateRequestVersion, NamesTheProjectVersion)
{
    t::TestCertificates certificates;
    ASSERT_TRUE (certificates.isValid()) << certificates.getError();
    t::trustOnlyCertificateAuthority (certificates.authority());

    {
        t::LocalHttpsServer server (certificates.localhost());
        ASSERT_TRUE (server.isListening());
        server.respond (404, "");

        hlc::PluginUpdateChecker checker (server.hostAndPort());
        checker.requestCheck (true, "2.0.0", "1.4");
        EXPECT_TRUE (t::waitUntil ([&checker] { return ! checker.getState().checking; }, 20000));
        EXPECT_EQ (checker.getState().currentVersion, HLC_VERSION);

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1);
        const juce::URL request ("https://" + server.hostAndPort() + requests[0]);
        const auto index = request.getParameterNames().indexOf ("version");
        ASSERT_GE (index, 0) << requests[0];
        EXPECT_EQ (request.getParameterValues()[index], HLC_VERSION);
    }

    t::trustOnlyCertificateAuthority ({});
}

} // namespace
