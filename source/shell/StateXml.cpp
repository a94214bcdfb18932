#include "shell/PluginProcessor.h"
#include "shell/GuardedXml.h"
#include "shell/PresetFile.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace
{
constexpr const char* stateTag = "QVECHO3";
constexpr const char* versionText = "1.1.5";

// "VC2!", the framework's mark for XML state, followed by the text length.
constexpr juce::uint32 stateBlockMagic = 0x21324356;
constexpr int stateBlockHeaderSize = 8;

// Versions below this stored the five cut-offs inverted.
constexpr juce::int64 firstCurrentVersion = 1010;
const juce::StringArray invertedCutoffs { "input_lp", "pm_fbhicut1", "pm_fbhicut2", "delayshared_fblp", "postfilter_hplp_hicut" };

// The framework's XML reader recurses once per nesting level, so a block of a
// few hundred kilobytes of nested tags exhausts the stack. A state has four
// elements; a text opening more tags than this is none of ours.
constexpr int maxElementsInStateText = 256;

constexpr int loadGuardDelayMs = 300;

// The undo step of a host's restore made off the message thread.
const juce::String pendingRestoreStepName ("Host restore");

const juce::Identifier parameterValueProperty ("value");

// Fixed-point with 20 decimals: enough digits for any float to read back exactly.
juce::String formatStateValue (double value)
{
    return juce::String (value, 20, false);
}

// Reads a leading integer (white space, sign, digits) like the framework does,
// but saturates instead of wrapping: the framework's reader overflows on texts
// that do not fit 32 bits, which can turn a version into 0 and make the
// version rule's x10 loop endless.
juce::int64 readStateInteger (const juce::String& text)
{
    constexpr juce::int64 saturation = 1'000'000'000'000'000LL;

    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (saturation, value * 10 + (*p - '0'));

    return negative ? -value : value;
}

bool isOldState (const juce::XmlElement& xml)
{
    const auto text = xml.getStringAttribute ("pluginVersion");
    auto version = readStateInteger (text);

    // Early versions wrote "1", "10", "100" ... for what is now 1000.
    if (version <= 999 && text.startsWithChar ('1'))
        while (version > 0 && version < 1000)
            version *= 10;

    return version < firstCurrentVersion;
}

bool isLockOn (const juce::Value& lock)
{
    return static_cast<int> (lock.getValue()) == 1;
}

// The framework writes doubles in their shortest form; the snapshot values the
// program set go out in the same form as the parameters, while texts that came
// in with a loaded state go back as they were read.
std::unique_ptr<juce::XmlElement> snapshotTreeToXml (const juce::ValueTree& tree)
{
    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        xml->setAttribute (name, value.isDouble() ? formatStateValue ((double) value) : value.toString());
    }

    for (const auto& child : tree)
        xml->addChildElement (snapshotTreeToXml (child).release());

    return xml;
}

bool isSnapshotElement (const juce::XmlElement& element)
{
    return element.hasTagName ("snapshot") && element.getChildByName ("snap_a") != nullptr
           && element.getChildByName ("snap_b") != nullptr;
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < stateBlockHeaderSize + 1)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMagic)
        return {};

    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    return QvGuardedXml::parse (bytes + stateBlockHeaderSize,
                                (size_t) juce::jmin (sizeInBytes - stateBlockHeaderSize, (int) length),
                                maxElementsInStateText, QvGuardedXml::maxStateValueCharacters);
}
} // namespace

Qvecho3AudioProcessor::StateExtras Qvecho3AudioProcessor::extrasOfModel (bool withSnapshots) const
{
    StateExtras extras;
    extras.presetName = presetName.toString();
    extras.lastPresetFolder = lastPresetFolder;
    extras.outLock = isLockOn (outLock);
    extras.duckLock = isLockOn (duckLock);
    extras.snapshotIndex = static_cast<int> (snapshotIndex.getValue());
    if (withSnapshots && snapshotTree.isValid())
        extras.snapshots = snapshotTreeToXml (snapshotTree);
    return extras;
}

// The parameters are read from their atomics, so any thread may write a
// state from extras it holds.
void Qvecho3AudioProcessor::writeState (juce::XmlElement& xml, const StateExtras& extras) const
{
    xml.setAttribute ("pluginVersion", juce::String (versionText).removeCharacters (".").getIntValue());
    xml.setAttribute ("presetName", extras.presetName);
    xml.setAttribute ("lastPresetFolder", extras.lastPresetFolder);
    xml.setAttribute ("outLock", extras.outLock ? 1 : 0);
    xml.setAttribute ("duckLock", extras.duckLock ? 1 : 0);

    for (const auto& id : paramIdList)
        if (auto* parameter = valueTreeState->getParameter (id))
            xml.setAttribute (id, formatStateValue ((double) parameter->getValue()));

    xml.setAttribute ("snapshot_index", extras.snapshotIndex);

    if (extras.snapshots != nullptr)
        xml.addChildElement (new juce::XmlElement (*extras.snapshots));
}

void Qvecho3AudioProcessor::writeStateToXml (juce::XmlElement& xml)
{
    writeState (xml, extrasOfModel (true));
}

juce::XmlElement Qvecho3AudioProcessor::createStateXml()
{
    // Whatever the message thread writes out (a host save, a preset) is the
    // whole state: a restore the host made while this thread was busy joins
    // it first, or its parameters would go out with the snapshots before it.
    applyPendingRestore();
    juce::XmlElement xml (stateTag);
    writeStateToXml (xml);
    return xml;
}

bool Qvecho3AudioProcessor::isStateElement (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (stateTag);
}

Qvecho3AudioProcessor::LoadedState Qvecho3AudioProcessor::readState (const juce::XmlElement* xml, bool keepOutput,
                                                                     bool keepDucker) const
{
    LoadedState state;
    if (xml == nullptr)
        return state;

    state.extras.outLock = xml->getBoolAttribute ("outLock");
    state.extras.duckLock = xml->getBoolAttribute ("duckLock");
    state.isState = isStateElement (*xml);
    if (! state.isState)
        return state;

    // Every later save carries the name, and the header shows it.
    state.extras.presetName = QvPresetFile::nameWithinLimit (xml->getStringAttribute ("presetName"));
    const bool oldState = isOldState (*xml);
    state.extras.lastPresetFolder = xml->getStringAttribute ("lastPresetFolder");
    state.extras.snapshotIndex = (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(),
                                                                  std::numeric_limits<int>::max(),
                                                                  readStateInteger (xml->getStringAttribute ("snapshot_index")));

    // Anything but our own snapshot element (a foreign element, text) would
    // leave no snapshots to switch to: the next switch would silence every
    // parameter and every later save would drop both snapshots. Kept in the
    // form a save writes, which is what the snapshot tree made of it gives.
    if (const auto* firstChild = xml->getFirstChildElement(); firstChild != nullptr && isSnapshotElement (*firstChild))
    {
        state.takesSnapshots = true;
        state.extras.snapshots = snapshotTreeToXml (juce::ValueTree::fromXml (*firstChild));
    }

    state.values.resize ((size_t) ParameterTable::numParameters);
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        const auto section = parameterTable->rows[(size_t) i].section;
        if (keepOutput && section == QvSection::output)
            continue;
        if (keepDucker && section == QvSection::ducker)
            continue;

        // A parameter added after the state was stored takes its row's value
        // when absent; an old state's inversion applies to that as well.
        float value = parameterTable->storedValue (i, *xml);

        if (oldState && invertedCutoffs.contains (paramIdList[i]))
            value = 1.0f - value;

        state.values[(size_t) i] = value;
    }

    return state;
}

void Qvecho3AudioProcessor::applyLoadedState (const LoadedState& state, StepStart start)
{
    stateLoadGuard = true;

    if (state.isState)
    {
        // A load is one undo step, snapshots, shown index and the preset Save
        // writes to included, so an Undo gives the user's own sound back whole.
        asOneUndoStep ([&]
        {
            setCurrentPreset (state.extras.presetName, state.extras.lastPresetFolder, undoManager.get());
            takeLoadedSnapshots (state.takesSnapshots && state.extras.snapshots != nullptr
                                     ? juce::ValueTree::fromXml (*state.extras.snapshots)
                                     : juce::ValueTree(),
                                 state.extras.snapshotIndex);

            for (size_t i = 0; i < state.values.size(); ++i)
                if (const auto& value = state.values[i])
                    setParameterByIndex ((int) i, *value);
        }, start);

        startTimerOnMessageThread (fxRefreshTimer, fxRefreshDelayMs);
    }

    startTimerOnMessageThread (loadGuardTimer, loadGuardDelayMs);

    if (state.setsLocks)
    {
        outLock = state.extras.outLock;
        duckLock = state.extras.duckLock;
    }
}

void Qvecho3AudioProcessor::restoreStateFromXml (const juce::XmlElement* xml)
{
    restoreOnMessageThread (xml, false);
}

void Qvecho3AudioProcessor::restoreOnMessageThread (const juce::XmlElement* xml, bool takeLocks)
{
    // This load is the latest: a host's restore still waiting for the
    // message thread must not follow it.
    {
        const juce::ScopedLock lock (hostStateLock);
        pendingRestore = nullptr;
    }
    // What a host's restore off the message thread has written stays its own step.
    openRestoreStep();

    // The locks in force before this load decide; the state's own lock
    // attributes only matter to a host restore, afterwards.
    auto state = readState (xml, isLockOn (outLock), isLockOn (duckLock));
    state.setsLocks = takeLocks;
    applyLoadedState (state, StepStart::afterTheLastStep);
    publishStateExtras (true);
}

// Every parameter's value in the tree, from one set of values to another, as
// one undo action. Made after the fact: the tree holds its values already when
// it is performed first. While it is the last action of the restore's step,
// later changes of the tree's parameters (the rest of a flush that is under
// way, the host's later writes) are taken into it rather than added after it:
// their undo actions would go back to values the tree held before the user's
// step was recorded, for a moment, before this one's undo.
class Qvecho3AudioProcessor::ParameterTreeStep : public juce::UndoableAction
{
public:
    ParameterTreeStep (Qvecho3AudioProcessor& owner, std::vector<float> from, std::vector<float> to, bool takesLaterChanges)
        : processor (owner), before (std::move (from)), after (std::move (to)),
          takesChanges (takesLaterChanges), changesSeen (owner.parameterTreeChanges) {}

    bool perform() override
    {
        if (! std::exchange (performedAlready, false))
            setTree (after);
        return true;
    }

    bool undo() override
    {
        setTree (before);
        return true;
    }

    int getSizeInUnits() override { return 1 + (int) (before.size() * sizeof (float) / 8); }

    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        // Only a change of the parameters' tree is counted; a preset name's
        // or the snapshots' action stays an action of its own, as does a
        // step like this one.
        if (! takesChanges || processor.parameterTreeChanges == changesSeen
            || dynamic_cast<ParameterTreeStep*> (next) != nullptr)
            return nullptr;

        auto* taken = new ParameterTreeStep (processor, before, processor.treeValues, true);
        taken->performedAlready = false;
        return taken;
    }

private:
    void setTree (const std::vector<float>& values)
    {
        for (size_t i = 0; i < values.size() && i < processor.parameterTrees.size(); ++i)
            processor.parameterTrees[i].setProperty (parameterValueProperty, (double) values[i], nullptr);
    }

    Qvecho3AudioProcessor& processor;
    const std::vector<float> before, after;
    const bool takesChanges;
    const juce::uint32 changesSeen;
    bool performedAlready = true;
};

void Qvecho3AudioProcessor::takeParameterTrees()
{
    parameterTrees.clear();
    treeValues.clear();
    for (const auto& id : paramIdList)
    {
        parameterTrees.push_back (valueTreeState->state.getChildWithProperty ("id", id));
        treeValues.push_back ((float) parameterTrees.back().getProperty (parameterValueProperty));
    }
}

void Qvecho3AudioProcessor::openRestoreStep (int changedIndex, float treeValueBeforeChange)
{
    if (latestRestoreNumber.load() == restoreWithOpenStep)
        return;

    std::shared_ptr<const RestoreStart> start;
    {
        const juce::ScopedLock lock (hostStateLock);
        if (restoreStart == nullptr || restoreStart->number == restoreWithOpenStep)
            return;
        start = restoreStart;
        restoreWithOpenStep = start->number;
    }

    // What the parameters held before the restore and the tree has not taken
    // in (the user's last edit, automation) closes the step that is open, or
    // is a step of its own when that one was closed.
    auto treeBefore = treeValues;
    if (juce::isPositiveAndBelow (changedIndex, (int) treeBefore.size()))
        treeBefore[(size_t) changedIndex] = treeValueBeforeChange;
    const bool userValuesToTakeIn = treeBefore != start->before;
    if (userValuesToTakeIn)
        undoManager->perform (new ParameterTreeStep (*this, std::move (treeBefore), start->before, false));

    // A restore that changes nothing, after nothing the tree missed, leaves
    // no step.
    undoManager->beginNewTransaction (pendingRestoreStepName);
    if (userValuesToTakeIn || treeValues != start->before)
        undoManager->perform (new ParameterTreeStep (*this, start->before, treeValues, true));
}

bool Qvecho3AudioProcessor::isRestoreBeingWritten() const
{
    const juce::ScopedLock lock (hostStateLock);
    return restoreWriting;
}

void Qvecho3AudioProcessor::applyPendingRestore()
{
    std::shared_ptr<const LoadedState> state;
    juce::uint32 number = 0;
    {
        const juce::ScopedLock lock (hostStateLock);
        // A later restore is being written: it replaces this one once written.
        if (restoreWriting)
            return;
        state = std::exchange (pendingRestore, nullptr);
        number = pendingRestoreNumber;
    }

    if (state == nullptr)
        return;

    // The parameters took the state when the host gave it; its step holds
    // them from the values before it, and the rest joins that step while
    // nothing else came after it.
    openRestoreStep();
    const bool stepOpen = number == restoreWithOpenStep && undoManager->getNumActionsInCurrentTransaction() > 0
                          && undoManager->getCurrentTransactionName() == pendingRestoreStepName;
    if (stepOpen)
        flushParameterTree();
    applyLoadedState (*state, stepOpen ? StepStart::inTheOpenStep : StepStart::withUnflushedChanges);
    publishStateExtras (true);
}

void Qvecho3AudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.getParent() != valueTreeState->state)
    {
        snapshotsChanged = true;
        return;
    }

    const auto found = std::find (parameterTrees.begin(), parameterTrees.end(), tree);
    if (found == parameterTrees.end() || property != parameterValueProperty)
        return;

    const auto index = (int) std::distance (parameterTrees.begin(), found);
    const float previous = std::exchange (treeValues[(size_t) index], (float) tree.getProperty (property));
    if (! undoManager->isPerformingUndoRedo())
        openRestoreStep (index, previous);
    ++parameterTreeChanges;
}

void Qvecho3AudioProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == valueTreeState->state)
        takeParameterTrees();
    snapshotsChanged = true;
}

void Qvecho3AudioProcessor::publishStateExtras (bool snapshotsChangedToo)
{
    const bool withSnapshots = std::exchange (snapshotsChanged, false) || snapshotsChangedToo;
    auto extras = extrasOfModel (withSnapshots);

    const juce::ScopedLock lock (hostStateLock);
    // The model has not caught up with a pending restore yet.
    if (pendingRestore != nullptr)
        return;

    if (! withSnapshots)
        extras.snapshots = hostStateExtras.snapshots;
    hostStateExtras = std::move (extras);
}

void Qvecho3AudioProcessor::restoreOffMessageThread (const juce::XmlElement& xml)
{
    const juce::ScopedLock restoring (offThreadRestoreLock);

    bool keepOutput = false, keepDucker = false;
    {
        const juce::ScopedLock lock (hostStateLock);
        keepOutput = hostStateExtras.outLock;
        keepDucker = hostStateExtras.duckLock;
    }

    auto state = readState (&xml, keepOutput, keepDucker);
    state.setsLocks = true;

    {
        const juce::ScopedLock lock (hostStateLock);

        // What this state does not say stays as the message thread (or a
        // restore it has not applied yet) has it.
        if (! state.isState)
        {
            const bool outLockOn = state.extras.outLock, duckLockOn = state.extras.duckLock;
            if (pendingRestore != nullptr)
                state = *pendingRestore;
            else
                state.extras = hostStateExtras;
            state.extras.outLock = outLockOn;
            state.extras.duckLock = duckLockOn;
            state.setsLocks = true;
        }
        else if (! state.takesSnapshots)
        {
            state.extras.snapshots = hostStateExtras.snapshots;
            if (pendingRestore != nullptr && pendingRestore->takesSnapshots)
                state.takesSnapshots = true;
        }
    }

    // Marked before the first write, so that the message thread, whenever
    // its flush takes in a value written here, records the user's values from
    // before as the user's step and these in the restore's own. A restore the
    // message thread never met is one step with this one, from its values.
    {
        const juce::ScopedLock lock (hostStateLock);
        auto start = std::make_shared<RestoreStart>();
        start->number = latestRestoreNumber.load() + 1;
        if (restoreStart != nullptr && restoreStart->number != restoreWithOpenStep)
            start->before = restoreStart->before;
        else
            for (const auto& id : paramIdList)
                start->before.push_back (valueTreeState->getRawParameterValue (id)->load());
        restoreStart = std::move (start);
        restoreWriting = true;
        latestRestoreNumber.store (restoreStart->number);
    }

    stateLoadGuard = true;

    // The sound follows at once: the parameters take the values the tree
    // would give them, as host automation does from any thread.
    for (int i = 0; i < (int) state.values.size(); ++i)
    {
        if (whileRestoreWrites)
            whileRestoreWrites (i);

        const auto& value = state.values[(size_t) i];
        auto* parameter = valueTreeState->getParameter (paramIdList[i]);
        if (! value.has_value() || parameter == nullptr)
            continue;

        const float plainValue = takenPlainValue (*parameter, *value * parameterTable->ranges[i].end);
        if (valueTreeState->getRawParameterValue (paramIdList[i])->load() != plainValue)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
    if (whileRestoreWrites)
        whileRestoreWrites ((int) state.values.size());

    {
        const juce::ScopedLock lock (hostStateLock);
        hostStateExtras = state.extras;
        pendingRestore = std::make_shared<const LoadedState> (std::move (state));
        pendingRestoreNumber = restoreStart->number;
        restoreWriting = false;
    }

    // The latest restore wins: each hand-over applies what is pending then.
    juce::MessageManager::callAsync ([self = juce::WeakReference<Qvecho3AudioProcessor> (this)]
    {
        if (auto* processor = self.get())
            processor->applyPendingRestore();
    });
}

juce::XmlElement Qvecho3AudioProcessor::stateOffMessageThread()
{
    const juce::ScopedLock restoring (offThreadRestoreLock);

    StateExtras extras;
    {
        const juce::ScopedLock lock (hostStateLock);
        extras = hostStateExtras;
    }

    juce::XmlElement xml (stateTag);
    writeState (xml, extras);
    return xml;
}

void Qvecho3AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    std::optional<juce::XmlElement> xml;
    const bool onMessageThread = runOnMessageThread ([&]
    {
        xml.emplace (createStateXml());
    });
    if (! onMessageThread)
        xml.emplace (stateOffMessageThread());

    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    juce::MemoryOutputStream out (destData, false);
    out.writeInt ((int) stateBlockMagic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
}

void Qvecho3AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const bool onMessageThread = runOnMessageThread ([&] { restoreOnMessageThread (xml.get(), true); });

    if (! onMessageThread)
        restoreOffMessageThread (*xml);
}

// The parameter tree, its undo manager, the snapshot tree and the model Values
// belong to the message thread: the editor and the parameter tree's own flush
// timer use them there without a lock. A host that saves or restores on another
// thread (LV2 hosts do, while the framework runs its own message thread) hands
// the work over and waits. When the message thread has not taken it up in time
// it is most likely busy or blocked waiting for this very thread, so the caller
// does what it can without the message thread's objects.
bool Qvecho3AudioProcessor::runOnMessageThread (const std::function<void()>& work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        work();
        return true;
    }

    struct Handover
    {
        std::atomic<bool> taken { false };
        juce::WaitableEvent done;
    };
    const auto handover = std::make_shared<Handover>();

    // The callback touches work only if it wins the handover, and then this
    // call waits for it to finish, so the reference cannot dangle.
    const bool posted = juce::MessageManager::callAsync ([handover, &work]
    {
        if (! handover->taken.exchange (true))
        {
            work();
            handover->done.signal();
        }
    });

    if (posted && handover->done.wait (messageThreadHandoverMs))
        return true;

    if (! handover->taken.exchange (true))
        return false;

    handover->done.wait();
    return true;
}

void Qvecho3AudioProcessor::startTimerOnMessageThread (int timerID, int intervalMs)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        startTimer (timerID, intervalMs);
        return;
    }

    juce::MessageManager::callAsync ([self = juce::WeakReference<Qvecho3AudioProcessor> (this), timerID, intervalMs]
    {
        if (auto* processor = self.get())
            processor->startTimer (timerID, intervalMs);
    });
}
