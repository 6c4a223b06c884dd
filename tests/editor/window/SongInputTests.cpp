// How a song reaches the window: the extension test, drag and drop, the chooser's completion and the common
// loading path with its refusals.
#include "tests/editor/window/EditorBehaviourTestAccess.h"

namespace
{
using hlc::test::EditorRig;
} // namespace

TEST (SongInput, OnlyTheSixSongExtensionsAreSupported)
{
    const struct { const char* name; bool supported; } rows[] = {
        { "Song.WAV", true }, { "a.Wave", true }, { "b.AIF", true }, { "c.aiff", true }, { "d.mp3", true }, { "e.FLAC", true },
        { "c.m4a", false }, { "d.ogg", false }, { "no_extension", false }, { "wav", false }, { "x.wav.txt", false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (HalcyraAudioProcessorEditor::isSupportedAudioFile (juce::File ("/songs").getChildFile (row.name)), row.supported)
            << row.name;
}

TEST (SongInput, DropLoadsTheFirstSupportedFile)
{
    EditorRig rig;
    auto& editor = rig.openEditor();
    auto access = rig.access();
    // notes.txt is a real file that is not a song; song.mp3 is never created, and two.wav is a
    // copy of the song.
    const auto notes = rig.temp.file ("notes.txt");
    notes.replaceWithText ("not a song");
    const auto mp3Name = rig.temp.file ("song.mp3");
    const auto second = rig.temp.file ("two.wav");
    ASSERT_TRUE (rig.song.copyFileTo (second));

    // Only unsupported files: no interest, no highlight, nothing loaded.
    const juce::StringArray unsupported { notes.getFullPathName(), rig.temp.file ("c.m4a").getFullPathName() };
    // With no supported file among them, all three entry points do nothing: no interest, no
    // highlight, no source.
    EXPECT_FALSE (editor.isInterestedInFileDrag (unsupported));
    editor.fileDragEnter (unsupported, 10, 10);
    EXPECT_FALSE (access.fileDragHighlight());
    editor.filesDropped (unsupported, 10, 10);
    EXPECT_FALSE (rig.processor->hasSourceFile());

    // A supported one among them lights the window up until the drag leaves or drops.
    const juce::StringArray mixed { notes.getFullPathName(), rig.song.getFullPathName(), second.getFullPathName() };
    EXPECT_TRUE (editor.isInterestedInFileDrag (mixed));
    editor.fileDragEnter (mixed, 10, 10);
    EXPECT_TRUE (access.fileDragHighlight());
    editor.fileDragExit (mixed);
    EXPECT_FALSE (access.fileDragHighlight());
    editor.fileDragEnter (mixed, 10, 10);
    // The hanging vocal script keeps the extraction the drop starts busy, which the refusal loop
    // below relies on.
    rig.engine.setScenario (EditorRig::vocalRunner, EditorRig::hangs);
    editor.filesDropped (mixed, 10, 10);

    // Dropping clears the highlight, as a drag exit does.
    EXPECT_FALSE (access.fileDragHighlight());
    EXPECT_EQ (rig.processor->getSourceFile(), rig.song);
    EXPECT_EQ (access.waveformSourceFile(), rig.song);
    EXPECT_TRUE (rig.processor->engineBridge.isBusy()) << "the extraction starts without a further click";
    EXPECT_EQ (rig.status(), "Analyse automatisch gestartet. Die Wellenform wird mit dem echten Fortschritt von grau zu bunt.");
    // 0:02 is the song's length: 88200 frames at 44.1 kHz.
    EXPECT_TRUE (access.sourceLabel().getText().startsWith ("QUELLE: song one.wav | 0:02"));
    EXPECT_TRUE (hlc::test::waitUntil ([&] { return access.waveformView().getLoadedFile() == rig.song; }))
        << "the waveform analyses the new song";

    // Busy: a new drop is refused in the window's language and changes nothing.
    for (const bool english : { false, true })
    {
        // Both dropped files are supported, so only the busy job explains the refusal; the message
        // follows the language chosen just before.
        access.useEnglish() = english;
        editor.filesDropped ({ mp3Name.getFullPathName(), second.getFullPathName() }, 10, 10);
        EXPECT_EQ (rig.status(), english ? "Cancel or finish the current analysis/Voice Clone job before changing the source file."
                                         : "Aktuelle Analyse oder Voice Clone zuerst abbrechen/beenden.");
        EXPECT_EQ (rig.processor->getSourceFile(), rig.song);
        EXPECT_EQ (access.waveformSourceFile(), rig.song);
        EXPECT_EQ (access.waveformView().getLoadedFile(), rig.song);
    }
}

// Each of the three files passes the extension test, so the refusal comes from the processor's own
// check. Each time the message is the same, and the first song stays loaded in both processor and
// waveform.
TEST (SongInput, AProcessorRefusalIsShownAndTheOldSongStays)
{
    EditorRig rig;
    rig.openEditor();
    auto access = rig.access();
    // The first load starts an extraction; waiting for it keeps a running job from being the cause
    // of the refusals below.
    access.loadSourceFile (rig.song);
    ASSERT_TRUE (rig.waitIdle());

    const auto folderNamedLikeASong = rig.temp.file ("x.wav");
    ASSERT_TRUE (folderNamedLikeASong.createDirectory());
    const auto tooSmall = rig.temp.file ("tiny.wav");
    // Four bytes: a name and extension that pass, with content far too short to be audio.
    tooSmall.replaceWithText ("RIFF");

    for (const auto& file : { folderNamedLikeASong, tooSmall, rig.temp.file ("missing.flac") })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (HalcyraAudioProcessorEditor::isSupportedAudioFile (file));
        rig.editor->filesDropped ({ file.getFullPathName() }, 0, 0);
        EXPECT_EQ (rig.status(), "Source could not be loaded: The selected audio file is missing or too small.");
        EXPECT_EQ (rig.processor->getSourceFile(), rig.song);
        EXPECT_EQ (access.waveformSourceFile(), rig.song);
    }
}

TEST (SongInput, LoadingClearsTheWindowsCaptureAndResultLatches)
{
    // Each latch is set first, so the load itself must clear it; the two capture flags are checked
    // as false after the load.
    EditorRig rig (false);
    rig.openEditor();
    auto access = rig.access();
    access.captureMessage() = "old";
    access.previewAutoLoadAttempted() = true;
    access.voiceCloneTestHeard() = true;
    access.voiceCloneTestApproved() = true;

    access.loadSourceFile (rig.song);

    EXPECT_FALSE (access.autoCaptureArmed());
    EXPECT_FALSE (access.autoCaptureStarted());
    EXPECT_TRUE (access.captureMessage().isEmpty());
    EXPECT_FALSE (access.previewAutoLoadAttempted());
    EXPECT_FALSE (access.voiceCloneTestHeard());
    EXPECT_FALSE (access.voiceCloneTestApproved());
    // The load starts an extraction, which must end before the rig is torn down.
    EXPECT_TRUE (rig.waitIdle());
}

TEST (SongInput, TheChoosersCompletionLoadsAnExistingFileIntoALiveWindowOnly)
{
    EditorRig rig;
    rig.openEditor();
    // The SafePointer becomes null when the editor is destroyed, which is how a completion
    // arriving after the window closed is detected.
    juce::Component::SafePointer<HalcyraAudioProcessorEditor> window (rig.editor.get());

    // Cancelled (no file) or a file that vanished: nothing.
    EditorBehaviourTestAccess::finishSourceChoice (window, juce::File());
    EditorBehaviourTestAccess::finishSourceChoice (window, rig.temp.file ("gone.wav"));
    EXPECT_FALSE (rig.processor->hasSourceFile());

    // A name other than the rig's song, so the check proves that the chosen file, not an earlier
    // one, is loaded.
    const auto oddName = rig.temp.file ("chosen.wav");
    ASSERT_TRUE (rig.song.copyFileTo (oddName));
    EditorBehaviourTestAccess::finishSourceChoice (window, oddName);
    EXPECT_EQ (rig.processor->getSourceFile(), oddName);
    // Loading starts an extraction, which must finish before the editor is destroyed.
    ASSERT_TRUE (rig.waitIdle());

    // The window closed while the dialog was open.
    rig.editor.reset();
    EXPECT_EQ (window.getComponent(), nullptr);
    // With the window gone the completion is ignored: the source stays chosen.wav rather than
    // switching to the song.
    EditorBehaviourTestAccess::finishSourceChoice (window, rig.song);
    EXPECT_EQ (rig.processor->getSourceFile(), oddName);
}
