/*
 * Moves the plug-in's state block into and out of LV2 state text in Turtle. Reading parses the
 * text into a Graph, a private sord model. It then walks from the subject of lv2:appliesTo to the
 * plug-in URI and to the state:state node, and decodes the literal under <plug-in URI>:StateString
 * as base64. Writing produces the same shape as text and declares its prefixes, so its output
 * reads back through the same path.
 */
#include "Lv2State.h"

#include <sord/sord.h>

#include <memory>
#include <utility>
#include <vector>

namespace morrowglass
{
namespace
{
constexpr const char* appliesToUri = "http://lv2plug.in/ns/lv2core#appliesTo";
constexpr const char* stateUri = "http://lv2plug.in/ns/ext/state#state";
// Appended to the plug-in URI to form the property's predicate: a plug-in URI P gives the
// predicate P:StateString.
constexpr const char* stateStringSuffix = ":StateString";

struct WorldDeleter { void operator() (SordWorld* w) const noexcept { sord_world_free (w); } };
struct ModelDeleter { void operator() (SordModel* m) const noexcept { sord_free (m); } };
struct EnvDeleter { void operator() (SerdEnv* e) const noexcept { serd_env_free (e); } };
struct ReaderDeleter { void operator() (SerdReader* r) const noexcept { serd_reader_free (r); } };

// lilv writes states without declaring the prefixes its own reader knows
// (lilv_state_to_string); they are declared here as lilv does.
constexpr std::pair<const char*, const char*> lilvStatePrefixes[] {
    { "atom", "http://lv2plug.in/ns/ext/atom#" },
    { "lv2", "http://lv2plug.in/ns/lv2core#" },
    { "pset", "http://lv2plug.in/ns/ext/presets#" },
    { "rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#" },
    { "rdfs", "http://www.w3.org/2000/01/rdf-schema#" },
    { "state", "http://lv2plug.in/ns/ext/state#" },
    { "xsd", "http://www.w3.org/2001/XMLSchema#" },
};

// A Turtle text read into a model of its own.
class Graph
{
public:
    // world and model are members initialised before this body runs, world first, since the model
    // is made in it.
    explicit Graph (const juce::String& text)
    {
        std::unique_ptr<SerdEnv, EnvDeleter> env (serd_env_new (nullptr));
        for (const auto& [name, uri] : lilvStatePrefixes)
            serd_env_set_prefix_from_strings (env.get(), reinterpret_cast<const uint8_t*> (name),
                                              reinterpret_cast<const uint8_t*> (uri));

        // The reader feeds statements straight into model and expands prefixed names through env.
        // Both env and reader are freed when the constructor ends, after the whole text has been
        // read.
        std::unique_ptr<SerdReader, ReaderDeleter> reader (sord_new_reader (model.get(), env.get(), SERD_TURTLE, nullptr));
        // A file that is not Turtle at all is an ordinary refusal, reported by
        // the caller in one line; serd would print its own message as well.
        serd_reader_set_error_sink (reader.get(), [] (void*, const SerdError*) { return SERD_SUCCESS; }, nullptr);
        // Any result other than SERD_SUCCESS leaves parsed false, and pluginBlockFromLv2State
        // stops there.
        parsed = serd_reader_read_string (reader.get(), reinterpret_cast<const uint8_t*> (text.toRawUTF8())) == SERD_SUCCESS;
    }

    ~Graph()
    {
        // Every node handed out through keep is freed here while world still exists, because
        // member destructors run after this body, in reverse order.
        for (auto* node : nodes)
            sord_node_free (world.get(), node);
    }

    bool wasParsed() const noexcept { return parsed; }

    // The object of the first statement (subject, predicate, ?), or nullptr.
    const SordNode* objectOf (const SordNode* subject, const juce::String& predicate)
    {
        auto* predicateNode = keep (sord_new_uri (world.get(), reinterpret_cast<const uint8_t*> (predicate.toRawUTF8())));
        // The predicate node and the node sord_get returns are both kept, so the returned pointer
        // lives as long as the Graph.
        return keep (sord_get (model.get(), subject, predicateNode, nullptr, nullptr));
    }

    // The subject of the first statement (?, predicate, anything), or nullptr.
    const SordNode* subjectWith (const juce::String& predicate)
    {
        auto* predicateNode = keep (sord_new_uri (world.get(), reinterpret_cast<const uint8_t*> (predicate.toRawUTF8())));
        auto* found = sord_search (model.get(), nullptr, predicateNode, nullptr, nullptr);
        // The iterator's node belongs to the model, so a copy is kept instead; an empty search
        // yields nullptr.
        auto* subject = found != nullptr && ! sord_iter_end (found) ? keep (sord_node_copy (sord_iter_get_node (found, SORD_SUBJECT)))
                                                                   : nullptr;
        if (found != nullptr)
            sord_iter_free (found);
        return subject;
    }

    static juce::String text (const SordNode* node)
    {
        return node != nullptr ? juce::String::fromUTF8 (reinterpret_cast<const char*> (sord_node_get_string (node)))
                               : juce::String();
    }

private:
    SordNode* keep (SordNode* node)
    {
        if (node != nullptr)
            nodes.push_back (node);
        return node;
    }

    std::unique_ptr<SordWorld, WorldDeleter> world { sord_world_new() };
    std::unique_ptr<SordModel, ModelDeleter> model { sord_new (world.get(), SORD_SPO | SORD_OPS, false) };
    std::vector<SordNode*> nodes;
    bool parsed = false;
};
} // namespace

juce::Result pluginBlockFromLv2State (const juce::String& stateText, juce::MemoryBlock& block)
{
    Graph graph (stateText);
    if (! graph.wasParsed())
        return juce::Result::fail ("not an LV2 state (the Turtle text does not parse)");

    // <state> lv2:appliesTo <plug-in> ; state:state [ <plug-in>:StateString "..." ] .
    const auto* state = graph.subjectWith (appliesToUri);
    // Both lookups start from the same state subject, and either may find nothing.
    const auto* plugin = state != nullptr ? graph.objectOf (state, appliesToUri) : nullptr;
    const auto* properties = state != nullptr ? graph.objectOf (state, stateUri) : nullptr;

    if (plugin == nullptr || properties == nullptr)
        return juce::Result::fail ("the LV2 state names no plug-in or holds no properties");

    // The plug-in URI is read back as text to build the predicate.
    const auto* encoded = graph.objectOf (properties, Graph::text (plugin) + stateStringSuffix);
    // A URI or blank node under that predicate is refused as well; only a literal holds the
    // encoded block.
    if (encoded == nullptr || sord_node_get_type (encoded) != SORD_LITERAL)
        return juce::Result::fail ("the LV2 state holds no state block of the framework's LV2 wrapper");

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (Graph::text (encoded)))
        return juce::Result::fail ("the state block in the LV2 state is not valid base64");

    // block is replaced only on success; after any failure it keeps what the caller passed in.
    block = std::move (decoded);
    return juce::Result::ok();
}

juce::String lv2StateFromPluginBlock (const juce::MemoryBlock& block, const juce::String& pluginUri)
{
    // The framework's base64 variant uses letters, digits, '+' and '.' only,
    // none of which needs escaping inside a Turtle string.
    juce::String text;
    // The subject is <plug-in URI>/savedState and the properties sit in a blank node, the shape
    // pluginBlockFromLv2State walks. The prefixes are declared so the text parses on its own.
    text << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "\n"
            "<" << pluginUri << "/savedState>\n"
            "\ta pset:Preset ;\n"
            "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            "\tstate:state [\n"
            "\t\t<" << pluginUri << stateStringSuffix << "> \"" << block.toBase64Encoding() << "\"\n"
            "\t] .\n";
    return text;
}
} // namespace morrowglass
