#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/hlc-test-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);

    if (home == nullptr)
        return 2;

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");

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
