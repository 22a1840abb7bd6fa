#pragma once

// The framework modules by name rather than the plug-in's generated header:
// the command-line tool compiles this reader too, to refuse the same blocks.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string_view>

// The plug-in's saved state: "VC2!", a 32-bit length, the parameter tree as
// single-line XML, and a terminating zero byte. Blocks come from project files
// that may be damaged or hostile, so reading them is defensive.
namespace mgl::state
{
// Deepest element nesting a state block may have (our own blocks have two
// levels). The framework's XML parser recurses once per level, so a block with
// tens of thousands of nested elements would exhaust the host's stack.
constexpr int maxNestingDepth = 32;

// Largest XML text accepted; a real state is a few kilobytes.
constexpr int maxTextBytes = 1 << 20;

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination);

// The editor's width (logical pixels) as an attribute of the root element,
// where a reader that does not know it adopts it with the tree and ignores it.
constexpr const char* editorWidthAttribute = "editorWidth";

// The XML element inside a block, or nullptr when the block is too short, has
// the wrong magic number, a length of zero or less, text that is too large or
// nests too deeply, or does not parse.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

// A "value" that reads as NaN would put the parameter outside its range
// (clamping cannot order NaN); like any other text that is no number, it
// reads as 0 and is then clamped by the parameter.
void replaceNaNValues (juce::XmlElement& root);

// Whether the framework's parser can be trusted with an XML text: its
// elements nest no deeper than maxDepth, and no processing instruction stands
// inside an element (the parser can loop for ever on one there).
bool isSafeToParse (std::string_view xmlText, int maxDepth);

// Whether the elements of an XML text nest no deeper than maxDepth.
bool nestsWithin (std::string_view xmlText, int maxDepth);
} // namespace mgl::state
