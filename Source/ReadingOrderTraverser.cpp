#include "ReadingOrderTraverser.h"

#include <algorithm>

namespace
{
// The focusable controls inside a component. A control that is itself a
// keyboard focus container (a label with its entry, say) manages its inside.
void collectFocusable (juce::Component& parent, std::vector<juce::Component*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || ! child->isEnabled())
            continue;

        if (child->getWantsKeyboardFocus())
            found.push_back (child);

        if (! child->isKeyboardFocusContainer())
            collectFocusable (*child, found);
    }
}
} // namespace

ReadingOrderTraverser::ReadingOrderTraverser (juce::Component& p, std::function<void (juce::Component*)> stepListener)
    : panel (p), onStep (std::move (stepListener))
{
}

std::vector<juce::Component*> ReadingOrderTraverser::inReadingOrder() const
{
    std::vector<juce::Component*> controls;
    collectFocusable (panel, controls);

    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> area;
        int row;
    };

    std::vector<Placed> placed;
    for (auto* c : controls)
        placed.push_back ({ c, panel.getLocalArea (c, c->getLocalBounds()), 0 });

    std::stable_sort (placed.begin(), placed.end(), [] (const Placed& a, const Placed& b) { return a.area.getY() < b.area.getY(); });

    int row = 0, rowTop = 0;
    for (size_t i = 0; i < placed.size(); ++i)
    {
        if (i == 0 || placed[i].area.getY() > rowTop + rowTolerance)
        {
            row += i == 0 ? 0 : 1;
            rowTop = placed[i].area.getY();
        }
        placed[i].row = row;
    }

    std::stable_sort (placed.begin(), placed.end(), [] (const Placed& a, const Placed& b)
                      { return a.row != b.row ? a.row < b.row : a.area.getX() < b.area.getX(); });

    std::vector<juce::Component*> ordered;
    for (auto& p : placed)
        ordered.push_back (p.component);
    return ordered;
}

juce::Component* ReadingOrderTraverser::step (juce::Component* current, bool forwards) const
{
    const auto ordered = inReadingOrder();

    if (ordered.empty())
        return nullptr;

    const auto found = std::find (ordered.begin(), ordered.end(), current);

    // From the panel itself, or from something outside the order, Tab starts
    // at the beginning and Shift-Tab at the end.
    auto* next = forwards ? ordered.front() : ordered.back();

    if (found != ordered.end())
    {
        const auto index = (size_t) std::distance (ordered.begin(), found);
        const auto count = ordered.size();
        next = ordered[forwards ? (index + 1) % count : (index + count - 1) % count];
    }

    if (onStep != nullptr)
        onStep (next);

    return next;
}

juce::Component* ReadingOrderTraverser::getDefaultComponent (juce::Component* parent)
{
    // Asked when a component that takes no focus itself is given the focus:
    // the first control inside it, if any (none for a plain click area, whose
    // click then focuses the panel rather than some control elsewhere).
    const auto inside = getAllComponents (parent);
    return inside.empty() ? nullptr : inside.front();
}

juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current) { return step (current, true); }

juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current) { return step (current, false); }

std::vector<juce::Component*> ReadingOrderTraverser::getAllComponents (juce::Component* parent)
{
    auto ordered = inReadingOrder();

    if (parent != nullptr && parent != &panel)
        ordered.erase (std::remove_if (ordered.begin(), ordered.end(), [parent] (juce::Component* c) { return ! parent->isParentOf (c); }),
                       ordered.end());

    return ordered;
}
