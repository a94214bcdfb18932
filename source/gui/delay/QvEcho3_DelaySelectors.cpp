/*
 * Supplies the button groups that pick the delay engine, the time range, a pre or post position
 * and a vowel. Each constructor hands SelectorButtonGroup the parameter tree, a look and a Setup
 * from one of the helper functions, then marks the edges where buttons join. The base is built
 * before any member here exists, so the helpers work from constructor arguments and constants
 * alone. Buttons are addressed by index throughout, so caption order, edge flags and the bounds
 * set in resized() have to stay in step.
 */
#include "gui/delay/QvEcho3_DelaySelectors.h"

#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"

namespace
{
using Group = SelectorButtonGroup;
using P = QvEcho3_GuiCommon;

// Takes the setup by value and hands it back, so a helper can end with it; colours set earlier are
// overwritten.
Group::Setup panelColours (Group::Setup s)
{
    s.buttonOn = P::guiPalette[13];
    s.buttonOff = P::guiPalette[12];
    s.textOn = P::guiPalette[15];
    s.textOff = P::guiPalette[14];
    return s;
}

Group::Setup engineSetup()
{
    Group::Setup s;
    s.parameterID = "delay_enginetype";
    s.captions = DelayModeTab::engineNames;
    s.radioGroup = 1000;
    s.sliderName = "Delay Mode";
    // The look draws no background: a tab shows as its text, bright when lit.
    s.buttonOn = juce::Colour (0x0012876f);
    s.buttonOff = juce::Colour (0x00252525);
    s.textOn = juce::Colour (0xff35e3c1);
    s.textOff = juce::Colour (0x2a35e3c1);
    return s;
}

Group::Setup timeSetup (juce::Button::Listener* owner, const juce::String& id, int compact)
{
    Group::Setup s;
    s.parameterID = id;
    s.captions = compact != 0 ? juce::StringArray { "S", "M", "L" } : juce::StringArray { "Short", "Medium", "Long" };
    s.componentNames = { "short", "medium", "long" };
    s.componentIds = { id, id, id };
    s.variant = Group::Variant::componentName;
    // JUCE applies a radio group only among buttons with the same parent, so two tabs in one panel
    // can both use 1002 without clearing each other.
    s.radioGroup = 1002;
    s.sliderName = "Filter Mode";
    s.owner = owner;
    return panelColours (s);
}

Group::Setup prePostSetup (const juce::String& id, int radioGroup)
{
    Group::Setup s;
    s.parameterID = id;
    s.captions = { "Pre", "Post" };
    s.radioGroup = radioGroup;
    s.sliderName = "Filter Mode";
    return panelColours (s);
}

Group::Setup vowelSetup (bool isLeft)
{
    Group::Setup s;
    s.parameterID = isLeft ? "formant_vowelleft" : "formant_vowelright";
    s.captions = { "a a a", "e e e", "i i i", "o o o", "u u u" };
    // The ids follow the caption order, while the variant is the reversed one. Adding a vowel
    // means changing both lists and the fixed count of five in the constructor and resized().
    s.componentIds = { "0", "1", "2", "3", "4" };
    s.variant = Group::Variant::componentIdReversed;
    s.radioGroup = isLeft ? 1007 : 1008;
    s.sliderName = "Vowel Mode";
    return panelColours (s);
}
} // namespace

const juce::StringArray DelayModeTab::engineNames { "SIMPLE", "DUAL", "M-TAP", "LOFI", "FORMANT", "PM" };

DelayModeTab::DelayModeTab (juce::AudioProcessorValueTreeState& tree)
    : SelectorButtonGroup (tree, std::make_unique<QvEcho3_CLAF_DelayModeButton>(), engineSetup())
{
}

void DelayModeTab::resized()
{
    // One rounded width serves every tab, so positions are plain multiples of it: at 602 pixels w
    // is 100 and the last tab ends at 600.
    const int w = juce::roundToInt ((float) getWidth() * buttonWidthFraction);
    for (int i = 0; i < getNumButtons(); ++i)
        getButton (i).setBounds (i * w, 0, w, getHeight());
}

DelayTimeTab::DelayTimeTab (juce::AudioProcessorValueTreeState& tree, juce::Button::Listener* listener,
                            const juce::String& parameterID, int compact)
    : SelectorButtonGroup (tree, std::make_unique<QvEcho3_FilterModeButton>(), timeSetup (listener, parameterID, compact)),
      compactCaptions (compact)
{
    getButton (0).setConnectedEdges (juce::Button::ConnectedOnRight);
    getButton (1).setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    getButton (2).setConnectedEdges (juce::Button::ConnectedOnLeft);
}

void DelayTimeTab::resized()
{
    const int W = getWidth(), H = getHeight();
    const int cw = juce::jmax (W - 2, 0), ch = juce::jmax (H - 2, 0);
    // Truncating the third leaves hairline gaps: with W = 100, cw is 98 and bw 32, so the buttons
    // cover 1 to 33, 34 to 66 and 67 to 99.
    const int bw = (int) ((float) cw * 0.33333334f);
    getButton (0).setBounds (1, 1, bw, ch);
    getButton (1).setBounds (W / 2 - bw / 2, H / 2 - ch / 2, bw, ch);
    getButton (2).setBounds (W - bw - 1, H / 2 - ch / 2, bw, ch);
}

SimpleDelayPanPrePostButton::SimpleDelayPanPrePostButton (juce::AudioProcessorValueTreeState& tree)
    : SelectorButtonGroup (tree, std::make_unique<QvEcho3_CLAF_DelayPanelButton>(),
                           prePostSetup ("delaymain_panlocation", 1001))
{
    getButton (0).setConnectedEdges (juce::Button::ConnectedOnBottom);
    getButton (1).setConnectedEdges (juce::Button::ConnectedOnTop);
}

void SimpleDelayPanPrePostButton::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[7]);
    // The cast selects the 0 to 255 overload of withAlpha; 0x4c is 76, about 30%.
    g.setColour (guiPalette[14].withAlpha ((juce::uint8) 0x4c));
    g.fillPath (markerPath);
}

void SimpleDelayPanPrePostButton::resized()
{
    const int W = getWidth(), H = getHeight();
    // addTriangle appends, so without clear() each resize would leave the older markers in the
    // path.
    markerPath.clear();
    markerPath.addTriangle ((float) (int) (0.25f * (float) W), (float) (int) (0.23f * (float) H), (float) (W / 2), 0.0f,
                            (float) (int) (0.75f * (float) W), (float) (int) (0.23f * (float) H));
    const int top = juce::jmin (juce::roundToInt (0.35f * (float) H), H);
    const int R = H - top;
    // The space below the marker is halved, rounding up: H = 120 gives top 42, R 78 and b 39, so
    // the buttons span 42 to 81 and 81 to 120.
    const int b = R - juce::jmin ((int) (0.5f * (float) R), R);
    getButton (0).setBounds (0, top, W, b);
    getButton (1).setBounds (0, top + b, W, b);
}

LofiDelay_LofiPrePostButton::LofiDelay_LofiPrePostButton (juce::AudioProcessorValueTreeState& tree,
                                                          const juce::String& parameterID)
    : SelectorButtonGroup (tree, std::make_unique<QvEcho3_FilterModeButton>(), prePostSetup (parameterID, 1005))
{
    getButton (0).setConnectedEdges (juce::Button::ConnectedOnRight);
    getButton (1).setConnectedEdges (juce::Button::ConnectedOnLeft);
    // The slider takes no clicks, so a press within its bounds goes to whatever lies beneath it.
    selectorSlider.setInterceptsMouseClicks (false, false);
}

void LofiDelay_LofiPrePostButton::resized()
{
    const int bw = (int) ((float) juce::jmax (getWidth() - 2, 0) * 0.5f);
    const int bh = juce::jmax (getHeight() - 2, 0);
    getButton (0).setBounds (1, 1, bw, bh);
    getButton (1).setBounds (bw + 1, 1, bw, bh);
}

FormantDelay_VowelButtonPanel::FormantDelay_VowelButtonPanel (juce::AudioProcessorValueTreeState& tree, bool left)
    : SelectorButtonGroup (tree, std::make_unique<QvCLAF_VowelButton>(), vowelSetup (left)), isLeft (left)
{
    // Each column joins the other on the side that faces it.
    const int side = isLeft ? juce::Button::ConnectedOnRight : juce::Button::ConnectedOnLeft;
    // The first button has no neighbour above and the last none below, so in the left panel p = 0
    // joins right and bottom, p = 2 right, top and bottom.
    for (int p = 0; p < 5; ++p)
        getButton (p).setConnectedEdges (side | (p > 0 ? juce::Button::ConnectedOnTop : 0)
                                         | (p < 4 ? juce::Button::ConnectedOnBottom : 0));
    selectorSlider.setSliderStyle (juce::Slider::LinearVertical);
}

void FormantDelay_VowelButtonPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[7]);
    g.setColour (guiPalette[14].withAlpha ((juce::uint8) 0x99));
    g.setFont (qvlook::boldFont ("Robot Bold", (float) (int) (0.85f * (float) titleArea.getHeight())));
    g.drawFittedText (isLeft ? "Left" : "Right", titleArea, juce::Justification::centred, 1, 0.3f);
}

void FormantDelay_VowelButtonPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The title gets what 88% of the height leaves over, and the buttons start a little lower.
    // With h = 210 the title is 26 high, top is 30 and bh 36, so the fifth button ends at 210.
    titleArea = { 0, 0, w, h - juce::jmin ((int) (0.88f * (float) h), h) };
    const int top = juce::jmin ((int) (0.146f * (float) h), juce::jmax (h, 0));
    const int a = juce::jmax (h, 0) - top;
    const int bh = (int) (0.2f * (float) a);
    for (int i = 0; i < 5; ++i)
        getButton (i).setBounds (1, top + i * bh, juce::jmax (w - 2, 0), bh);
}
