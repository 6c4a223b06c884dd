#pragma once

namespace hlc
{

// A text of the window in both languages, German first.
struct TextPair
{
    const char* german;
    const char* english;
};

// Tooltips of the MIDI buttons in the order drums, bass, melody, chords, full. Set by construction and again
// by every language switch.
inline constexpr TextPair midiButtonTooltips[] = {
    { "Klicken = Drums-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview drums MIDI · drag = export to the DAW" },
    { "Klicken = Bass-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview bass MIDI · drag = export to the DAW" },
    { "Klicken = Melodie-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview vocal melody MIDI · drag = export to the DAW" },
    { "Klicken = Akkord-MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview chords MIDI · drag = export to the DAW" },
    { "Klicken = komplettes MIDI anhören · Ziehen = in die DAW exportieren", "Click = preview complete MIDI · drag = export to the DAW" },
};

} // namespace hlc
