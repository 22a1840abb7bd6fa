#include "Vst3Details.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

namespace morrowglass
{
namespace
{
using namespace Steinberg;

// Interface IDs spelled out, so that this file needs no definitions from the
// SDK's sources.
const TUID pluginFactory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
const TUID unitInfoIid = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

juce::String fromUtf16 (const Vst::TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

juce::File findModule (const juce::File& bundle)
{
    auto modules = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    return modules.isEmpty() ? juce::File() : modules.getFirst();
}

Vst3ClassRecord recordFrom (const PClassInfo2& info)
{
    Vst3ClassRecord record;
    record.category = info.category;
    record.name = info.name;
    record.subCategories = info.subCategories;
    record.vendor = info.vendor;
    record.version = info.version;
    record.sdkVersion = info.sdkVersion;
    record.classId = juce::MemoryBlock (info.cid, sizeof (TUID));
    record.cardinality = info.cardinality;
    record.classFlags = info.classFlags;
    return record;
}

void readClasses (IPluginFactory& factory, Vst3FactoryDetails& details)
{
    IPluginFactory2* factory2 = nullptr;
    if (factory.queryInterface (pluginFactory2Iid, reinterpret_cast<void**> (&factory2)) != kResultOk || factory2 == nullptr)
        return;

    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 info {};
        if (factory2->getClassInfo2 (i, &info) == kResultOk)
            details.classes.push_back (recordFrom (info));
    }

    factory2->release();
}
} // namespace

Vst3FactoryDetails readFactory (const juce::File& bundle)
{
    Vst3FactoryDetails details;
    const auto module = findModule (bundle);

    if (! module.existsAsFile())
    {
        details.error = "no module inside " + bundle.getFullPathName();
        return details;
    }

    // The framework's hosting may already hold this module; dlopen shares it.
    auto* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        details.error = "cannot open " + module.getFullPathName();
        return details;
    }

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*) ();
    using GetFactory = IPluginFactory* (*) ();

    auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExit> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (handle))
    {
        details.error = "not a VST3 module: " + module.getFullPathName();
        dlclose (handle);
        return details;
    }

    if (auto* factory = getFactory())
    {
        PFactoryInfo info {};
        if (factory->getFactoryInfo (&info) == kResultOk)
        {
            details.vendor = info.vendor;
            details.url = info.url;
            details.email = info.email;
            details.flags = info.flags;
        }

        readClasses (*factory, details);
        factory->release();
    }

    exit();
    dlclose (handle);
    return details;
}

juce::StringArray readProgramNames (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        juce::StringArray names;

        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Vst::IUnitInfo* units = nullptr;

            if (component == nullptr
                || component->queryInterface (unitInfoIid, reinterpret_cast<void**> (&units)) != kResultOk
                || units == nullptr)
                return;

            for (int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Vst::ProgramListInfo info {};
                if (units->getProgramListInfo (list, info) != kResultOk)
                    continue;

                for (int32 program = 0; program < info.programCount; ++program)
                {
                    Vst::String128 name {};
                    if (units->getProgramName (info.id, program, name) == kResultOk)
                        names.add (fromUtf16 (name));
                }
            }

            units->release();
        }
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.names;
}
} // namespace morrowglass
