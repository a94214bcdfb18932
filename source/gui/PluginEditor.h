#pragma once

#include "gui/QvEcho3_GuiMain.h"
#include "gui/QvMainMenuHandler.h"
#include "gui/QvModDisplayValues.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Main.h"

class Qvecho3AudioProcessor;

// The plug-in's editor window: installs the shared look, covers itself with
// the main GUI component, keeps a fixed aspect ratio within size limits,
// remembers its size, and turns header clicks into processor calls.
class Qvecho3AudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public QvMainMenuHandler,
                                    public juce::Button::Listener,
                                    public juce::MultiTimer
{
public:
    enum TimerId
    {
        windowSizeTimer = 0,
        presetLoadTimer = 1
    };

    static constexpr int mainMenuSave = 100000001, mainMenuSaveAs = 100000002, mainMenuInitialize = 100000003,
                         mainMenuSetPresetFolder = 100000006, mainMenuOpenPresetFolder = 100000007,
                         mainMenuVisitHome = 100000008, mainMenuManual = 100000009, mainMenuBugReport = 100000010,
                         mainMenuAbout = 100000013, mainMenuResetWindowSize = 100000014;

    explicit Qvecho3AudioProcessorEditor (Qvecho3AudioProcessor&);
    ~Qvecho3AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;

    void handleMainMenuCommand (int commandId);
    void savePresetAs();

    // The main menu as it is shown (ids and texts); tests read it.
    juce::PopupMenu buildMainMenu();

    // The steps after the file choosers, callable with an injected choice.
    void saveAsChosen (const juce::File& chosen);
    void presetFolderChosen (const juce::File& chosen);

    // The size the editor opens at for a stored size: the stored size passed
    // through the size limits and ratio, or the default when it is unusable.
    static juce::Rectangle<int> initialSizeFor (int storedWidth, int storedHeight);

    // The height that goes with a width. The ratio is the default size's
    // (824 x 516, and 412 x 258): a host that applies the ratio to the
    // default keeps it. A VST3 host checks a size against the ratio in single
    // precision and takes the integer size containing the result; the height
    // given here is one that check keeps, so no host rounds an opened or
    // dragged size by a pixel (which would be a resize, and stored).
    static int heightForWidth (int width);

    // Limits and ratio of every resize: the corner, the Standalone's window
    // and the host's checks all ask this.
    struct SizeConstrainer : juce::ComponentBoundsConstrainer
    {
        SizeConstrainer();
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override;
    };

    // Called when a message box would be shown; tests replace it to see the text.
    std::function<void (const juce::String&)> showMessage;

    // Shows a file chooser; tests replace it and call the chosen-file steps
    // themselves. Arguments: the chooser's title, its start location.
    std::function<void (const juce::String& title, const juce::File& start)> launchChooser;

    // Asks before "Save as..." replaces a file; tests answer it themselves.
    std::function<void (const juce::String& question, std::function<void()> onReplace)> confirmOverwrite;

    // The one default look shared by every open editor; declared first so it
    // outlives every component below.
    juce::SharedResourcePointer<QvEcho3_SharedDefaultLook> sharedLook;
    std::unique_ptr<QvEcho3_GuiMain> guiMain;
    QvEcho3_CLAF_Main& mainLook;
    std::unique_ptr<juce::ResizableCornerComponent> cornerResizer;
    SizeConstrainer sizeConstrainer;
    bool presetLoadArmed = true;
    Qvecho3AudioProcessor& processorRef;

    // Number of settings-file writes asked for by resizing (tests count them).
    int getNumWindowSizeSaves() const noexcept { return windowSizeSaves; }

private:
    void showMainMenu (juce::Button& target);
    void showPresetMenu (juce::Button& target);
    void stepPreset (bool forward);
    void loadPresetById (int id);
    void switchSnapshotFromButton (juce::Button& compare);
    // "Save as..." (asNew) or Save, telling the user what failed.
    bool writePresetFile (const juce::File& file, bool asNew);
    void message (const juce::String& text);
    // A box with the text and one to three buttons; onResult gets the
    // pressed button's result as the look numbers them (0 for the last).
    void showBox (const juce::String& text, const juce::StringArray& buttons, std::function<void (int)> onResult);

    // Lays a box out for the editor's size and puts it in the middle.
    void placeBox (juce::AlertWindow& box);

    std::unique_ptr<juce::FileChooser> fileChooser;
    // The message boxes' look, scaled with the editor: the shared look's
    // sizes are the default editor's, too large for a smaller one.
    QvEcho3_CLAF_Main boxLook;
    juce::OwnedArray<juce::AlertWindow> boxes;
    int windowSizeSaves = 0;
    bool windowSizeFailureTold = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Qvecho3AudioProcessorEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Qvecho3AudioProcessorEditor)
};
