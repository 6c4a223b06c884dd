// Writes a VST3 bundle's Contents/Resources/moduleinfo.json from what the built module's factory reports, so
// the file a host (or the manager) reads without loading the module says exactly what loading it would.
//
// Usage: hlc_vst3_moduleinfo <module shared object> <module name> <output file>
#include <pluginterfaces/base/ipluginbase.h>

#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
std::string quoted (const std::string& text)
{
    std::string out = "\"";

    for (unsigned char c : text)
    {
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
                    out += escaped;
                }
                else
                    out += (char) c;
        }
    }

    return out + "\"";
}

// The fixed-size text fields of the factory structures, up to their terminator.
template <size_t size>
std::string text (const char8 (&field)[size])
{
    // A field with no terminator is read to its full size and never past it.
    size_t length = 0;

    while (length < size && field[length] != 0)
        ++length;

    return std::string (field, length);
}

// Writes the 16 ID bytes in order as 32 uppercase hex digits, two per byte. `digits` holds two
// digits plus the terminator.
std::string hexId (const TUID cid)
{
    std::string out;
    char digits[3];

    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (digits, sizeof (digits), "%02X", (unsigned char) cid[i]);
        out += digits;
    }

    return out;
}

// Splits the pipe-separated sub-category text into a JSON array of strings and skips empty pieces.
// For example, "Fx|EQ" gives ["Fx", "EQ"], "Fx||" gives ["Fx"], and an empty text gives [].
std::string subCategoryList (const std::string& joined)
{
    std::string out = "[";
    std::istringstream parts (joined);
    std::string part;
    bool first = true;

    while (std::getline (parts, part, '|'))
    {
        if (part.empty())
            continue;

        out += (first ? "" : ", ") + quoted (part);
        first = false;
    }

    return out + "]";
}
} // namespace

int main (int argc, char** argv)
{
    // Exit status is 2 for wrong usage, 1 for a load, factory or write failure, and 0 on success.
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <module shared object> <module name> <output file>\n", argv[0]);
        return 2;
    }

    // RTLD_NOW resolves every symbol at load, so a module with unresolved symbols fails here
    // instead of in a later call.
    void* handle = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (*)();
    const auto entry = (EntryFn) dlsym (handle, "ModuleEntry");
    const auto exitModule = (ExitFn) dlsym (handle, "ModuleExit");
    const auto getFactory = (FactoryFn) dlsym (handle, "GetPluginFactory");

    // ModuleEntry and GetPluginFactory are required and ModuleExit is optional. ModuleEntry must
    // succeed before the factory is requested.
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
    {
        std::fprintf (stderr, "%s is no VST3 module\n", argv[1]);
        return 1;
    }

    IPluginFactory* factory = getFactory();
    PFactoryInfo factoryInfo {};

    if (factory == nullptr || factory->getFactoryInfo (&factoryInfo) != kResultOk)
    {
        std::fprintf (stderr, "%s has no factory information\n", argv[1]);
        return 1;
    }

    // The extended interface supplies vendor, version, SDK version, sub-categories and class
    // flags. When the factory does not offer it, the pointer stays null and every class uses the
    // basic info.
    IPluginFactory2* factory2 = nullptr;
    if (factory->queryInterface (IPluginFactory2_iid, (void**) &factory2) != kResultOk)
        factory2 = nullptr;

    std::string moduleVersion;
    std::vector<std::string> classes;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 info {};

        // A class whose extended info fails falls back to the basic info. A class whose basic info
        // also fails is left out of the array.
        if (factory2 == nullptr || factory2->getClassInfo2 (i, &info) != kResultOk)
        {
            PClassInfo basic {};

            if (factory->getClassInfo (i, &basic) != kResultOk)
                continue;

            // The fallback sets the extended-only fields to zero flags and empty texts, so those
            // keys are written as empty strings.
            info = PClassInfo2 (basic.cid, basic.cardinality, basic.category, basic.name, 0, "", "", "", "");
        }

        // The module version comes from the first class that reports a non-empty version; with
        // none, it stays empty.
        if (moduleVersion.empty())
            moduleVersion = text (info.version);

        std::ostringstream c;
        c << "    {\n"
          << "      \"CID\": " << quoted (hexId (info.cid)) << ",\n"
          << "      \"Category\": " << quoted (text (info.category)) << ",\n"
          << "      \"Name\": " << quoted (text (info.name)) << ",\n"
          << "      \"Vendor\": " << quoted (text (info.vendor)) << ",\n"
          << "      \"Version\": " << quoted (text (info.version)) << ",\n"
          << "      \"SDKVersion\": " << quoted (text (info.sdkVersion)) << ",\n"
          << "      \"Sub Categories\": " << subCategoryList (text (info.subCategories)) << ",\n"
          << "      \"Class Flags\": " << info.classFlags << ",\n"
          << "      \"Cardinality\": " << info.cardinality << ",\n"
          << "      \"Snapshots\": []\n"
          << "    }";
        classes.push_back (c.str());
    }

    // Each factory flag bit is written as a JSON true or false.
    const auto flag = [&factoryInfo] (int32 bit) { return (factoryInfo.flags & bit) != 0 ? "true" : "false"; };

    std::ostringstream json;
    json << "{\n"
         << "  \"Name\": " << quoted (argv[2]) << ",\n"
         << "  \"Version\": " << quoted (moduleVersion) << ",\n"
         << "  \"Factory Info\": {\n"
         << "    \"Vendor\": " << quoted (text (factoryInfo.vendor)) << ",\n"
         << "    \"URL\": " << quoted (text (factoryInfo.url)) << ",\n"
         << "    \"E-Mail\": " << quoted (text (factoryInfo.email)) << ",\n"
         << "    \"Flags\": {\n"
         << "      \"Unicode\": " << flag (PFactoryInfo::kUnicode) << ",\n"
         << "      \"Classes Discardable\": " << flag (PFactoryInfo::kClassesDiscardable) << ",\n"
         << "      \"Component Non Discardable\": " << flag (PFactoryInfo::kComponentNonDiscardable) << "\n"
         << "    }\n"
         << "  },\n"
         << "  \"Compatibility\": [],\n"
         << "  \"Classes\": [\n";

    // A comma follows every class object except the last, which keeps the array valid JSON.
    for (size_t i = 0; i < classes.size(); ++i)
        json << classes[i] << (i + 1 < classes.size() ? ",\n" : "\n");

    json << "  ]\n}\n";

    // The interfaces are released and ModuleExit is called before dlclose, so no module code is
    // used after unloading.
    if (factory2 != nullptr)
        factory2->release();

    factory->release();

    if (exitModule != nullptr)
        exitModule();

    dlclose (handle);

    // The output is opened only after the module is unloaded, and any earlier file is truncated.
    // The exit status reports whether the stream stayed good after writing.
    std::ofstream out (argv[3], std::ios::binary | std::ios::trunc);
    out << json.str();
    return out.good() ? 0 : 1;
}
