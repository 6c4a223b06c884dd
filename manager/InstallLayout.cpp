/*
 * Builds the status rows from an install layout and decides what each row shows. A single stat
 * call says whether a path exists. For an absolute path, a VST3 module information file inside it
 * may supply a version, which is shown in place of the generic installed text.
 */
#include "manager/InstallLayout.h"

#include "manager/ManagerTexts.h"

#include <sys/stat.h>

namespace hlc::manager
{

std::vector<StatusItem> makeStatusItems (const InstallLayout& layout)
{
    using texts::utf8;
    // The engine row points at its folder itself, not at a bundle inside it.
    return {
        { "vst", utf8 (u8"VST3 – Halcyra"), layout.vst() + "/Halcyra.vst3" },
        { "vstfx", utf8 (u8"VST3 – Halcyra FX"), layout.vst() + "/Halcyra FX.vst3" },
        { "au", utf8 (u8"Audio Unit – Halcyra"), layout.au() + "/Halcyra.component" },
        { "aufx", utf8 (u8"Audio Unit – Halcyra FX"), layout.au() + "/Halcyra FX.component" },
        { "engine", utf8 (u8"KI-Engine"), layout.engine() },
    };
}

// Each failed step gives no version: a path that is not a folder, no information file, JSON that
// does not parse, a root that is not an object, or a "Version" that is not a string.
std::optional<juce::String> readBundleShortVersion (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        return std::nullopt;

    const auto info = bundle.getChildFile ("Contents/Resources/moduleinfo.json");

    if (! info.existsAsFile())
        return std::nullopt;

    juce::var parsed;

    if (juce::JSON::parse (info.loadFileAsString(), parsed).failed())
        return std::nullopt;

    if (auto* object = parsed.getDynamicObject())
    {
        const auto& version = object->getProperty ("Version");

        if (version.isString())
            return version.toString();
    }

    return std::nullopt;
}

ItemStatus testItem (const StatusItem& item)
{
    // One existence test decides the icon and the fallback text; a file or a folder both count. A link counts
    // by what it points to.
    struct stat info {};
    // An empty path counts as absent, and stat is not called for it.
    const bool present = item.path.isNotEmpty() && ::stat (item.path.toRawUTF8(), &info) == 0;

    if (! present)
        return { false, texts::notFound };

    // A relative path is never read for a version and shows the installed text.
    if (juce::File::isAbsolutePath (item.path))
        if (auto version = readBundleShortVersion (juce::File (item.path)))
            return { true, *version };

    return { true, texts::installed };
}

} // namespace hlc::manager
