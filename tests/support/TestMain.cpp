#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
/*  Gives every test a home of its own, empty when it starts, and the environment every test starts from.
    The per-user folders (captures, jobs, update state) live below the home, so a test never sees what an
    earlier test of the same process left there, nor a variable it changed and did not restore: a test
    program passes run whole, in any order, as it does under ctest with one test per process.
*/
class FreshHomeForEachTest : public testing::EmptyTestEventListener
{
public:
    explicit FreshHomeForEachTest (std::string processFolder) : root (std::move (processFolder)) {}

    void OnTestStart (const testing::TestInfo&) override
    {
        home = root + "/home-" + std::to_string (++started);
        std::filesystem::create_directories (home);
        ::setenv ("HOME", home.c_str(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        // No test may pick up an engine installed on the machine: tests that want one point this at their own.
        const std::string noEngine = root + "/no-engine-installed";
        ::setenv ("HLC_ENGINE_ROOT", noEngine.c_str(), 1);
        ::unsetenv ("HLC_PLUGIN_JOBS_ROOT");
        ::unsetenv ("HLC_SCNET_DEVICE");
    }

    void OnTestEnd (const testing::TestInfo&) override
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

private:
    const std::string root;
    std::string home;
    int started = 0;
};
} // namespace

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/hlc-test-home-XXXXXX";
    const char* processFolder = ::mkdtemp (pattern);

    if (processFolder == nullptr)
        return 2;

    // Until the first test starts (JUCE's own set-up), the home is an empty folder of this process too.
    const std::string setUpHome = std::string (processFolder) + "/home-0";
    std::filesystem::create_directories (setUpHome);
    ::setenv ("HOME", setUpHome.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    // Temporary folders are numbered by the first free name, so parallel test processes must not share
    // one parent.
    const std::string tmp = std::string (processFolder) + "/tmp";
    std::filesystem::create_directories (tmp);
    ::setenv ("TMPDIR", tmp.c_str(), 1);

    // Windows are tested headless, by rendering components into images. JUCE connects to ":0.0" when DISPLAY
    // is unset, so without this a test would attach to whatever X server runs there (a desktop, or the
    // virtual display of the real-window test, whose end would then kill the test process).
    ::setenv ("DISPLAY", ":65535", 1);

    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new FreshHomeForEachTest (processFolder));
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (processFolder, ignored);
    return result;
}
