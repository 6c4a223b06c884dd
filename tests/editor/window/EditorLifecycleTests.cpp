#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "tests/editor/window/EditorTestAccess.h"

#include <gtest/gtest.h>

TEST (EditorWindow, OpensAtItsDefaultSizeInGerman)
{
    HalcyraAudioProcessor processor;
    HalcyraAudioProcessorEditor editor (processor);
    EditorTestAccess access (editor);

    EXPECT_EQ (editor.getWidth(), 1420);
    EXPECT_EQ (editor.getHeight(), 900);
    EXPECT_EQ (access.languageButton().getButtonText(), "EN");
    EXPECT_FALSE (access.useEnglish());
}
