/*
 * Hosts LV2 plug-ins through lilv. Lv2Host loads the world from the LV2 path plus extra bundle
 * folders and keeps the URID map and the option and feature arrays that every instance receives;
 * those features point into its members, so it has to outlive what it loads. load finds a plug-in
 * by URI, optionally checks its bundle, and refuses any plug-in that requires a feature not
 * offered. It then instantiates the plug-in and has Lv2Reverb wire every non-audio port and
 * activate it. For each block, connect repoints the four audio ports, and run resets the event
 * buffers before running.
 */
#include "lv2_reverb.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cmath>
#include <cstring>

namespace peerbench {
namespace {

// Room for what a plug-in writes to an event output in one block; these
// reverbs write nothing there.
constexpr std::uint32_t kAtomCapacity = 8192;

// Owns one LilvNode and frees it when the scope ends. Copying is deleted so a node is never freed
// twice, and the conversion lets it be passed where lilv wants a const node.
struct Node
{
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

class Lv2Reverb final : public HostedReverb
{
public:
    // controls_ is sized to the port count up front and never resized, so the pointers handed to
    // lilv_instance_connect_port stay valid.
    Lv2Reverb(LilvInstance* instance, std::uint32_t portCount) : instance_(instance), controls_(portCount, 0.0f) {}

    ~Lv2Reverb() override
    {
        // Deactivates only when wire reached activation.
        if (active_)
            lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }

    // Connects every port: controls to their values, event inputs to an
    // empty sequence, event outputs to an empty buffer. Only audio ports are
    // left for connect().
    bool wire(LilvWorld* world, const LilvPlugin* plugin, Lv2Host& host, const Settings& settings, std::string& error)
    {
        Node audio(lilv_new_uri(world, LV2_CORE__AudioPort));
        Node control(lilv_new_uri(world, LV2_CORE__ControlPort));
        Node atom(lilv_new_uri(world, LV2_ATOM__AtomPort));
        Node input(lilv_new_uri(world, LV2_CORE__InputPort));
        Node optional(lilv_new_uri(world, LV2_CORE__connectionOptional));

        // URIDs for the atom types that resetAtomPorts writes into the buffer headers.
        sequenceType_ = host.map(LV2_ATOM__Sequence);
        chunkType_ = host.map(LV2_ATOM__Chunk);

        const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> mins(count), maxes(count), defaults(count);
        // lilv reports an undeclared minimum, maximum or default as NaN, hence the checks below.
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxes.data(), defaults.data());

        for (std::uint32_t i = 0; i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool isInput = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio)) {
                (isInput ? audioIns_ : audioOuts_).push_back(i);
            } else if (lilv_port_is_a(plugin, port, control)) {
                if (isInput)
                    controls_[i] = !std::isnan(defaults[i]) ? defaults[i] : (!std::isnan(mins[i]) ? mins[i] : 0.0f);
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                // kAtomCapacity bytes held as 1024 64-bit words.
                atomPorts_.emplace_back(AtomPort { i, isInput, std::vector<std::uint64_t>(kAtomCapacity / 8) });
            } else if (!lilv_port_has_property(plugin, port, optional)) {
                error = std::string("port ") + lilv_node_as_string(lilv_port_get_symbol(plugin, port)) + " is of a kind this host does not offer";
                return false;
            } else {
                lilv_instance_connect_port(instance_, i, nullptr);
            }
        }
        // Event buffers are connected once all ports are gathered, then given their first headers.
        for (auto& p : atomPorts_)
            lilv_instance_connect_port(instance_, p.index, p.buffer.data());
        resetAtomPorts();

        // Looked up by symbol and required to be a control input; a symbol given twice keeps its
        // last value.
        for (const auto& [symbol, value] : settings) {
            Node name(lilv_new_string(world, symbol.c_str()));
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
            if (port == nullptr || !lilv_port_is_a(plugin, port, control) || !lilv_port_is_a(plugin, port, input)) {
                error = "no control input with the symbol '" + symbol + "'";
                return false;
            }
            controls_[lilv_port_get_index(plugin, port)] = value;
        }
        // Unlike the LADSPA loader, a mono input is not accepted.
        if (audioIns_.size() != 2 || audioOuts_.size() != 2) {
            error = "not a stereo effect";
            return false;
        }
        lilv_instance_activate(instance_);
        active_ = true;
        return true;
    }

    void connect(const float* inL, const float* inR, float* outL, float* outR) override
    {
        lilv_instance_connect_port(instance_, audioIns_[0], const_cast<float*>(inL));
        lilv_instance_connect_port(instance_, audioIns_[1], const_cast<float*>(inR));
        lilv_instance_connect_port(instance_, audioOuts_[0], outL);
        lilv_instance_connect_port(instance_, audioOuts_[1], outR);
    }

    void run(std::uint32_t frames) override
    {
        // Headers are rewritten before every block, so each input reads as empty again and each
        // output offers its full capacity again.
        resetAtomPorts();
        lilv_instance_run(instance_, frames);
    }

private:
    struct AtomPort
    {
        std::uint32_t index;
        bool isInput;
        std::vector<std::uint64_t> buffer;  // 64-bit aligned, as atoms must be
    };

    // Before each block, as a host does: an event input holds an empty
    // sequence, an event output offers its whole capacity.
    void resetAtomPorts()
    {
        for (auto& p : atomPorts_) {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(p.buffer.data());
            if (p.isInput) {
                // An empty sequence's size covers only its body header (unit and pad), with no
                // events following.
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = sequenceType_;
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            } else {
                // An output's size is the room after the atom header: 8192 minus the 8-byte
                // LV2_Atom header, 8184 bytes.
                sequence->atom.size = kAtomCapacity - sizeof(LV2_Atom);
                sequence->atom.type = chunkType_;
            }
        }
    }

    LilvInstance* instance_;
    std::vector<float> controls_;  // one per port; only control ports' entries are used
    std::vector<std::uint32_t> audioIns_;
    std::vector<std::uint32_t> audioOuts_;
    std::vector<AtomPort> atomPorts_;
    LV2_URID sequenceType_ = 0;
    LV2_URID chunkType_ = 0;
    bool active_ = false;
};

// Bundle URIs name folders with a trailing slash; adding one lets a file URI built from a given
// folder compare equal to lilv's bundle URI in load.
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

Lv2Host::Lv2Host(double sampleRate, int maxBlock, const std::vector<std::string>& extraBundles)
    : sampleRate_(sampleRate), sampleRateOption_(static_cast<float>(sampleRate)), maxBlock_(maxBlock), world_(lilv_world_new())
{
    lilv_world_load_all(world_);
    for (const auto& folder : extraBundles) {
        Node bundle(lilv_new_file_uri(world_, nullptr, withSlash(folder).c_str()));
        lilv_world_load_bundle(world_, bundle);
    }

    urimap_.handle = this;
    urimap_.map = &Lv2Host::mapCallback;
    const LV2_URID intType = map(LV2_ATOM__Int);
    const LV2_URID floatType = map(LV2_ATOM__Float);
    // Each option points at a member, so those values must stay in place. The nominal length
    // reuses maxBlock_, and the all-zero entry ends the list.
    options_ = {
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType, &minBlock_ },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType, &maxBlock_ },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType, &maxBlock_ },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &sampleRateOption_ },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature_ = { LV2_URID__map, &urimap_ };
    optionsFeature_ = { LV2_OPTIONS__options, options_.data() };
    // This feature carries no data; it promises that every block stays within the minimum and
    // maximum lengths.
    boundedFeature_ = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Null-terminated, as lilv_plugin_instantiate expects.
    features_ = { &mapFeature_, &optionsFeature_, &boundedFeature_, nullptr };
}

Lv2Host::~Lv2Host() { lilv_world_free(world_); }

LV2_URID Lv2Host::map(const char* uri)
{
    // Linear search. A URI's URID is its index plus one, so 0 is never handed out: the first URI
    // mapped gets 1, the second gets 2, and mapping the first again returns 1.
    for (std::size_t i = 0; i < uris_.size(); ++i)
        if (uris_[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

// The map feature calls this static function with the host as its handle, which forwards to map.
LV2_URID Lv2Host::mapCallback(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Lv2Host*>(handle)->map(uri); }

std::unique_ptr<HostedReverb> Lv2Host::load(const std::string& uri, const std::string& fromBundle, const Settings& settings,
                                            std::string& error)
{
    Node name(lilv_new_uri(world_, uri.c_str()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), name);
    if (plugin == nullptr) {
        error = "no LV2 plug-in " + uri + " on the LV2 path";
        return nullptr;
    }
    // An empty fromBundle skips the bundle check.
    if (!fromBundle.empty()) {
        Node wanted(lilv_new_file_uri(world_, nullptr, withSlash(fromBundle).c_str()));
        if (!lilv_node_equals(lilv_plugin_get_bundle_uri(plugin), wanted)) {
            error = std::string("found in ") + lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)) + ", not in " + fromBundle;
            return nullptr;
        }
    }

    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH (nodes, i, required) {
        const char* feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        bool offered = false;
        // Compared with the URI of each offered feature; the null terminator is skipped.
        for (const LV2_Feature* f : features_)
            offered = offered || (f != nullptr && std::strcmp(f->URI, feature) == 0);
        if (!offered) {
            error = std::string("needs the feature ") + feature;
            lilv_nodes_free(required);
            return nullptr;
        }
    }
    lilv_nodes_free(required);

    LilvInstance* instance = lilv_plugin_instantiate(plugin, sampleRate_, features_.data());
    if (instance == nullptr) {
        error = "instantiate failed";
        return nullptr;
    }
    auto reverb = std::make_unique<Lv2Reverb>(instance, lilv_plugin_get_num_ports(plugin));
    // A failed wire destroys the reverb, freeing the instance without deactivating it, since it
    // was never activated.
    if (!reverb->wire(world_, plugin, *this, settings, error))
        return nullptr;
    return reverb;
}

}  // namespace peerbench
