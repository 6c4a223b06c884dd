#include "platform/PluginFolders.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The update check writes its state next to the captures while the first capture makes its folder: making
// the same parents from several threads at once must still leave every folder in place.
TEST (PluginFolders, FoldersMadeFromSeveralThreadsAtOnceAllExist)
{
    for (int round = 0; round < 20; ++round)
    {
        hlc::test::TempFolder temp;
        const auto base = temp.get().getChildFile ("a").getChildFile ("b").getChildFile ("c");
        std::vector<std::thread> threads;
        std::atomic<bool> go { false };
        std::atomic<int> reported { 0 };

        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&, t]
            {
                while (! go.load())
                    std::this_thread::yield();

                if (hlc::PluginFolders::createFolder (base.getChildFile ("d" + juce::String (t))))
                    reported.fetch_add (1);
            });

        go = true;

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (reported.load(), 4) << "round " << round;

        for (int t = 0; t < 4; ++t)
            EXPECT_TRUE (base.getChildFile ("d" + juce::String (t)).isDirectory()) << "round " << round;
    }
}
} // namespace
