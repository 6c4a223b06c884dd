/*
 * Splits the window into fixed regions and places every child component inside them. createLayout
 * is a pure function of the bounds, and both resized and paint call it, so painted panels and
 * placed controls always line up. Inside each region, resized places controls by repeatedly
 * calling removeFromTop, removeFromLeft or removeFromBottom on a local rectangle, so the order of
 * the calls sets each control's position. Only the right column adapts its heights to the window:
 * the processing panel shrinks so the MIDI panel keeps its button rows.
 */
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

namespace hlc
{

namespace
{

// The right column's panels place their controls from the top, below the painted title. The bottom margin
// counts only where the window is too low for the panel's full height.
constexpr int processingPanelTop = 38, midiPanelTop = 36, panelBottomMargin = 14;
// From the panel's top to below its last control: source, gap, tempo, gap, progress bar.
constexpr int processingPanelNeeds = processingPanelTop + 38 + 3 + 22 + 5 + 18 + panelBottomMargin;
// Subtitle, status, gap, progress bar, gap, start button, gap and the three rows of file buttons.
constexpr int midiPanelNeeds = midiPanelTop + 18 + 28 + 4 + 18 + 6 + 32 + 8 + 28 + 4 + 28 + 4 + 28 + panelBottomMargin;

} // namespace

EditorLayout createLayout (juce::Rectangle<int> bounds)
{
    // The header is 82 px high and the sidebar 250 px wide; everything else is the content area.
    EditorLayout layout;
    layout.header = bounds.removeFromTop (82);
    layout.sidebar = bounds.removeFromLeft (250);
    layout.content = bounds;

    // Inside the content area, the banner, a 340 px right column and a 312 px result panel are
    // taken off in turn. The remainder serves as both the left column and the drop zone.
    auto inner = layout.content.reduced (18, 16);
    layout.banner = inner.removeFromTop (64);
    inner.removeFromTop (14);
    layout.rightColumn = inner.removeFromRight (340);
    inner.removeFromRight (16);
    layout.resultPanel = inner.removeFromBottom (312);
    inner.removeFromBottom (14);
    layout.leftColumn = inner;
    layout.dropZone = inner;

    auto right = layout.rightColumn;
    // Near the smallest window height the MIDI panel would lose its lower rows of file buttons: the
    // processing panel, whose controls leave room below them, gives that room up first.
    const int midiShortfall = midiPanelNeeds - (right.getHeight() - 188 - 14 - 162 - 14);
    layout.processingPanel = right.removeFromTop (188 - juce::jlimit (0, 188 - processingPanelNeeds, midiShortfall));
    right.removeFromTop (14);
    layout.enginePanel = right.removeFromTop (162);
    right.removeFromTop (14);
    layout.midiPanel = right;
    return layout;
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> splitButtonRow (juce::Rectangle<int> row)
{
    const int width = row.getWidth();
    // The row is split into two halves with a 6 px gap; an odd extra pixel goes to the right side.
    // For example, 201 px gives 97, then 6, then 98. Rows narrower than 6 px give an empty left
    // part.
    const int leftWidth = width < 6 ? 0 : juce::jmin (width, (width - 6) / 2);
    auto leftPart = row.removeFromLeft (leftWidth);
    row.removeFromLeft (6);
    return { leftPart, row };
}

} // namespace hlc

void HalcyraAudioProcessorEditor::resized()
{
    constexpr bool instrument = HalcyraAudioProcessor::isInstrumentBuild;
    const auto layout = hlc::createLayout (getLocalBounds());
    const int w = getWidth();

    // The title labels start at x 82, to the right of the painted logo disc that spans x 16 to 70.
    titleLabel.setBounds (82, 13, 350, 26);
    versionLabel.setBounds (82, 42, 340, 20);
    hostLabel.setBounds (w - 430, 10, 350, 21);
    languageButton.setBounds (w - 70, 8, 40, 25);
    updateButton.setBounds (w - 158, 42, 128, 27);
    updateLabel.setBounds (w - 365, 44, 195, 23);

    {
        auto area = layout.sidebar.reduced (14, 14);
        // Leaves room for the sidebar heading and badge painted above the steps (22 + 6 + 40 px)
        // plus a 14 px gap. The five 38 px steps and their four gaps then take 206 px.
        area.removeFromTop (82);
        juce::Label* steps[] = { &step1Label, &step2Label, &step3Label, &step4Label, &step5Label };

        for (size_t i = 0; i < std::size (steps); ++i)
        {
            if (i > 0)
                area.removeFromTop (4);

            steps[i]->setBounds (area.removeFromTop (38).reduced (1, 1));
        }
    }

    {
        auto area = layout.dropZone.reduced (18, 14);

        if constexpr (! instrument)
        {
            // Taken from a copy, so area keeps its full size; the gain control sits over the
            // top-right corner of the waveform region.
            auto monitor = area;
            monitor = monitor.removeFromRight (115).removeFromTop (118);
            monitorLabel.setBounds (monitor.removeFromTop (19));
            monitorGainSlider.setBounds (monitor.reduced (8, 0));
        }

        auto sourceRow = area.removeFromBottom (38);
        chooseFileButton.setBounds (sourceRow.removeFromLeft (154));
        sourceRow.removeFromLeft (6);
        openSourceButton.setBounds (sourceRow.removeFromLeft (112));
        sourceRow.removeFromLeft (6);
        clearButton.setBounds (sourceRow.removeFromLeft (78));

        if constexpr (! instrument)
        {
            sourceRow.removeFromLeft (6);
            captureButton.setBounds (sourceRow.removeFromLeft (120));
        }

        sourceRow.removeFromLeft (8);
        // The refresh button takes whatever width the fixed-size source buttons leave.
        refreshEngineButton.setBounds (sourceRow);

        area.removeFromBottom (9);
        const auto view = area.reduced (2, 2);
        waveformView.setBounds (view);
        // The hint is inset 58 px at each side, 82 px at the top and 22 px at the bottom; the jmax
        // calls keep its size at zero or above in small windows.
        dropHintLabel.setBounds (view.getX() + 58, view.getY() + 82,
                                 juce::jmax (view.getWidth() - 116, 0), juce::jmax (view.getHeight() - 104, 0));
    }

    {
        // The reduced panel is 290 px high, and the rows below use exactly 290: 24 + 22 + 32 + 6 +
        // 38 + 3 + 38 + 5 + 40 + 30 + 27 + 25.
        auto area = layout.resultPanel.reduced (16, 11);

        auto titleRow = area.removeFromTop (24);
        resultTitleLabel.setBounds (titleRow.removeFromLeft (240));
        previewTimeLabel.setBounds (titleRow.removeFromRight (130));

        resultLabel.setBounds (area.removeFromTop (22));

        auto transport = area.removeFromTop (32);
        playButton.setBounds (transport.removeFromLeft (132));
        transport.removeFromLeft (6);
        stopButton.setBounds (transport.removeFromLeft (72));
        transport.removeFromLeft (10);
        positionSlider.setBounds (transport);

        area.removeFromTop (6);

        // Each stem row is a 98 px name, a 225 px gain slider, mute and solo buttons, and a drag
        // button that takes the rest.
        auto placeStemRow = [] (juce::Rectangle<int> row, juce::Label& label, juce::Slider& gain, juce::Button& mute,
                                juce::Button& solo, juce::Button& drag)
        {
            label.setBounds (row.removeFromLeft (98));
            gain.setBounds (row.removeFromLeft (225));
            row.removeFromLeft (5);
            mute.setBounds (row.removeFromLeft (58));
            row.removeFromLeft (5);
            solo.setBounds (row.removeFromLeft (56));
            row.removeFromLeft (7);
            drag.setBounds (row);
        };

        placeStemRow (area.removeFromTop (38), vocalsLabel, vocalsGainSlider, vocalsMuteButton, vocalsSoloButton, vocalsDragButton);
        area.removeFromTop (3);
        placeStemRow (area.removeFromTop (38), instrumentalLabel, instrumentalGainSlider, instrumentalMuteButton,
                      instrumentalSoloButton, instrumentalDragButton);
        area.removeFromTop (5);

        auto cloneRow = area.removeFromTop (40);
        voiceCloneTitleLabel.setBounds (cloneRow.removeFromLeft (98));
        referenceButton.setBounds (cloneRow.removeFromLeft (150));
        cloneRow.removeFromLeft (6);
        voiceCloneActionButton.setBounds (cloneRow.removeFromLeft (170));
        cloneRow.removeFromLeft (7);
        voiceCloneDragButton.setBounds (cloneRow);

        auto referenceRow = area.removeFromTop (30);
        voiceCloneReferenceLabel.setBounds (referenceRow.removeFromLeft (315));
        referenceRow.removeFromLeft (8);
        voiceCloneStatusLabel.setBounds (referenceRow);

        auto registerRow = area.removeFromTop (27);
        voiceRegisterLabel.setBounds (registerRow.removeFromLeft (92));
        voiceRegisterBox.setBounds (registerRow.removeFromLeft (205));
        registerRow.removeFromLeft (8);
        voiceRegisterInfoLabel.setBounds (registerRow);

        consentToggle.setBounds (area.removeFromTop (25));
    }

    {
        // The 38 px top inset clears the painted panel title, which ends at most 34 px below the
        // panel's top.
        auto area = layout.processingPanel.reduced (14, 0).withTrimmedTop (hlc::processingPanelTop)
                        .withTrimmedBottom (hlc::panelBottomMargin);
        sourceLabel.setBounds (area.removeFromTop (38));
        area.removeFromTop (3);
        bpmLabel.setBounds (area.removeFromTop (22));
        area.removeFromTop (5);
        overallProgressBar.setBounds (area.removeFromTop (18));
    }

    {
        // In the 162 px panel, 68 px of vertical inset leaves 94 px. Backend, telemetry and the
        // gaps take 56 px, and the status label gets the remaining 38 px.
        auto area = layout.enginePanel.reduced (12, 34);
        backendLabel.setBounds (area.removeFromTop (22));
        area.removeFromTop (2);
        telemetryLabel.setBounds (area.removeFromTop (28));
        area.removeFromTop (4);
        statusLabel.setBounds (area);
    }

    {
        auto area = layout.midiPanel.reduced (12, 0).withTrimmedTop (hlc::midiPanelTop).withTrimmedBottom (hlc::panelBottomMargin);
        // Keeps space for the subtitle that paint draws 36 px below the panel's top.
        area.removeFromTop (18);
        midiStatusLabel.setBounds (area.removeFromTop (28));
        area.removeFromTop (4);
        midiProgressBar.setBounds (area.removeFromTop (18));
        area.removeFromTop (6);
        midiStartButton.setBounds (area.removeFromTop (32));
        area.removeFromTop (8);

        const auto [drums, bass] = hlc::splitButtonRow (area.removeFromTop (28));
        drumsMidiButton.setBounds (drums);
        bassMidiButton.setBounds (bass);
        area.removeFromTop (4);

        const auto [melody, chords] = hlc::splitButtonRow (area.removeFromTop (28));
        melodyMidiButton.setBounds (melody);
        chordsMidiButton.setBounds (chords);
        area.removeFromTop (4);

        fullMidiButton.setBounds (area.removeFromTop (28));
    }
}
