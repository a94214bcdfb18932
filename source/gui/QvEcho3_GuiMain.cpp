/*
 * Builds the editor surface and places everything on it. The constructor creates the section
 * panels, hands them the parameter state and the live Values, and sets up the header buttons,
 * whose clicks go to the listener passed in and are not handled here. The section geometry comes
 * from computeLayout: resized places the panels by it and paint draws the header bar, frame and
 * ducker cell by it, so the two stay aligned. The preset name and the snapshot index come back in
 * through valueChanged, which updates the button texts.
 */
#include "gui/QvEcho3_GuiMain.h"
#include "gui/QvLayoutFractions.h"

using qvlayout::roundOf;

QvEcho3_GuiMain::QvEcho3_GuiMain (juce::AudioProcessorValueTreeState& parameters, juce::Button::Listener* clickListener,
                                  juce::Value lfoPhase1, juce::Value lfoPhase2, juce::Value lfoRandom1,
                                  juce::Value lfoRandom2, juce::Value envLevel1, juce::Value envLevel2,
                                  juce::Value stepPosition1, juce::Value stepPosition2, juce::Value gridPosition1,
                                  juce::Value gridPosition2, juce::Value meterLevelLeft, juce::Value meterLevelRight,
                                  juce::Value presetName, juce::Value snapshotIndex, juce::Value paramLoadBusy,
                                  bool outLockOn, bool duckLockOn, juce::Array<bool> randomizerGroupStates)
{
    // The member has to share the source and do the listening: the constructor's own Value is a
    // local copy, and a listener on it would be gone when the constructor returns.
    presetNameValue.referTo (presetName);
    presetNameValue.addListener (this);

    delaySection = std::make_unique<QvEcho2_DelayPanel> (parameters);
    addAndMakeVisible (*delaySection);

    // The last argument is the panel's index and the Values are paired with it: panel 0 gets the
    // first of each pair, panel 1 the second.
    modPanels[0] = std::make_unique<QvEcho3_ModPanelMain> (parameters, lfoPhase1, lfoRandom1, envLevel1, stepPosition1, gridPosition1, 0);
    addAndMakeVisible (*modPanels[0]);
    modPanels[1] = std::make_unique<QvEcho3_ModPanelMain> (parameters, lfoPhase2, lfoRandom2, envLevel2, stepPosition2, gridPosition2, 1);
    addAndMakeVisible (*modPanels[1]);

    for (int slot = 0; slot < 2; ++slot)
    {
        fxPanels[(size_t) slot] = std::make_unique<QvEcho3_FxPanelMain> (parameters, slot, paramLoadBusy);
        addAndMakeVisible (*fxPanels[(size_t) slot]);
    }

    outputPanel = std::make_unique<QvEcho3_OutputPanel> (parameters, clickListener, meterLevelLeft, meterLevelRight,
                                                          outLockOn, randomizerGroupStates);
    addAndMakeVisible (*outputPanel);

    duckerPanel = std::make_unique<QvEcho3_DuckerPanelMain> (parameters, clickListener, duckLockOn);
    addAndMakeVisible (*duckerPanel);

    auto setHeaderColours = [] (juce::TextButton& b, juce::uint32 textOn)
    {
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffa5f3e3));
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffbcf6e9));
        b.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe9fcf7));
    };

    // A null id marks an entry without an action: the loop gives it neither a component ID nor a
    // listener. The preset button takes its first text from the Value here, because adding the
    // listener above does not call valueChanged.
    struct HeaderButton { juce::TextButton* button; juce::String text; const char* id; };
    const HeaderButton headerButtons[] = {
        { &versionButton, "ver 1.1.5", nullptr },
        { &menuButton, "Menu", "menu" },
        { &presetButton, presetName.toString(), "preset" },
        { &presetLeftButton, "<", "preset_left" },
        { &presetRightButton, ">", "preset_right" },
    };
    for (const auto& h : headerButtons)
    {
        auto& b = *h.button;
        b.setLookAndFeel (&menuButtonLook);
        b.setButtonText (h.text);
        if (h.id != nullptr)
        {
            b.setComponentID (h.id);
            b.addListener (clickListener);
        }
        setHeaderColours (b, 0xff12876f);
        b.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xaa000000));
        b.setColour (juce::PopupMenu::textColourId, juce::Colour (0x85ffffff));
        b.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xddffffff));
        b.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xa01a8cff));
        addAndMakeVisible (b);
    }
    // Clicks on the version text pass through to this component, so the button serves as a label.
    versionButton.setInterceptsMouseClicks (false, false);

    for (auto* b : { &undoButton, &redoButton })
    {
        b->setLookAndFeel (&undoRedoButtonLook);
        b->addListener (clickListener);
        setHeaderColours (*b, 0xff12876f);
        b->setComponentID (b == &undoButton ? "undo" : "redo");
        b->setButtonText (b == &undoButton ? "Undo" : "Redo");
        addAndMakeVisible (*b);
    }

    compareButton.setName ("Compare Button");
    compareButton.setLookAndFeel (&compareButtonLook);
    compareButton.addListener (clickListener);
    // The toggle state and the snapshot index now share one source: a click writes the index, and
    // a change of the index from elsewhere turns the button. Index 0 reads as off, any other
    // number as on.
    compareButton.getToggleStateValue().referTo (snapshotIndex);
    compareButton.setComponentID ("comparebutton");
    compareButton.setClickingTogglesState (true);
    setHeaderColours (compareButton, 0xff0c5a4c);
    addAndMakeVisible (compareButton);

    shownSnapshotValue.referTo (snapshotIndex);
    shownSnapshotValue.addListener (this);
    // Adding a listener reports nothing by itself, so the starting text is set by hand. This has
    // to follow referTo, or an empty Value would read as 0 and give "A > B" whatever the index.
    showCopyDirection();
    copyButton.setLookAndFeel (&menuButtonLook);
    copyButton.addListener (clickListener);
    copyButton.setComponentID ("snapshot_copypaste");
    setHeaderColours (copyButton, 0xff12876f);
    addAndMakeVisible (copyButton);

    // An opaque component must cover its whole area; the fillAll at the start of paint does that.
    setOpaque (true);
}

QvEcho3_GuiMain::~QvEcho3_GuiMain()
{
    // The shared sources can outlive this component, so both registrations from the constructor
    // are undone here.
    presetNameValue.removeListener (this);
    shownSnapshotValue.removeListener (this);
}

void QvEcho3_GuiMain::showCopyDirection()
{
    // The copy takes the shown snapshot to the other one (any index but 0 shows B).
    copyButton.setButtonText ((int) shownSnapshotValue.getValue() != 0 ? "B > A" : "A > B");
}

void QvEcho3_GuiMain::valueChanged (juce::Value& v)
{
    // JUCE may pass a copy of the Value that was registered, so the source is compared and not the
    // address.
    if (v.refersToSameSourceAs (shownSnapshotValue))
    {
        showCopyDirection();
        return;
    }

    // An empty name leaves the last text on the button.
    const auto text = v.toString();
    if (text.isNotEmpty())
        presetButton.setButtonText (text);
}

// Works from the current size alone and stores nothing, so resized and paint get equal results for
// the same size. At 1000 by 1000, g is 4, m 14, s 3 and cw 972; the header is 50 high and the
// delay section starts at 2 * 4 + 50 = 58.
QvEcho3_GuiMain::Layout QvEcho3_GuiMain::computeLayout() const
{
    const int W = getWidth(), H = getHeight();
    Layout l {};
    l.g = juce::jmax (2, roundOf (0.004f, W));
    l.m = juce::jmax (2, roundOf (0.014f, W));
    l.s = juce::jmax (2, roundOf (0.003f, W));
    l.cw = juce::jmax (0, W - 2 * l.m);
    l.hh = roundOf (0.05f, H);
    l.dh = roundOf (0.45f, H);
    l.yD = 2 * l.g + l.hh;
    l.bottom = roundOf (0.977f, H);
    l.yL = juce::jmin (l.yD + l.g + l.dh, l.bottom);
    // The output column takes 31.9% of the content width and the two columns to its left share the
    // rest. With cw 972 the cut is 310, lw is 662 and pw is (662 - 3) / 2, truncated to 329.
    l.lw = l.cw - juce::jmin ((int) (0.319f * (float) l.cw), l.cw);
    l.pw = (int) (0.5f * (float) (l.lw - l.s));
    // The two lower rows split what is left above bottom. At height and width 1000, yL is 58 + 4 +
    // 450 = 512, ph is (977 - 3 - 512) / 2 = 231 and the second row starts at 746.
    l.ph = (int) (0.5f * (float) (l.bottom - l.s - l.yL));
    l.yL2 = l.yL + l.s + l.ph;
    l.xF = l.m + l.s + l.pw;
    l.xO = juce::jmin (l.m + l.s + l.lw, l.m + l.cw);
    // Taken as the remainder, so pixels lost to truncation do not move the right edge: with xO 679
    // the width is 307, which ends at 986 like the delay section.
    l.wO = l.m + l.cw - l.xO;
    // Height of the strip left free under the ducker panel. The cap at ph keeps the panel's height
    // in resized from going negative.
    l.dk = juce::jmin (roundOf (0.0281f, H), l.ph);
    return l;
}

juce::Rectangle<int> QvEcho3_GuiMain::getHeaderBar() const
{
    const auto l = computeLayout();
    return { l.g, l.g, juce::jmax (getWidth() - 2 * l.g, 0), l.hh };
}

void QvEcho3_GuiMain::resized()
{
    const int W = getWidth();
    const auto l = computeLayout();

    delaySection->setBounds (l.m, l.yD, l.cw, l.dh);
    modPanels[0]->setBounds (l.m, l.yL, l.pw, l.ph);
    modPanels[1]->setBounds (l.m, l.yL2, l.pw, l.ph);
    fxPanels[0]->setBounds (l.xF, l.yL, l.pw, l.ph);
    fxPanels[1]->setBounds (l.xF, l.yL2, l.pw, l.ph);
    outputPanel->setBounds (l.xO, l.yL, l.wO, l.ph);
    // Shorter than its cell by dk. paint fills the whole cell, so the cut lower corner shows in
    // the strip left free here.
    duckerPanel->setBounds (l.xO, l.yL2, l.wO, l.ph - l.dk);

    // A fifth of the bar's height stays free above and below the buttons: a bar of 50 with l.g 4
    // gives buttons 30 high with their top at 14.
    const int p = (int) (0.2f * (float) l.hh);
    const int bh = juce::jmax (0, l.hh - 2 * p);
    const int yB = l.g + p;
    const int q = juce::jmax (1, roundOf (0.005f, W));

    // This row is chained, each start being built on the end of the button before it, so widening
    // one pushes the rest to the right. At width 1000 the version is at 270 to 340, the menu at
    // 463 to 528, the preset name at 533 to 718 and the arrows start at 723 and 745.
    const int x0 = roundOf (0.27f, W), w0 = roundOf (0.07f, W);
    versionButton.setBounds (x0, yB, w0, bh);
    const int xM = x0 + w0 + q + roundOf (0.113f, W) + q, wM = roundOf (0.065f, W);
    menuButton.setBounds (xM, yB, wM, bh);
    const int xP = xM + wM + q, wP = roundOf (0.185f, W);
    presetButton.setBounds (xP, yB, wP, bh);
    const int xA = xP + wP + q, wA = roundOf (0.017f, W);
    presetLeftButton.setBounds (xA, yB, wA, bh);
    presetRightButton.setBounds (xA + wA + q, yB, wA, bh);
    // The compare and undo pairs start at their own fractions of the width and do not follow the
    // chain above. paint reads the compare button's left edge to limit the product name.
    const int xC = roundOf (0.135f, W), wC = roundOf (0.05f, W);
    compareButton.setBounds (xC, yB, wC, bh);
    copyButton.setBounds (xC + wC + q, yB, wC, bh);
    const int xU = roundOf (0.79f, W), wU = roundOf (0.04f, W);
    undoButton.setBounds (xU, yB, wU, bh);
    redoButton.setBounds (xU + wU + q, yB, wU, bh);
}

void QvEcho3_GuiMain::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto l = computeLayout();

    g.fillAll (guiPalette[1]);
    g.setColour (guiPalette[2]);
    g.fillRect (getHeaderBar());

    // A stroke is centred on its path, so the path is moved in by half the line width to put the
    // outer edge at l.g. At width 1000 the line is 6 wide, t is 3 and a is 7, which covers 4 to
    // 10.
    const int t = juce::jmax (2, juce::roundToInt (frameLineRatio * 0.5f * (float) W));
    const int a = l.g + t;
    const float thickness = (float) juce::jmax (juce::roundToInt (frameLineRatio * (float) W), 2);
    juce::Path frame;
    frame.startNewSubPath ((float) a, (float) a);
    frame.lineTo ((float) (W - t - l.g), (float) a);
    // The lower right corner is cut: at 1000 by 1000 the line leaves the right side at (993, 958)
    // and meets the bottom at (973, 993).
    frame.lineTo ((float) (W - t - l.g), (float) roundOf (0.958f, H));
    frame.lineTo ((float) roundOf (0.973f, W), (float) (H - t - l.g));
    frame.lineTo ((float) a, (float) (H - t - l.g));
    frame.closeSubPath();
    g.strokePath (frame, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float c = 0.05f * (float) l.wO;
    juce::Path duckerCell;
    duckerCell.startNewSubPath ((float) l.xO, (float) l.yL2);
    duckerCell.lineTo ((float) (l.xO + l.wO), (float) l.yL2);
    duckerCell.lineTo ((float) (l.xO + l.wO), (float) (l.yL2 + l.ph) - c);
    duckerCell.lineTo ((float) (l.xO + l.wO) - c, (float) (l.yL2 + l.ph));
    duckerCell.lineTo ((float) l.xO, (float) (l.yL2 + l.ph));
    duckerCell.closeSubPath();
    g.setColour (guiPalette[3]);
    g.fillPath (duckerCell);

    auto nameFont = qvlook::boldFont ("Gloria", (float) (int) (0.98f * (float) l.hh));
    g.setColour (juce::Colours::white);
    const int headerWidth = juce::jmax (W - 2 * l.g, 0);
    const int nameX = roundOf (0.016f, W);
    // The embedded lettering runs wider than the room before the compare
    // button; it is made smaller as a whole (never squeezed sideways) and
    // keeps a clear gap to the button.
    const int gap = juce::jmax (roundOf (0.012f, W), 4);
    // At width 1000 the limits are 158 from the bar and 135 - 12 - 16 = 107 from the compare
    // button, so 107 holds. Text of natural width 214 would then be drawn at half its font height.
    const int nameWidth = juce::jmax (0, juce::jmin ((int) (0.16f * (float) headerWidth), compareButton.getX() - gap - nameX));
    const float naturalWidth = nameFont.getStringWidthFloat ("QV-ECHO3");
    if (naturalWidth > (float) nameWidth && naturalWidth > 0.0f)
        nameFont.setHeight (nameFont.getHeight() * (float) nameWidth / naturalWidth);
    g.setFont (nameFont);
    g.drawText ("QV-ECHO3", nameX, l.g, nameWidth, l.hh, juce::Justification::centredLeft, false);
    // A new font at full height, since nameFont may have been scaled down above.
    g.setFont (qvlook::boldFont ("Gloria", (float) (int) (0.98f * (float) l.hh)));
    const int x = juce::jmin (roundOf (0.905f, W), roundOf (0.986f, W));
    g.drawFittedText ("QV-Works", x, l.g, roundOf (0.986f, W) - x, l.hh, juce::Justification::right, 1, 0.3f);
}
