#include "shell/PluginProcessor.h"
#include "shell/GuardedXml.h"

#include <algorithm>
#include <limits>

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

// How long a host thread waits for the message thread to take up its state work.
constexpr int messageThreadHandoverMs = 1000;

constexpr int fxRefreshDelayMs = 80;
constexpr int loadGuardDelayMs = 300;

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
                                maxElementsInStateText);
}
} // namespace

void Qvecho3AudioProcessor::writeStateToXml (juce::XmlElement& xml)
{
    xml.setAttribute ("pluginVersion", juce::String (versionText).removeCharacters (".").getIntValue());
    xml.setAttribute ("presetName", presetName.toString());
    xml.setAttribute ("lastPresetFolder", lastPresetFolder);
    xml.setAttribute ("outLock", isLockOn (outLock) ? 1 : 0);
    xml.setAttribute ("duckLock", isLockOn (duckLock) ? 1 : 0);

    for (const auto& id : paramIdList)
        if (auto* parameter = valueTreeState->getParameter (id))
            xml.setAttribute (id, formatStateValue ((double) parameter->getValue()));

    xml.setAttribute ("snapshot_index", static_cast<int> (snapshotIndex.getValue()));

    if (snapshotTree.isValid())
        xml.addChildElement (snapshotTreeToXml (snapshotTree).release());
}

juce::XmlElement Qvecho3AudioProcessor::createStateXml()
{
    juce::XmlElement xml (stateTag);
    writeStateToXml (xml);
    return xml;
}

void Qvecho3AudioProcessor::restoreStateFromXml (const juce::XmlElement* xml)
{
    stateLoadGuard = true;

    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (stateTag))
    {
        presetName = xml->getStringAttribute ("presetName");
        const bool oldState = isOldState (*xml);
        lastPresetFolder = xml->getStringAttribute ("lastPresetFolder");
        const int loadedIndex = (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(),
                                                                 std::numeric_limits<int>::max(),
                                                                 readStateInteger (xml->getStringAttribute ("snapshot_index")));

        // Anything but our own snapshot element (a foreign element, text)
        // would leave no snapshots to switch to: the next switch would silence
        // every parameter and every later save would drop both snapshots.
        juce::ValueTree loadedSnapshots;
        if (const auto* firstChild = xml->getFirstChildElement(); firstChild != nullptr && isSnapshotElement (*firstChild))
            loadedSnapshots = juce::ValueTree::fromXml (*firstChild);

        // The locks in force before this load decide; the state's own lock
        // attributes only matter to a host restore, afterwards.
        const bool keepOutput = isLockOn (outLock);
        const bool keepDucker = isLockOn (duckLock);

        // A load is one undo step, snapshots and shown index included, so an
        // Undo gives the user's own sound back whole.
        asOneUndoStep ([&]
        {
            takeLoadedSnapshots (loadedSnapshots, loadedIndex);

            for (int i = 0; i < ParameterTable::numParameters; ++i)
            {
                const auto section = parameterTable->rows[(size_t) i].section;
                if (keepOutput && section == QvSection::output)
                    continue;
                if (keepDucker && section == QvSection::ducker)
                    continue;

                float value = QvGuardedXml::readNumber (xml->getStringAttribute (paramIdList[i]));

                if (oldState && invertedCutoffs.contains (paramIdList[i]))
                    value = 1.0f - value;

                setParameterByIndex (i, value);
            }
        });

        startTimerOnMessageThread (fxRefreshTimer, fxRefreshDelayMs);
    }

    startTimerOnMessageThread (loadGuardTimer, loadGuardDelayMs);
}

void Qvecho3AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    runOnMessageThread ([&]
    {
        const auto text = createStateXml().toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        juce::MemoryOutputStream out (destData, false);
        out.writeInt (0);
        out.writeInt (0);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    });

    const auto header = juce::ByteOrder::swapIfBigEndian (stateBlockMagic);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (destData.getSize() - stateBlockHeaderSize - 1));
    destData.copyFrom (&header, 0, 4);
    destData.copyFrom (&length, 4, 4);
}

void Qvecho3AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    runOnMessageThread ([&]
    {
        restoreStateFromXml (xml.get());
        outLock = xml->getBoolAttribute ("outLock");
        duckLock = xml->getBoolAttribute ("duckLock");
    });
}

// The parameter tree, its undo manager, the snapshot tree and the model Values
// belong to the message thread: the editor and the parameter tree's own flush
// timer use them there without a lock. A host that saves or restores on another
// thread (LV2 hosts do, while the framework runs its own message thread) hands
// the work over and waits. When the message thread has not taken it up in time
// it is most likely blocked waiting for this very thread, so the work runs here.
void Qvecho3AudioProcessor::runOnMessageThread (const std::function<void()>& work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        work();
        return;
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
        return;

    if (! handover->taken.exchange (true))
        work();
    else
        handover->done.wait();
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
