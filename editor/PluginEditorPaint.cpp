/*
 * Paints the editor's background layers, and the child components placed in resized are drawn on
 * top of them. paint gets its regions from the same createLayout call as resized, so painted
 * panels and titles sit under the matching controls. Header, frame, titles, logo, sidebar, banner,
 * drop zone and panels are painted in that order, each over the previous. Accent outlines use
 * PluginLookAndFeel's accent gradient through setAccentFill; title text uses the local four-colour
 * gradient.
 */
#include "editor/EditorFonts.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"

namespace
{

// Builds a colour from one packed ARGB value.
juce::Colour argb (juce::uint32 value) { return juce::Colour (value); }

// True only when both sides are positive.
bool hasArea (juce::Rectangle<float> area) { return area.getWidth() > 0.0f && area.getHeight() > 0.0f; }

// The title and tagline gradient: cyan, violet, pink, orange.
juce::ColourGradient titleGradient (float x1, float y1, float x2, float y2)
{
    // The stops sit at 0, 0.34, 0.67 and 1 along the line from (x1, y1) to (x2, y2).
    juce::ColourGradient gradient (argb (0xFF10D6FF), x1, y1, argb (0xFFFF8F36), x2, y2, false);
    gradient.addColour (0.34, argb (0xFF7672FF));
    gradient.addColour (0.67, argb (0xFFEF3FC1));
    return gradient;
}

// A horizontal accent gradient of an area with no width would run between two identical points; such an area
// shows nothing, so it is skipped.
void setAccentFill (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (PluginLookAndFeel::accentGradient (area, false));
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    // The final true lets JUCE shorten text that does not fit with an ellipsis, instead of drawing
    // it past the area.
    g.drawText (text, area, justification, true);
}

} // namespace

void HalcyraAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto left = juce::Justification::centredLeft;
    const auto centre = juce::Justification::centred;
    const int width = getWidth();

    g.fillAll (argb (0xFF030817));
    // Recomputing the layout here keeps the painted regions identical to those that resized placed
    // the controls in.
    const auto layout = hlc::createLayout (getLocalBounds());

    // Header with its accent line.
    g.setColour (argb (0xFF050A19));
    g.fillRect (layout.header);

    {
        // With the 82 px header this draws a 2 px line from y 80 to 82; a header lower than 2 px
        // gets a thinner line.
        const int lineHeight = juce::jmin (layout.header.getHeight(), 2);
        const juce::Rectangle<int> line (layout.header.getX(), layout.header.getBottom() - lineHeight,
                                         layout.header.getWidth(), lineHeight);

        if (! line.isEmpty())
        {
            setAccentFill (g, line.toFloat());
            g.fillRect (line);
        }
    }

    // Window frame; the sidebar later covers its left edge below the header.
    {
        const auto bounds = getLocalBounds().toFloat();
        // Inset by 1 px so the 1.5 px stroke stays inside the window.
        const juce::Rectangle<float> frame (bounds.getX() + 1.0f, bounds.getY() + 1.0f,
                                            juce::jmax (bounds.getWidth() - 2.0f, 0.0f),
                                            juce::jmax (bounds.getHeight() - 2.0f, 0.0f));

        if (hasArea (frame))
        {
            setAccentFill (g, frame);
            g.drawRoundedRectangle (frame, 18.0f, 1.5f);
        }
    }

    // Title, tagline and sub-tagline.
    g.setGradientFill (titleGradient (82.0f, 29.0f, 422.0f, 29.0f));
    g.setFont (hlc::editorBoldFont (19.0f));
    drawText (g, "HALCYRA", { 82, 17, 340, 24 }, left);

    // The tagline starts at x 455 and takes the window width minus 910, but never less than 250. A
    // 1400 px window gives 490 px.
    const int taglineWidth = juce::jmax (width - 910, 250);
    g.setGradientFill (titleGradient (455.0f, 29.5f, 455.0f + (float) taglineWidth, 29.5f));
    g.setFont (hlc::editorBoldFont (17.5f));
    drawText (g, uiText ("VOCAL EXTRACTION DIREKT IN DER DAW", "VOCAL EXTRACTION DIRECTLY IN YOUR DAW"),
              { 455, 16, taglineWidth, 27 }, centre);

    g.setColour (argb (0xFFB3BED0));
    g.setFont (hlc::editorFont (10.5f));
    drawText (g, uiText ("Datei laden, KI-Engine starten, Vocals und Instrumental direkt exportieren",
                         "Load a file, start the AI engine, export Vocals and Instrumental directly"),
              { 455, 45, taglineWidth, 18 }, centre);

    // Logo: a dark disc with an accent ring, the picture on top when it decoded.
    {
        // The 54 px disc spans x 16 to 70; the 48 px image is inset 3 px inside it.
        const juce::Rectangle<float> disc (16.0f, 14.0f, 54.0f, 54.0f);
        g.setColour (argb (0xFF0A1326));
        g.fillEllipse (disc);
        setAccentFill (g, disc);
        g.drawEllipse (disc, 1.5f);

        if (headerImage.isValid())
            g.drawImage (headerImage, { 19.0f, 17.0f, 48.0f, 48.0f }, juce::RectanglePlacement::centred, false);
    }

    // Sidebar with its right edge line, heading and badge.
    g.setColour (argb (0xFF071020));
    g.fillRect (layout.sidebar);
    g.setColour (argb (0xFF24385C));
    // A 1 px line on the sidebar's last column.
    g.fillRect (layout.sidebar.withLeft (layout.sidebar.getRight() - juce::jmin (layout.sidebar.getWidth(), 1)));

    {
        auto area = layout.sidebar.reduced (14, 14);
        g.setColour (argb (0xFF6E7F99));
        g.setFont (hlc::editorBoldFont (10.0f));
        drawText (g, "VST WORKFLOW", area.removeFromTop (22), left);

        area.removeFromTop (6);
        const auto badge = area.removeFromTop (40);
        const auto badgeF = badge.toFloat();

        if (hasArea (badgeF))
        {
            setAccentFill (g, badgeF);
            g.fillRoundedRectangle (badgeF, 10.0f);
        }

        g.setColour (argb (0xFFFF59C7));
        // The pink outline is drawn whether or not the badge has area.
        g.drawRoundedRectangle (badgeF, 10.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (hlc::editorBoldFont (12.5f));
        drawText (g, "Vocal Extraction",
                  { badge.getX() + 12, badge.getY(), juce::jmax (badge.getWidth() - 24, 0), badge.getHeight() }, left);
    }

    // Banner.
    {
        const auto banner = layout.banner.toFloat();
        g.setColour (argb (0xFF14172D));
        g.fillRoundedRectangle (banner, 14.0f);
        g.setColour (argb (0xFF7D3ED1));
        g.drawRoundedRectangle (banner, 14.0f, 1.0f);

        auto text = layout.banner.reduced (16, 8);
        g.setColour (PluginLookAndFeel::greenColour());
        g.setFont (hlc::editorBoldFont (14.0f));
        drawText (g, uiText ("KI-Engines und Plugin-Bridge", "AI engines and plug-in bridge"), text.removeFromTop (22), left);
        g.setColour (argb (0xFFA7B3C8));
        g.setFont (hlc::editorFont (10.5f));
        drawText (g, uiText ("Datei laden - die Analyse startet automatisch - und die erzeugten Stems direkt zurück in die DAW ziehen.",
                             "Load a file, start vocal extraction and drag the generated stems directly back into the DAW."),
                  text, left);
    }

    // Drop zone: colour gradient, accent outline, dark glass over it.
    {
        const auto zone = layout.dropZone.toFloat();
        const float x = zone.getX(), y = zone.getY(), w = zone.getWidth(), h = zone.getHeight();

        if (hasArea (zone))
        {
            // The gradient runs diagonally, from the zone's top-left corner to its bottom-right
            // corner.
            juce::ColourGradient fill (argb (0xFF063D91), x, y, argb (0xFFC84A0E), x + w, y + h, false);
            fill.addColour (0.38, argb (0xFF3A0FA9));
            fill.addColour (0.7, argb (0xFFA61277));
            g.setGradientFill (fill);
            g.fillRoundedRectangle (zone, 20.0f);

            setAccentFill (g, zone);
            g.drawRoundedRectangle (zone, 20.0f, 1.5f);
        }

        // The translucent layer, inset 2 px, covers most of the gradient, which stays visible as a
        // thin rim under the outline.
        g.setColour (argb (0xC0030A1A));
        g.fillRoundedRectangle ({ x + 2.0f, y + 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) }, 18.0f);

        // fileDragHighlight adds a tinted layer and a thicker accent outline, each inset a few
        // more pixels.
        if (fileDragHighlight)
        {
            g.setColour (argb (0x329D4DFF));
            g.fillRoundedRectangle ({ x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f) }, 17.0f);

            if (hasArea (zone))
            {
                setAccentFill (g, zone);
                g.drawRoundedRectangle ({ x + 5.0f, y + 5.0f, juce::jmax (w - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f) },
                                        16.0f, 2.5f);
            }
        }
    }

    // Panels and their painted titles.
    for (const auto& panel : { layout.resultPanel, layout.enginePanel, layout.midiPanel, layout.processingPanel })
    {
        g.setColour (argb (0xFF0D1930));
        g.fillRoundedRectangle (panel.toFloat(), 14.0f);
        g.setColour (argb (0xFF24385C));
        g.drawRoundedRectangle (panel.toFloat(), 14.0f, 1.0f);
    }

    const auto drawPanelTitle = [&g, left] (juce::Rectangle<int> panel, const juce::String& title)
    {
        g.setColour (argb (0xFFF7FAFF));
        g.setFont (hlc::editorBoldFont (16.0f));
        drawText (g, title,
                  { panel.getX() + 14, panel.getY() + 10, juce::jmax (panel.getWidth() - 28, 0),
                    juce::jmin (juce::jmax (panel.getHeight() - 20, 0), 24) },
                  left);
    };

    drawPanelTitle (layout.enginePanel, uiText ("Engine-Status", "Engine status"));
    drawPanelTitle (layout.midiPanel, "MIDI Extraction");
    drawPanelTitle (layout.processingPanel, uiText ("Bearbeitungsstatus", "Processing status"));

    const auto& midi = layout.midiPanel;
    g.setColour (argb (0xFFA8B5C9));
    g.setFont (hlc::editorFont (9.1f));
    // Drawn 36 px below the panel's top, the same offset at which resized reserves 18 px for it.
    drawText (g, uiText ("5 MIDI-Exporte · direkt in die DAW ziehen", "5 MIDI exports · drag directly into the DAW"),
              { midi.getX() + 12, midi.getY() + 36, juce::jmax (midi.getWidth() - 24, 0),
                juce::jmin (juce::jmax (midi.getHeight() - 72, 0), 22) },
              left);
}
