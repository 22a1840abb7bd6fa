/*
 * Reads what a VST3 host reads below the framework's hosting layer. readFactory loads the bundle's
 * Linux module with dlopen, calls its entry point and factory function, and copies the factory and
 * class information into plain records. componentOf reaches the hosted instance's IComponent
 * through the framework's extensions visitor. readProgramNames queries that component for unit
 * information. readControllerParameters pairs the component with a fresh edit controller made by
 * the bundle's factory. OpenedModule owns the loaded module and undoes the opening steps in its
 * destructor, so each function uses it only within its own scope and copies out what it needs
 * before returning.
 */
#include "Vst3Details.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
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
const TUID editControllerIid = INLINE_UID (0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
const TUID connectionPointIid = INLINE_UID (0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// Vst::TChar text is UTF-16; the cast only relabels the pointer type for the framework's UTF-16
// reader, which reads up to the terminating zero that VST3 string fields carry.
juce::String fromUtf16 (const Vst::TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

juce::File findModule (const juce::File& bundle)
{
    // Only the x86_64 Linux folder is searched, without recursion; with several .so files the
    // first one found is used, and with none the empty File fails the existsAsFile check in
    // OpenedModule.
    auto modules = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    return modules.isEmpty() ? juce::File() : modules.getFirst();
}

// The fixed-size char fields become strings, and classId keeps the raw bytes of cid.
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

// Class records are read only through IPluginFactory2, so a factory without it leaves
// details.classes empty rather than failing. A class whose getClassInfo2 fails is skipped, so
// positions in classes need not match the factory's indices.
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

    // Drops the reference that queryInterface added.
    factory2->release();
}

// A bundle's module, opened and entered as a host's scanner does; the
// framework's hosting may already hold it, and dlopen then shares it.
struct OpenedModule
{
    // Every failure sets error and leaves factory null, which is the only thing callers test.
    explicit OpenedModule (const juce::File& bundle)
    {
        const auto module = findModule (bundle);

        if (! module.existsAsFile())
        {
            error = "no module inside " + bundle.getFullPathName();
            return;
        }

        // RTLD_NOW resolves every symbol now, so a module with missing symbols fails here. If the
        // module is already loaded, dlopen returns the same handle with its count raised, and the
        // dlclose in the destructor only lowers it again.
        handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = "cannot open " + module.getFullPathName();
            return;
        }

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();

        auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<ModuleExit> (dlsym (handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

        // Clearing exit keeps the destructor from calling ModuleExit on a module whose entry was
        // never run or failed; the handle is still closed.
        if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (handle))
        {
            error = "not a VST3 module: " + module.getFullPathName();
            exit = nullptr;
            return;
        }

        // Here entry has succeeded, so exit stays set and ModuleExit runs even when no factory
        // comes back.
        factory = getFactory();
        if (factory == nullptr)
            error = "no factory in " + module.getFullPathName();
    }

    // Tears down in reverse order of opening: the factory and ModuleExit live in the module's
    // code, so both must be done before dlclose.
    ~OpenedModule()
    {
        if (factory != nullptr)
            factory->release();
        if (exit != nullptr)
            exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    // A copy would release the factory, call ModuleExit and dlclose a second time.
    OpenedModule (const OpenedModule&) = delete;
    OpenedModule& operator= (const OpenedModule&) = delete;

    using ModuleExit = bool (*) ();

    void* handle = nullptr;
    ModuleExit exit = nullptr;
    IPluginFactory* factory = nullptr;
    juce::String error;
};
} // namespace

// getExtensions calls visitVST3Client only for an instance hosted as VST3, so any other format
// leaves nullptr. Nothing in this file releases the returned pointer.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}

// Failing getFactoryInfo only leaves the vendor fields empty; the classes are still read. The
// module closes when this returns, after its data has been copied into details.
Vst3FactoryDetails readFactory (const juce::File& bundle)
{
    Vst3FactoryDetails details;
    OpenedModule module (bundle);

    if (module.factory == nullptr)
    {
        details.error = module.error;
        return details;
    }

    PFactoryInfo info {};
    if (module.factory->getFactoryInfo (&info) == kResultOk)
    {
        details.vendor = info.vendor;
        details.url = info.url;
        details.email = info.email;
        details.flags = info.flags;
    }

    readClasses (*module.factory, details);
    return details;
}

// Both inputs are needed: the instance provides the component and its controller class ID, and the
// bundle provides a factory that makes a second controller, so the host's own controller is never
// touched.
std::vector<Vst3ParameterRecord> readControllerParameters (const juce::File& bundle, juce::AudioPluginInstance& instance,
                                                           juce::String& error)
{
    std::vector<Vst3ParameterRecord> records;
    auto* component = componentOf (instance);

    if (component == nullptr)
    {
        error = "not a hosted VST3 plug-in";
        return records;
    }

    OpenedModule module (bundle);

    if (module.factory == nullptr)
    {
        error = module.error;
        return records;
    }

    TUID controllerClass {};
    Vst::IEditController* controller = nullptr;

    // Short-circuiting means createInstance runs only after the class ID has been obtained.
    if (component->getControllerClassId (controllerClass) != kResultOk
        || module.factory->createInstance (controllerClass, editControllerIid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
    {
        error = "the bundle made no edit controller";
        return records;
    }

    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    controller->initialize (nullptr);
    // These results are not checked: a null point leads to the else branch below.
    controller->queryInterface (connectionPointIid, reinterpret_cast<void**> (&controllerPoint));
    component->queryInterface (connectionPointIid, reinterpret_cast<void**> (&componentPoint));

    // Connected one way only: the controller learns the component's
    // parameters, and the component keeps the host's own controller.
    if (controllerPoint != nullptr && componentPoint != nullptr && controllerPoint->connect (componentPoint) == kResultOk)
    {
        // Only parameters whose info can be read become records, so records may hold fewer entries
        // than getParameterCount.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk)
                records.push_back ({ info.id, fromUtf16 (info.title), info.stepCount, info.flags });
        }

        // The connection is undone before either point is released.
        controllerPoint->disconnect (componentPoint);
    }
    else
    {
        // On this path records stays empty, and error says why.
        error = "the edit controller did not connect to the component";
    }

    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();

    // terminate matches the initialize above and comes before the last release.
    controller->terminate();
    controller->release();
    return records;
}

// Returns an empty list for a non-VST3 instance or one without IUnitInfo. Names from all program
// lists are joined in list order, so list boundaries are lost and duplicate names are kept; lists
// and programs that fail to read are skipped.
juce::StringArray readProgramNames (juce::AudioPluginInstance& instance)
{
    juce::StringArray names;
    auto* component = componentOf (instance);
    Vst::IUnitInfo* units = nullptr;

    if (component == nullptr
        || component->queryInterface (unitInfoIid, reinterpret_cast<void**> (&units)) != kResultOk
        || units == nullptr)
        return names;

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
    return names;
}
} // namespace morrowglass
