/*
 * Keeps the visible engine panel in step with the engine selector, between the input and
 * post-filter columns. The constructor builds the child panels once and shares the selector
 * slider's value through engineIndexValue. A change of that value passes from valueChanged to a
 * deferred handleAsyncUpdate, which stores the index and calls showSelectedEnginePanel. resized
 * sets enginePanelArea before calling the same method, so the shown panel takes its bounds from
 * the latest layout.
 */
#include "gui/delay/QvEcho2_DelayPanel.h"

#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "gui/delay/QvEcho3_InputPanelMain.h"
#include "gui/delay/QvEcho3_PostFilterPanels.h"
#include "gui/delay/QvEcho3_SimpleDelayPanel.h"

using qvlayout::roundOf;

QvEcho2_DelayPanel::QvEcho2_DelayPanel (juce::AudioProcessorValueTreeState& p)
{
    engineTab = std::make_unique<DelayModeTab> (p);
    addAndMakeVisible (*engineTab);
    // Both Values now share one source, so the panel hears index changes without being a listener
    // of the slider. Only later changes are reported; the starting index is read separately below.
    engineIndexValue.referTo (engineTab->selectorSlider.getValueObject());
    engineIndexValue.addListener (this);

    inputPanel = std::make_unique<QvEcho3_InputPanelMain> (p);
    inputPanel->setOpaque (true);
    addAndMakeVisible (*inputPanel);
    postFilterPanel = std::make_unique<QvEcho3_MasterEqPanelMain> (p);
    addAndMakeVisible (*postFilterPanel);

    // The array position is the selector's index, so this order has to match the engine tab: a
    // value of 3 shows the LOFI panel.
    enginePanels[0] = std::make_unique<SimpleDelayPanel> (p);
    enginePanels[1] = std::make_unique<DualDelayPanel> (p);
    enginePanels[2] = std::make_unique<MTapDelayPanel> (p);
    enginePanels[3] = std::make_unique<LofiDelayPanel> (p);
    enginePanels[4] = std::make_unique<FormantDelayPanel> (p);
    enginePanels[5] = std::make_unique<PMDelayPanel> (p);
    for (auto& panel : enginePanels)
        if (panel != nullptr)
            addAndMakeVisible (*panel);

    postFilterOnOffButton.setLookAndFeel (&onOffLook);
    postFilterOnOffButton.setClickingTogglesState (true);
    postFilterOnOffButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff78edd5));
    postFilterOnOffButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff454545));
    postFilterOnOffButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0x0035e3c1));
    postFilterOnOffButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0x00575757));
    addAndMakeVisible (postFilterOnOffButton);
    if (p.getParameter ("postfilter_onoff") != nullptr)
        postFilterOnOffAttachment = std::make_unique<QvEcho3_ButtonAttachment> (
            p, "postfilter_onoff", postFilterOnOffButton);

    // The engine panels are all still visible here; the first resized hides all but this one.
    selectedEngine = SelectorButtonGroup::indexFromValue (engineTab->selectorSlider.getValue());
    setOpaque (true);
}

QvEcho2_DelayPanel::~QvEcho2_DelayPanel()
{
    cancelPendingUpdate();
    postFilterOnOffAttachment.reset();
    engineIndexValue.removeListener (this);
    engineIndexValue.referTo (juce::Value());
    for (int i = numEngines; --i >= 0;)
        enginePanels[(size_t) i].reset();
    postFilterOnOffButton.setLookAndFeel (nullptr);
}

void QvEcho2_DelayPanel::followTempo (const juce::Value& heardTempo)
{
    // The array holds the common GUI base type, so the cast finds the panels that have a tempo to
    // follow; an empty slot casts to null and is skipped.
    for (auto& panel : enginePanels)
        if (auto* engine = dynamic_cast<QvEcho3_DelayModePanelBase*> (panel.get()))
            engine->followTempo (heardTempo);
}

void QvEcho2_DelayPanel::valueChanged (juce::Value&)
{
    // Several changes before the message loop runs end in one switch, made with the value read at
    // that time.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QvEcho2_DelayPanel::handleAsyncUpdate()
{
    selectedEngine = SelectorButtonGroup::indexFromValue (engineIndexValue.toString().getFloatValue());
    showSelectedEnginePanel();
}

void QvEcho2_DelayPanel::showSelectedEnginePanel()
{
    for (auto& panel : enginePanels)
        if (panel != nullptr)
            panel->setVisible (false);
    // indexFromValue gives -1 for a value that is not finite; that, or an index of 6 and above,
    // leaves the middle empty.
    if (juce::isPositiveAndBelow (selectedEngine, numEngines) && enginePanels[(size_t) selectedEngine] != nullptr)
    {
        auto& panel = *enginePanels[(size_t) selectedEngine];
        // Only the shown panel is sized; a hidden one keeps its old bounds until it is selected.
        panel.setBounds (enginePanelArea);
        panel.setVisible (true);
    }
}

void QvEcho2_DelayPanel::resized()
{
    // At 1000 by 1000 the selector starts at x 191, y 886 and is 618 wide and 111 high. The jmax
    // calls keep sizes from going negative in a tiny window.
    const int W = getWidth(), H = getHeight();
    const int a = roundOf (0.191f, W), t = roundOf (0.886f, H), b = roundOf (0.003f, H);
    engineTab->setBounds (a, t, juce::jmax (W - 2 * a, 0), juce::jmax (H - t - b, 0));

    const int y = roundOf (0.136f, H);
    const int w = juce::jmax (W - roundOf (0.819f, W) - roundOf (0.003f, W), 0);
    const int h = juce::jmax (H - y - roundOf (0.02f, H), 0);
    inputPanel->setBounds (roundOf (0.003f, W), y, w, h);
    postFilterPanel->setBounds (roundOf (0.8175f, W), y, w, h);

    const int c = roundOf (0.188f, W);
    const int bottom = t - roundOf (0.01f, H);
    enginePanelArea = bottom > 0 ? juce::Rectangle<int> (c, 0, juce::jmax (W - 2 * c, 0), bottom)
                                 : juce::Rectangle<int>();
    const int s = roundOf (0.015f, W);
    postFilterOnOffButton.setBounds (roundOf (0.84f, W), roundOf (0.04f, H), s, s);
    showSelectedEnginePanel();
}

void QvEcho2_DelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The panel is opaque, so JUCE paints nothing behind it and this fill must cover the whole
    // area.
    g.fillAll (guiPalette[6]);
    const int c = roundOf (0.188f, W);
    g.setColour (guiPalette[7]);
    g.fillRect (c, 0, juce::jmax (W - 2 * c, 0), H);

    juce::Rectangle<int> header (roundOf (0.015f, W), roundOf (0.03f, H), roundOf (0.159f, W), roundOf (0.07f, H));
    g.setFont (qvlook::boldFont ("Robot Bold", (float) (int) (0.8f * (float) header.getHeight())));
    for (auto [x, text] : { std::pair<int, const char*> { header.getX(), "INPUT" },
                            std::pair<int, const char*> { roundOf (0.826f, W), "POST FILTER" } })
    {
        const auto box = header.withX (x);
        g.setColour (juce::Colour (0xff121212));
        g.fillRoundedRectangle (box.toFloat(), 8.0f);
        g.setColour (juce::Colour (0xffbbbbbb));
        g.drawFittedText (text, box, juce::Justification::centred, 1, 0.3f);
    }
}
