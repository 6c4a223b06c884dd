// Loads each built VST3 bundle's shared object the way a host does and reads its factory and class table.
#include <juce_core/juce_core.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

using namespace Steinberg;

namespace
{
// One row per built bundle: the shared object's path, the name both classes report, the 8 bytes
// that end every class identifier, the sub-category string as the factory reports it, and the
// class flags expected on both classes.
struct ExpectedModule
{
    const char* binary;
    const char* name;
    const char* lastEight;
    const char* subCategories;
    uint32 classFlags;
};

// The order matters: ComponentIdentifiersDifferOnlyInThePluginCode treats row 0 as the effect and
// row 1 as the instrument.
const ExpectedModule modules[] = {
    { HLC_FX_VST3_BINARY, "Halcyra FX", "MirlHlcf", "Fx|Tools", 0 },
    { HLC_INSTRUMENT_VST3_BINARY, "Halcyra", "MirlHlcg", "Instrument|Synth", 2 },
};

// The class identifier: two 32-bit words written big-endian, then the manufacturer and plug-in codes.
std::string classId (uint32 first, uint32 second, const char* lastEight)
{
    std::string id;

    // Shifts of 24, 16, 8 and 0 emit the most significant byte first, so 0xABCDEF01 becomes the
    // bytes 0xAB, 0xCD, 0xEF, 0x01, and two words give 8 bytes.
    for (auto word : { first, second })
        for (int shift = 24; shift >= 0; shift -= 8)
            id.push_back ((char) ((word >> shift) & 0xff));

    // Exactly 8 characters are copied, so lastEight must hold at least 8; with the 8 word bytes
    // the result is 16 bytes, the length compared against a class's cid.
    id.append (lastEight, 8);
    return id;
}

// Keeps a bundle loaded for one scope. The constructor follows the host's load steps and stops at
// the first missing piece, leaving the rest of the members at their defaults for the tests to
// check, and the destructor undoes the steps in reverse.
class LoadedModule
{
public:
    explicit LoadedModule (const char* path)
    {
        // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails
        // here with a dlerror message rather than at a later call; RTLD_LOCAL keeps one bundle's
        // symbols from serving the bundle loaded after it.
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using EntryFn = bool (*) (void*);
        // When ModuleEntry is absent, entered stays false, but the factory is still looked up so
        // that both results can be reported.
        if (auto entry = (EntryFn) dlsym (handle, "ModuleEntry"))
            entered = entry (handle);

        using FactoryFn = IPluginFactory* (*)();
        if (auto getFactory = (FactoryFn) dlsym (handle, "GetPluginFactory"))
            factory = getFactory();
    }

    ~LoadedModule()
    {
        // The factory is released before ModuleExit and dlclose because its code lives in the
        // library that is about to be unloaded.
        if (factory != nullptr)
            factory->release();

        using ExitFn = bool (*)();
        if (handle != nullptr)
        {
            if (auto exitFn = (ExitFn) dlsym (handle, "ModuleExit"))
                exitFn();

            dlclose (handle);
        }
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};
} // namespace

TEST (Vst3Factory, FactoryInformationAndClassTable)
{
    for (const auto& expected : modules)
    {
        SCOPED_TRACE (expected.name);
        LoadedModule module (expected.binary);
        // dlerror gives the reason the constructor's dlopen failed and is added to the failure
        // message.
        ASSERT_NE (module.handle, nullptr) << dlerror();
        ASSERT_TRUE (module.entered);
        ASSERT_NE (module.factory, nullptr);

        PFactoryInfo info {};
        ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
        EXPECT_STREQ (info.vendor, "Ostrel");
        EXPECT_STREQ (info.url, "");
        EXPECT_STREQ (info.email, "");
        EXPECT_EQ (info.flags, 16);

        // Without the ARA SDK the effect registers no ARA main factory class: two classes in both builds.
        ASSERT_EQ (module.factory->countClasses(), 2);

        IPluginFactory2* factory2 = nullptr;
        // queryInterface hands out a counted reference to the same factory as IPluginFactory2,
        // which adds the fields checked below; the reference is released after the loop.
        ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);

        // Index 0 is the processor and index 1 the controller; their identifiers share the first
        // word and the trailing 8 bytes and differ only in this second word.
        const struct { const char* category; uint32 secondWord; } classes[] = {
            { "Audio Module Class", 0x9182FAEB },
            { "Component Controller Class", 0x1234ABCD },
        };

        for (int32 i = 0; i < 2; ++i)
        {
            PClassInfo2 c {};
            ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
            EXPECT_STREQ (c.category, classes[i].category);
            // cid is a fixed 16-byte array that may hold zero bytes, so it is read with an
            // explicit length instead of as a C string.
            EXPECT_EQ (std::string (c.cid, 16), classId (0xABCDEF01, classes[i].secondWord, expected.lastEight));
            EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
            EXPECT_STREQ (c.name, expected.name);
            EXPECT_EQ (c.classFlags, expected.classFlags);
            EXPECT_STREQ (c.subCategories, expected.subCategories);
            EXPECT_STREQ (c.vendor, "Ostrel");
            EXPECT_STREQ (c.version, HLC_VERSION);
            // Debian's bundled VST3 SDK reports its own version here.
            EXPECT_STREQ (c.sdkVersion, "VST 3.7.2");
        }

        factory2->release();
    }
}

TEST (Vst3Factory, ComponentIdentifiersDifferOnlyInThePluginCode)
{
    std::string ids[2];

    for (int m = 0; m < 2; ++m)
    {
        LoadedModule module (modules[m].binary);
        ASSERT_NE (module.factory, nullptr);
        PClassInfo c {};
        // Class 0 is the audio module class, as the first test shows, so the identifiers compared
        // are those of the two processors.
        ASSERT_EQ (module.factory->getClassInfo (0, &c), kResultOk);
        ids[m].assign (c.cid, 16);
    }

    // The first 12 bytes are the two words and the manufacturer code; the last 4 are the plug-in
    // code, for example Hlcf for the effect.
    EXPECT_EQ (ids[0].substr (0, 12), ids[1].substr (0, 12));
    EXPECT_EQ (ids[0].substr (12), "Hlcf");
    EXPECT_EQ (ids[1].substr (12), "Hlcg");
}

// The module information in each bundle says exactly what the loaded factory reports.
TEST (Vst3Factory, ModuleInfoFileMatchesTheFactory)
{
    for (const auto& expected : modules)
    {
        SCOPED_TRACE (expected.name);
        const auto binary = juce::File (juce::String::fromUTF8 (expected.binary));
        // The binary sits in a per-architecture folder inside Contents, so the sibling Resources
        // of its parent is Contents/Resources of the same bundle.
        const auto infoFile = binary.getParentDirectory().getSiblingFile ("Resources").getChildFile ("moduleinfo.json");
        ASSERT_TRUE (infoFile.existsAsFile()) << infoFile.getFullPathName();

        juce::var info;
        ASSERT_TRUE (juce::JSON::parse (infoFile.loadFileAsString(), info).wasOk());

        LoadedModule module (expected.binary);
        ASSERT_NE (module.factory, nullptr);
        PFactoryInfo factoryInfo {};
        ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);

        EXPECT_EQ (info["Name"].toString(), expected.name);
        // Going three levels up from the binary passes its architecture folder, Contents and the
        // bundle folder; dropping the extension turns Halcyra FX.vst3 into Halcyra FX.
        EXPECT_EQ (info["Name"].toString(), binary.getParentDirectory().getParentDirectory().getParentDirectory().getFileNameWithoutExtension());
        EXPECT_EQ (info["Version"].toString(), HLC_VERSION);

        const auto& factory = info["Factory Info"];
        EXPECT_EQ (factory["Vendor"].toString(), factoryInfo.vendor);
        EXPECT_EQ (factory["URL"].toString(), factoryInfo.url);
        EXPECT_EQ (factory["E-Mail"].toString(), factoryInfo.email);
        // A flag missing from the JSON converts to false, so it can only match a cleared bit.
        EXPECT_EQ ((bool) factory["Flags"]["Unicode"], (factoryInfo.flags & PFactoryInfo::kUnicode) != 0);
        EXPECT_EQ ((bool) factory["Flags"]["Classes Discardable"], (factoryInfo.flags & PFactoryInfo::kClassesDiscardable) != 0);
        EXPECT_EQ ((bool) factory["Flags"]["Component Non Discardable"], (factoryInfo.flags & PFactoryInfo::kComponentNonDiscardable) != 0);

        IPluginFactory2* factory2 = nullptr;
        ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
        const auto* classes = info["Classes"].getArray();
        ASSERT_NE (classes, nullptr);
        // Entries are paired with classes by index below, so the JSON must list them in the
        // factory's order.
        ASSERT_EQ (classes->size(), module.factory->countClasses());

        for (int32 i = 0; i < module.factory->countClasses(); ++i)
        {
            PClassInfo2 c {};
            ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
            const auto& entry = classes->getReference (i);

            // A group size of 0 puts no separators between bytes, so the 16 bytes become 32
            // upper-case hex digits.
            EXPECT_EQ (entry["CID"].toString(), juce::String::toHexString (c.cid, 16, 0).toUpperCase());
            EXPECT_EQ (entry["Category"].toString(), c.category);
            EXPECT_EQ (entry["Name"].toString(), c.name);
            EXPECT_EQ (entry["Vendor"].toString(), c.vendor);
            EXPECT_EQ (entry["Version"].toString(), c.version);
            EXPECT_EQ (entry["SDKVersion"].toString(), c.sdkVersion);
            EXPECT_EQ ((int64) entry["Class Flags"], (int64) c.classFlags);
            EXPECT_EQ ((int64) entry["Cardinality"], (int64) c.cardinality);

            juce::StringArray subCategories;
            // The JSON lists sub-categories as separate strings while the factory reports them
            // joined, as in "Fx|Tools"; joining with "|" makes the two comparable.
            for (const auto& s : *entry["Sub Categories"].getArray())
                subCategories.add (s.toString());
            EXPECT_EQ (subCategories.joinIntoString ("|"), c.subCategories);
        }

        factory2->release();
    }
}
