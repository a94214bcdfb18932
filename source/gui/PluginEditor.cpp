#include "gui/PluginEditor.h"

#include "shell/PluginProcessor.h"
#include "shell/PresetFile.h"
#include "shell/WholeFile.h"

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>
#endif

namespace
{
constexpr int windowSizeSaveDelayMs = 500;
constexpr int presetLoadRearmMs = 250;

const char* const aboutText = "QV-Echo3 by QV-Works, 2026\n"
                              " \n"
                              "VST is a trademark of Steinberg Media Technologies GmbH\n"
                              "Audio Units is a trademark of Apple Inc.";

juce::Array<bool> randomizerGroupStates (QvParamBase& model)
{
    juce::Array<bool> states;
    for (const char* id : QvEcho3_RandomizerPanel::groupIds)
        states.add (model.randomizerGroups.contains (id) ? model.randomizerGroups[id] : true);
    return states;
}

// A file name as a message box shows it: a long one would stand on a line
// of its own, wider than the box, so its middle gives way to an ellipsis.
juce::String nameInMessage (const juce::String& name)
{
    constexpr int headLength = 16, tailLength = 8;
    if (name.length() <= headLength + tailLength + 1)
        return name;
    return name.substring (0, headLength) + juce::String::fromUTF8 ("\xe2\x80\xa6") + name.substring (name.length() - tailLength);
}

// The share of its parent's width the framework gives a message box at most.
constexpr float boxShareOfWidth = 0.7f;

// The default editor's boxes at its size, smaller ones in a smaller editor.
float boxScaleFor (int editorWidth)
{
    constexpr float defaultWidth = 824.0f;
    return juce::jlimit (0.5f, 1.0f, (float) editorWidth / defaultWidth);
}

// A word wider than a message box's lines (a path) would run past both edges
// of the box: it goes onto lines of its own, broken after a folder separator
// where one fits, else after the last character that fits.
juce::String withLongWordsBroken (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::String out, word;
    const auto flushWord = [&]
    {
        while (word.length() > 1 && font.getStringWidthFloat (word) > maxWidth)
        {
            int fits = 1, afterSeparator = 0;
            for (int n = 2; n <= word.length() && font.getStringWidthFloat (word.substring (0, n)) <= maxWidth; ++n)
            {
                fits = n;
                if (word[n - 1] == '/' || word[n - 1] == '\\')
                    afterSeparator = n;
            }
            const int cut = afterSeparator > 0 ? afterSeparator : fits;
            out << word.substring (0, cut) << "\n";
            word = word.substring (cut);
        }
        out << word;
        word.clear();
    };

    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (juce::CharacterFunctions::isWhitespace (*c))
        {
            flushWord();
            out << juce::String::charToString (*c);
        }
        else
            word << juce::String::charToString (*c);
    }
    flushWord();
    return out;
}

bool lockIsOn (const juce::Value& lock)
{
    return lock.toString().getIntValue() == 1;
}

// Keys belong to the host (its transport, its shortcuts): a control that
// kept the keyboard after a click would fire again on Return or Space, and
// Tab would walk an invisible focus through the panels. Menus and dialogs
// are windows of their own and keep their keys.
void leaveKeysToHost (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : component.getChildren())
        leaveKeysToHost (*child);
}

#if JUCE_LINUX || JUCE_BSD
bool isProgramOnPath (const char* name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder)
            && ::access (juce::File (folder).getChildFile (name).getFullPathName().toRawUTF8(), X_OK) == 0)
            return true;
    return false;
}
#endif

// False when no program to show a folder is there.
bool showInFileManager (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD
    // A fork succeeds whether or not the program exists, so it is looked for
    // first. The framework would hand the path to a shell; a folder name
    // holding $(...) or backticks must stay a name.
    if (! isProgramOnPath ("xdg-open"))
        return false;
    juce::ChildProcess opener;
    if (! opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
        return false;
    opener.waitForProcessToFinish (0);
    return true;
   #else
    return folder.startAsProcess();
   #endif
}
} // namespace

Qvecho3AudioProcessorEditor::Qvecho3AudioProcessorEditor (Qvecho3AudioProcessor& p)
    : juce::AudioProcessorEditor (p), mainLook (sharedLook->look), processorRef (p)
{
    for (auto* look : { &mainLook, &boxLook })
    {
        look->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xc5062d26));
        look->setColour (juce::AlertWindow::textColourId, juce::Colour (0xbfe9fcf8));
        look->setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xaa35e3c1));
        look->setColour (juce::TextButton::buttonColourId, juce::Colour (0x0035e3c3));
        look->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x0035e3c3));
        look->setColour (juce::TextButton::textColourOffId, juce::Colour (0x78e9fcf8));
        look->setColour (juce::TextButton::textColourOnId, juce::Colour (0x00e9fcf8));
    }

    auto& displays = p.getEngineDisplays();
    const auto display = [&] (int source, QvModDisplay which) { return modDisplayValue (displays, source, which); };

    guiMain = std::make_unique<QvEcho3_GuiMain> (
        *p.valueTreeState, this,
        display (0, QvModDisplay::lfoPhase), display (1, QvModDisplay::lfoPhase),
        display (0, QvModDisplay::lfoRandom), display (1, QvModDisplay::lfoRandom),
        display (0, QvModDisplay::envLevel), display (1, QvModDisplay::envLevel),
        display (0, QvModDisplay::stepPosition), display (1, QvModDisplay::stepPosition),
        display (0, QvModDisplay::gridPosition), display (1, QvModDisplay::gridPosition),
        displays.meterLevelLeft, displays.meterLevelRight, p.presetName, p.snapshotIndex, p.paramLoadBusy,
        lockIsOn (p.outLock), lockIsOn (p.duckLock), randomizerGroupStates (p));
    guiMain->duckerPanel->followLock (p.duckLock);
    guiMain->delaySection->followTempo (displays.delayTempo);
    addAndMakeVisible (*guiMain);

    cornerResizer = std::make_unique<juce::ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (*cornerResizer);

    // Hosts resize through their own frame as well; both paths use one constrainer.
    setResizable (true, false);
    setConstrainer (&sizeConstrainer);

    const auto size = initialSizeFor (p.windowWidth, p.windowHeight);
    setSize (size.getWidth(), size.getHeight());
    setBufferedToImage (true);
    leaveKeysToHost (*this);

    // Opening the editor must not rewrite the settings file.
    stopTimer (windowSizeTimer);
}

Qvecho3AudioProcessorEditor::~Qvecho3AudioProcessorEditor()
{
    stopTimer (windowSizeTimer);
    stopTimer (presetLoadTimer);
    fileChooser.reset();
    cornerResizer.reset();
    guiMain.reset();
}

namespace
{
constexpr int minEditorWidth = 412, minEditorHeight = 258, maxEditorWidth = 8240, maxEditorHeight = 5168;
constexpr double editorRatio = 824.0 / 516.0;

// What a VST3 host's size check makes of a size: the wrapper's arithmetic
// for a fixed ratio, in single precision, rounded up to whole pixels.
juce::Point<int> afterHostRatioCheck (int width, int height)
{
    const auto ratio = (float) editorRatio;
    float w = (float) width, h = (float) height;
    if (w / h > ratio)
        w = h * ratio;
    else
        h = w / ratio;
    return { (int) std::ceil (w), (int) std::ceil (h) };
}
} // namespace

int Qvecho3AudioProcessorEditor::heightForWidth (int width)
{
    const int rounded = juce::roundToInt ((double) width / editorRatio);
    for (const int h : { rounded, rounded - 1, rounded + 1 })
        if (afterHostRatioCheck (width, h) == juce::Point<int> (width, h))
            return h;
    return rounded;
}

Qvecho3AudioProcessorEditor::SizeConstrainer::SizeConstrainer()
{
    setSizeLimits (minEditorWidth, minEditorHeight, maxEditorWidth, maxEditorHeight);
    setFixedAspectRatio (editorRatio);
}

void Qvecho3AudioProcessorEditor::SizeConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                const juce::Rectangle<int>& previous,
                                                                const juce::Rectangle<int>& limits, bool top,
                                                                bool left, bool bottom, bool right)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
    const int height = heightForWidth (bounds.getWidth());
    if (top)
        bounds.setTop (bounds.getBottom() - height);
    else
        bounds.setHeight (height);
}

juce::Rectangle<int> Qvecho3AudioProcessorEditor::initialSizeFor (int storedWidth, int storedHeight)
{
    if (storedWidth <= 0 || storedHeight <= 0)
        return { 824, 516 };

    // The stored width decides, within the limits; the height follows it, so
    // a size stored off the ratio opens on it.
    const int width = juce::jlimit (minEditorWidth, maxEditorWidth, storedWidth);
    return { width, juce::jlimit (minEditorHeight, maxEditorHeight, heightForWidth (width)) };
}

void Qvecho3AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffe0e0db));
}

void Qvecho3AudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    if (guiMain != nullptr)
        guiMain->setBounds (0, 0, w, h);

    const int side = juce::roundToInt ((float) w * 0.0222f);
    if (cornerResizer != nullptr)
        cornerResizer->setBounds (w - side, h - side, side, side);

    for (auto* box : boxes)
        placeBox (*box);

    startTimer (windowSizeTimer, windowSizeSaveDelayMs);
}

void Qvecho3AudioProcessorEditor::timerCallback (int timerID)
{
    if (timerID == windowSizeTimer)
    {
        stopTimer (windowSizeTimer);
        if (getWidth() != processorRef.windowWidth)
        {
            const bool stored = processorRef.setWindowSize (getWidth(), getHeight());
            ++windowSizeSaves;

            // A drag saves at every pause: a settings file that cannot be
            // written is told once, and again only after a save has worked.
            if (stored)
                windowSizeFailureTold = false;
            else if (! windowSizeFailureTold)
            {
                windowSizeFailureTold = true;
                message ("The window size could not be stored in " + processorRef.settingsFile.getFullPathName()
                         + "; it is used until the plug-in is closed.");
            }
        }
    }
    else if (timerID == presetLoadTimer)
    {
        stopTimer (presetLoadTimer);
        presetLoadArmed = true;
    }
}

void Qvecho3AudioProcessorEditor::buttonClicked (juce::Button* button)
{
    const auto id = button->getComponentID();
    const bool on = button->getToggleState();

    if (id == "undo")
        processorRef.undo();
    else if (id == "redo")
        processorRef.redo();

    if (id == "outLock")
        processorRef.outLock = on;
    if (id == "duckLock")
        processorRef.duckLock = on;

    if (id == "comparebutton")
        switchSnapshotFromButton (*button);
    if (id == "snapshot_copypaste")
        processorRef.copySnapshotToOther();

    for (const char* group : QvEcho3_RandomizerPanel::groupIds)
        if (id == group)
            processorRef.randomizerGroups.set (group, on);

    if (id == "rnd1" || id == "rst1")
        processorRef.randomizeAsUser (id == "rst1");

    if (id == "menu")
        showMainMenu (*button);
    if (id == "preset")
        showPresetMenu (*button);
    if (id == "preset_left")
        stepPreset (false);
    if (id == "preset_right")
        stepPreset (true);
}

void Qvecho3AudioProcessorEditor::switchSnapshotFromButton (juce::Button& compare)
{
    // The button has toggled itself, and with it the shared snapshot index,
    // before this runs. A click the shell refuses puts both back quietly, or
    // the next accepted click would store A's live values into B.
    if (! processorRef.switchSnapshotAsUser (compare.getToggleState() ? 1 : 0))
        compare.setToggleState (! compare.getToggleState(), juce::dontSendNotification);
}

juce::PopupMenu Qvecho3AudioProcessorEditor::buildMainMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);
    menu.addItem (mainMenuSave, "Save");
    menu.addItem (mainMenuSaveAs, "Save as...");
    menu.addSeparator();
    menu.addItem (mainMenuInitialize, "Initialize All Param Values");
    menu.addSeparator();
    menu.addItem (mainMenuSetPresetFolder, "Set Preset Folder Location");
    menu.addItem (mainMenuOpenPresetFolder, "Open Preset Folder");
    menu.addSeparator();
    menu.addItem (mainMenuResetWindowSize, "Reset Window Size");
    menu.addSeparator();
    menu.addItem (mainMenuVisitHome, "Visit QV-Works");
    menu.addItem (mainMenuManual, "Go to Manual Page");
    menu.addItem (mainMenuBugReport, "Bug Report");
    menu.addSeparator();
    menu.addItem (mainMenuAbout, "About");
    return menu;
}

void Qvecho3AudioProcessorEditor::showMainMenu (juce::Button& target)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&target)
                             .withMinimumWidth ((int) ((float) getWidth() * 0.23f))
                             .withMaximumNumColumns (16)
                             .withStandardItemHeight ((int) ((float) getHeight() * 0.04f));

    // The editor may be closed while the menu is open; the callback then finds nothing.
    juce::Component::SafePointer<Qvecho3AudioProcessorEditor> safeThis (this);
    juce::Component::SafePointer<juce::Button> safeButton (&target);
    buildMainMenu().showMenuAsync (options, [safeThis, safeButton] (int result)
    {
        if (safeThis == nullptr)
            return;
        if (result > 0)
            safeThis->handleMainMenuCommand (result);
        if (safeButton != nullptr)
            safeButton->setState (juce::Button::buttonNormal);
    });
}

void Qvecho3AudioProcessorEditor::showPresetMenu (juce::Button& target)
{
    const auto folder = processorRef.presetLocation.toString();
    if (folder.isEmpty())
        return;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&target)
                             .withMinimumWidth ((int) ((float) getWidth() * 0.2f))
                             .withMaximumNumColumns (8)
                             .withStandardItemHeight ((int) ((float) getHeight() * 0.04f));

    juce::Component::SafePointer<Qvecho3AudioProcessorEditor> safeThis (this);
    buildPresetMenu (folder).showMenuAsync (options, [safeThis] (int result)
    {
        if (safeThis == nullptr || result <= 0)
            return;
        safeThis->handleMainMenuCommand (result);
        juce::Component::unfocusAllComponents();
    });
}

void Qvecho3AudioProcessorEditor::stepPreset (bool forward)
{
    const int id = updatePresetIndex (forward, processorRef.lastPresetFolder, processorRef.presetLocation.toString());
    if (id > 0 && id <= presetPaths.size())
        handleMainMenuCommand (id);
}

void Qvecho3AudioProcessorEditor::message (const juce::String& text)
{
    if (showMessage != nullptr)
    {
        showMessage (text);
        return;
    }
    showBox (text, { "OK" }, nullptr);
}

void Qvecho3AudioProcessorEditor::showBox (const juce::String& text, const juce::StringArray& buttons,
                                          std::function<void (int)> onResult)
{
    // Inside the editor rather than on the desktop: the box takes its width
    // from the editor, so it is never wider than the editor and its text
    // wraps there, and it stays with the editor when the host moves it.
    boxLook.setAlertScale (boxScaleFor (getWidth()));

    // The framework lays the text out at least this wide (300 px, more for
    // a long text, but no more than its share of the editor's width); a word
    // wider than that, less the box's margins, is broken.
    const auto font = boxLook.getAlertWindowMessageFont();
    const auto lineWidth = juce::jmin (300.0f, boxShareOfWidth * (float) getWidth()) - 24.0f;
    const auto shown = withLongWordsBroken (text, font, lineWidth);

    auto* box = boxes.add (boxLook.createAlertWindow ({}, shown, buttons[0], buttons[1], buttons[2],
                                                      juce::MessageBoxIconType::NoIcon, buttons.size(), this));
    addAndMakeVisible (box);
    placeBox (*box);

    // A box still open when the editor closes goes with it, unanswered.
    juce::Component::SafePointer<Qvecho3AudioProcessorEditor> safeThis (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, box, onResult] (int result)
    {
        if (safeThis == nullptr)
            return;
        safeThis->boxes.removeObject (box);
        if (onResult != nullptr)
            onResult (result);
    }), false);
}

void Qvecho3AudioProcessorEditor::placeBox (juce::AlertWindow& box)
{
    // Laid out while it had no parent, the box took its width from the
    // screen and its place from the editor's place on it; as the editor's
    // child it is laid out again for the editor and put in its middle.
    boxLook.setAlertScale (boxScaleFor (getWidth()));
    box.sendLookAndFeelChange();
    box.setCentrePosition (getLocalBounds().getCentre());
    box.setBounds (box.getBounds().constrainedWithin (getLocalBounds()));
}

void Qvecho3AudioProcessorEditor::handleMainMenuCommand (int commandId)
{
    switch (commandId)
    {
        case mainMenuSave:
        {
            const auto file = QvPresetFile::fileSaveWrites (processorRef);
            if (file == juce::File())
                savePresetAs();
            else
                writePresetFile (file, false);
            return;
        }
        case mainMenuSaveAs:
            savePresetAs();
            return;
        case mainMenuInitialize:
        {
            processorRef.initializeAll();
            return;
        }
        case mainMenuSetPresetFolder:
        {
            const juce::File current (juce::File::isAbsolutePath (processorRef.presetLocation.toString())
                                          ? processorRef.presetLocation.toString()
                                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
            if (launchChooser != nullptr)
            {
                launchChooser ("Select Preset Folder of QV-Echo3", current.getParentDirectory());
                return;
            }
            fileChooser = std::make_unique<juce::FileChooser> ("Select Preset Folder of QV-Echo3", current.getParentDirectory(), "*", true);
            juce::Component::SafePointer<Qvecho3AudioProcessorEditor> safeThis (this);
            fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                      [safeThis] (const juce::FileChooser& chooser)
                                      {
                                          if (safeThis != nullptr && chooser.getResult() != juce::File())
                                              safeThis->presetFolderChosen (chooser.getResult());
                                      });
            return;
        }
        case mainMenuOpenPresetFolder:
        {
            if (processorRef.presetLocation.toString().isEmpty())
                return;
            const auto folder = processorRef.preparePresetFolder();
            if (! folder.isDirectory())
            {
                message (folder == processorRef.defaultPresetFolder ? "The preset folder could not be created:\n" + folder.getFullPathName()
                                                                    : juce::String ("Preset folder not found"));
                return;
            }
            if (! showInFileManager (folder))
                message ("No program to show folders was found. The preset folder is\n" + folder.getFullPathName());
            return;
        }
        case mainMenuVisitHome:
            homePageLink.triggerClick();
            return;
        case mainMenuManual:
            manualPageLink.triggerClick();
            return;
        case mainMenuBugReport:
            contactPageLink.triggerClick();
            return;
        case mainMenuAbout:
            message (aboutText);
            return;
        case mainMenuResetWindowSize:
            setSize (processorRef.defaultWindowWidth, processorRef.defaultWindowHeight);
            return;
        default:
            loadPresetById (commandId);
            return;
    }
}

void Qvecho3AudioProcessorEditor::presetFolderChosen (const juce::File& chosen)
{
    processorRef.presetLocation = chosen.getFullPathName();
    if (! processorRef.saveSettings())
        message ("The preset folder could not be stored in " + processorRef.settingsFile.getFullPathName()
                 + "; it is used until the plug-in is closed.");
}

void Qvecho3AudioProcessorEditor::savePresetAs()
{
    const auto presetFolder = processorRef.preparePresetFolder();
    juce::File startFolder = juce::File::isAbsolutePath (processorRef.lastSaveFolder) ? juce::File (processorRef.lastSaveFolder)
                                                                                      : presetFolder;

    // A start that is no folder would be taken as a file name: the dialog
    // would open beside it with its name filled in.
    while (startFolder != juce::File() && ! startFolder.isDirectory())
        startFolder = startFolder.getParentDirectory();

    if (launchChooser != nullptr)
    {
        launchChooser ("save preset as...", startFolder);
        return;
    }

    // Overwriting is asked about once the final name (with the extension) is known.
    fileChooser = std::make_unique<juce::FileChooser> ("save preset as...", startFolder, "*.qvpreset", true);
    juce::Component::SafePointer<Qvecho3AudioProcessorEditor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr && chooser.getResult() != juce::File())
                                      safeThis->saveAsChosen (chooser.getResult());
                              });
}

void Qvecho3AudioProcessorEditor::saveAsChosen (const juce::File& chosen)
{
    const auto file = QvPresetFile::fileForSaveAs (chosen);
    auto write = [this, file] { writePresetFile (file, true); };

    // A file that would be kept whatever the answer is not asked about.
    if (! file.exists() || ! QvWholeFile::userMayReplace (file))
    {
        write();
        return;
    }

    const auto question = "\"" + nameInMessage (file.getFileName()) + "\" already exists. Replace it?";
    if (confirmOverwrite != nullptr)
    {
        confirmOverwrite (question, write);
        return;
    }

    showBox (question, { "Replace", "Cancel" }, [write] (int result)
    {
        if (result == 1)
            write();
    });
}

bool Qvecho3AudioProcessorEditor::writePresetFile (const juce::File& file, bool asNew)
{
    if (! QvPresetFile::nameFits (file))
    {
        message ("The preset name is too long. Please choose a shorter one.");
        return false;
    }

    const bool replacing = file.existsAsFile();
    if (asNew ? QvPresetFile::saveAs (processorRef, file) : QvPresetFile::save (processorRef, file))
        return true;

    const auto name = "The preset \"" + nameInMessage (file.getFileNameWithoutExtension()) + "\"";
    if (replacing && ! QvWholeFile::userMayReplace (file))
        message (name + " is read-only and is kept as it was.");
    else
        message (name + " could not be saved" + (replacing ? "; the one saved before is kept as it was." : ".")
                 + " The disk may be full, or the folder not writable.");
    return false;
}

void Qvecho3AudioProcessorEditor::loadPresetById (int id)
{
    if (! presetLoadArmed)
        return;
    presetLoadArmed = false;
    startTimer (presetLoadTimer, presetLoadRearmMs);

    const juce::String path = juce::isPositiveAndBelow (id - 1, presetPaths.size()) ? presetPaths[id - 1] : juce::String();
    if (QvPresetFile::load (processorRef, juce::File (juce::File::isAbsolutePath (path) ? path : juce::String())))
        return;

    message (path.isNotEmpty() ? "The preset could not be loaded from " + path : juce::String ("The preset could not be loaded"));
}
