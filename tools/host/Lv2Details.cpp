/*
 * Reads a bundle's description with lilv, in a world made and freed for each call, and fills
 * Lv2BundleDetails from the first plug-in the world lists. Each helper queries one property of
 * that plug-in. Every world, node and node list created here is held by a unique_ptr whose deleter
 * calls lilv's matching free. The plug-in collection and the plug-in itself belong to the world
 * and are not freed separately.
 */
#include "Lv2Details.h"

#include <lilv/lilv.h>

#include <memory>

namespace morrowglass
{
namespace
{
constexpr const char* doapRelease = "http://usefulinc.com/ns/doap#release";
constexpr const char* doapRevision = "http://usefulinc.com/ns/doap#revision";
constexpr const char* lv2Prefix = "http://lv2plug.in/ns/lv2core#";

struct WorldDeleter { void operator() (LilvWorld* w) const noexcept { lilv_world_free (w); } };
struct NodeDeleter { void operator() (LilvNode* n) const noexcept { lilv_node_free (n); } };
struct NodesDeleter { void operator() (LilvNodes* n) const noexcept { lilv_nodes_free (n); } };

using World = std::unique_ptr<LilvWorld, WorldDeleter>;
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

// The returned node is a temporary, so passing its .get() into a call keeps it valid until the end
// of that full expression.
Node uri (LilvWorld* world, const juce::String& text) { return Node (lilv_new_uri (world, text.toRawUTF8())); }

int intValue (const LilvPlugin* plugin, LilvWorld* world, const char* lv2Term)
{
    const Nodes values (lilv_plugin_get_value (plugin, uri (world, juce::String (lv2Prefix) + lv2Term).get()));
    const auto* first = values != nullptr ? lilv_nodes_get_first (values.get()) : nullptr;
    // Returns -1 when the property is absent or its first value is not an integer.
    return first != nullptr && lilv_node_is_int (first) ? lilv_node_as_int (first) : -1;
}

juce::String release (const LilvPlugin* plugin, LilvWorld* world)
{
    const Nodes releases (lilv_plugin_get_value (plugin, uri (world, doapRelease).get()));
    const auto* first = releases != nullptr ? lilv_nodes_get_first (releases.get()) : nullptr;
    if (first == nullptr)
        return {};

    // The release is a node of its own, and its revision is found by a second lookup on it; an
    // empty string stands for either one missing.
    const Node revision (lilv_world_get (world, first, uri (world, doapRevision).get(), nullptr));
    return revision != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (revision.get())) : juce::String();
}

int countAudioPorts (const LilvPlugin* plugin, LilvWorld* world, const char* direction)
{
    // Counts the ports that belong to both classes, AudioPort and the given direction; the
    // trailing nullptr ends lilv's list of classes.
    return (int) lilv_plugin_get_num_ports_of_class (plugin, uri (world, juce::String (lv2Prefix) + "AudioPort").get(),
                                                     uri (world, juce::String (lv2Prefix) + direction).get(), nullptr);
}
} // namespace

Lv2BundleDetails readLv2Bundle (const juce::File& bundle)
{
    Lv2BundleDetails details;
    const World world (lilv_world_new());

    // The trailing separator makes the file URI name the bundle directory. bundleUri is declared
    // after world, so it is freed before the world is.
    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    const Node bundleUri (lilv_new_file_uri (world.get(), nullptr, path.toRawUTF8()));
    lilv_world_load_bundle (world.get(), bundleUri.get());

    const auto* plugins = lilv_world_get_all_plugins (world.get());
    if (lilv_plugins_size (plugins) == 0)
    {
        details.error = "no LV2 plug-in described in " + bundle.getFullPathName();
        return details;
    }

    // Only the first plug-in in the collection's order is read; any others in the bundle are
    // ignored.
    const auto* plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));
    details.uri = juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (plugin)));
    details.release = release (plugin, world.get());
    details.minorVersion = intValue (plugin, world.get(), "minorVersion");
    details.microVersion = intValue (plugin, world.get(), "microVersion");
    details.audioInputs = countAudioPorts (plugin, world.get(), "InputPort");
    details.audioOutputs = countAudioPorts (plugin, world.get(), "OutputPort");
    return details;
}
} // namespace morrowglass
