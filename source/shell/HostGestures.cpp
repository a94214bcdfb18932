#include "shell/QvParamBase.h"

#include <vector>

namespace
{
// Opens a gesture for each parameter just before the parameter tree hands its
// new value to the host. Each parameter's own tree tells its listeners before
// its parent's do (the parameter tree listens on the parent), and the
// parameter passes the tree's value on exactly when it differs from the one it
// holds: the same test here opens a gesture only for a value that goes out.
class GestureOpener : private juce::ValueTree::Listener
{
public:
    explicit GestureOpener (juce::AudioProcessorValueTreeState& parametersToWatch) : parameters (parametersToWatch)
    {
        // Filled before any listener is added: a tree that moves loses its listeners.
        for (const auto& child : parameters.state)
            if (parameters.getParameter (child.getProperty ("id").toString()) != nullptr)
                watched.push_back (child);

        for (auto& tree : watched)
            tree.addListener (this);
    }

    ~GestureOpener() override
    {
        for (auto& tree : watched)
            tree.removeListener (this);

        for (auto* parameter : begun)
            parameter->endChangeGesture();
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        const auto id = tree.getProperty ("id").toString();
        auto* parameter = parameters.getParameter (id);
        const auto* held = parameters.getRawParameterValue (id);
        if (parameter == nullptr || held == nullptr || begun.contains (parameter))
            return;

        const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        const float incoming = tree.getProperty ("value", defaultValue);
        if (incoming != held->load())
        {
            begun.add (parameter);
            parameter->beginChangeGesture();
        }
    }

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<juce::ValueTree> watched;
    juce::Array<juce::RangedAudioParameter*> begun;
};
} // namespace

void QvParamBase::withHostGestures (const std::function<void()>& changes)
{
    if (valueTreeState == nullptr || hostGestureDepth > 0)
    {
        changes();
        return;
    }

    const juce::ScopedValueSetter<int> depth (hostGestureDepth, hostGestureDepth + 1);
    const GestureOpener opener (*valueTreeState);
    changes();
}

void QvParamBase::asOneUserStep (const std::function<void()>& writes)
{
    withHostGestures ([&] { asOneUndoStep (writes); });
}
