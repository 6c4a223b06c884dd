#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/hlc-test-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);

    if (home == nullptr)
        return 2;

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    // Temporary folders are numbered by the first free name, so parallel test processes must not share
    // one parent.
    const std::string tmp = std::string (home) + "/tmp";
    std::filesystem::create_directories (tmp);
    ::setenv ("TMPDIR", tmp.c_str(), 1);

    // No test may pick up an engine installed on the machine: tests that want one point this at their own.
    const std::string noEngine = std::string (home) + "/no-engine-installed";
    ::setenv ("HLC_ENGINE_ROOT", noEngine.c_str(), 1);
    ::unsetenv ("HLC_PLUGIN_JOBS_ROOT");
    ::unsetenv ("HLC_SCNET_DEVICE");

    // Windows are tested headless, by rendering components into images. JUCE connects to ":0.0" when DISPLAY
    // is unset, so without this a test would attach to whatever X server runs there (a desktop, or the
    // virtual display of the real-window test, whose end would then kill the test process).
    ::setenv ("DISPLAY", ":65535", 1);

    testing::InitGoogleTest (&argc, argv);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
