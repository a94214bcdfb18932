/*
 * Implements the post-filter column: four pages of filter controls and a selector that decides
 * which one shows. Each page styles its controls, binds them to "postfilter_" parameters and, on
 * destruction, unbinds them before detaching their looks. The main panel creates all four pages up
 * front and only switches their visibility, so the hidden ones stay bound to their parameters. A
 * change of the selector's slider reaches sliderValueChanged(), which queues an update;
 * handleAsyncUpdate() then checks the index, stores it and calls showSelectedFilterPanel().
 */
#include "gui/delay/QvEcho3_PostFilterPanels.h"

using qvlayout::roundOf;
using qvlayout::truncOf;

namespace
{
// Read from the palette when a panel is made: as constants of this file they
// would be made from another file's constant before it exists in some builds
// (the plug-in bundles), leaving every post-filter knob without its track.
QvKnobColours knobColoursOf()
{
    return { QvEcho3_GuiCommon::guiPalette[36], QvEcho3_GuiCommon::guiPalette[21], juce::Colour (0xffcfcfcf),
             QvEcho3_GuiCommon::guiPalette[22] };
}

QvKnobColours modColoursOf()
{
    return { QvEcho3_GuiCommon::guiPalette[24], juce::Colour (0xffe5e5e5), QvEcho3_GuiCommon::guiPalette[28],
             QvEcho3_GuiCommon::guiPalette[30] };
}

// The controls point to looks that are members of the same panel, so the panel's destructor has to
// detach them before those looks go. Only direct children are covered; a control nested deeper
// would need its own call.
void releaseLooks (juce::Component& c)
{
    for (auto* child : c.getChildren())
        child->setLookAndFeel (nullptr);
}
} // namespace

//==============================================================================
QvEcho3_HpLpPanel::QvEcho3_HpLpPanel (juce::AudioProcessorValueTreeState& state)
{
    qvPrepareRotary (*this, loCutKnob, "Lo Cut", true, uniLook, knobColoursOf());
    qvPrepareRotary (*this, hiCutKnob, "Hi Cut", true, uniLook, knobColoursOf());
    attachments.slider (state, "postfilter_hplp_locut", loCutKnob);
    attachments.slider (state, "postfilter_hplp_hicut", hiCutKnob);
}

QvEcho3_HpLpPanel::~QvEcho3_HpLpPanel()
{
    // The bindings refer to the knobs, so they are dropped while the knobs still exist. The other
    // page destructors keep the same order.
    attachments.clear();
    releaseLooks (*this);
}

void QvEcho3_HpLpPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int kw = roundOf (0.38f, W), kh = truncOf (knobHeightRatio, kw), y = roundOf (0.21f, H);
    // Both knobs are placed by their centres, at 24% and 76% of the width. With W = 200 and kw =
    // 76 they cover 10 to 86 and 114 to 190, leaving equal margins of 10.
    loCutKnob.setBounds (roundOf (0.24f, W) - kw / 2, y, kw, kh);
    hiCutKnob.setBounds (roundOf (0.76f, W) - kw / 2, y, kw, kh);
}

//==============================================================================
QvEcho3_3BandEqPanel::QvEcho3_3BandEqPanel (juce::AudioProcessorValueTreeState& state)
{
    const char* const gainNames[] = { "Low", "Mid", "High" };
    for (int b = 0; b < 3; ++b)
        qvPrepareRotary (*this, gainKnobs[(size_t) b], gainNames[b], true, biLook, knobColoursOf());
    for (int b = 0; b < 3; ++b)
        qvPrepareRotary (*this, freqKnobs[(size_t) b], "Freq", true, uniLook, knobColoursOf());
    // These lower-case names become part of the parameter IDs, as in
    // "postfilter_threeband_lowgain", and must keep the order of gainNames; otherwise a knob would
    // control a different band from the one its label names.
    const char* const bands[] = { "low", "mid", "high" };
    for (int b = 0; b < 3; ++b)
    {
        const juce::String prefix = juce::String ("postfilter_threeband_") + bands[b];
        attachments.slider (state, prefix + "gain", gainKnobs[(size_t) b]);
        attachments.slider (state, prefix + "freq", freqKnobs[(size_t) b]);
    }
}

QvEcho3_3BandEqPanel::~QvEcho3_3BandEqPanel()
{
    attachments.clear();
    releaseLooks (*this);
}

void QvEcho3_3BandEqPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int kw = roundOf (0.27f, W), kh = truncOf (knobHeightRatio, kw);
    const int xs[] = { roundOf (0.17f, W) - kw / 2, roundOf (0.5f, W) - kw / 2, roundOf (0.83f, W) - kw / 2 };
    // The gain row is centred on 24% of the height and the frequency row hangs below it. With H =
    // 200 and kh = 60, y0 = 48 - 30 = 18 and y1 = 18 + 60 + 24 = 102.
    const int y0 = roundOf (0.24f, H) - kh / 2, y1 = y0 + kh + roundOf (0.12f, H);
    for (size_t b = 0; b < 3; ++b)
    {
        gainKnobs[b].setBounds (xs[b], y0, kw, kh);
        freqKnobs[b].setBounds (xs[b], y1, kw, kh);
    }
}

//==============================================================================
QvEcho3_SvfPanel::QvEcho3_SvfPanel (juce::AudioProcessorValueTreeState& state)
{
    qvPrepareRotary (*this, cutoffKnob, "Cutoff", true, uniLook, knobColoursOf());
    qvPrepareRotary (*this, resoKnob, "Reso", true, uniLook, knobColoursOf());

    // A linear slider, so it is styled by hand here instead of through qvPrepareRotary(). It still
    // counts as a direct child, which is how releaseLooks() gets to it.
    morphSlider.setName ("Morph");
    morphSlider.setLookAndFeel (&morphLook);
    morphSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    morphSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    morphSlider.setColour (juce::Slider::backgroundColourId, guiPalette[37]);
    morphSlider.setColour (juce::Slider::textBoxOutlineColourId, guiPalette[36]);
    morphSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff161616));
    morphSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff1ccaa7));
    morphSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffcfcfcf));
    morphSlider.setColour (juce::Slider::textBoxHighlightColourId, guiPalette[22]);
    addAndMakeVisible (morphSlider);

    qvPrepareRotary (*this, modKnobs[0], "1", false, modLook, modColoursOf(), true);
    qvPrepareRotary (*this, modKnobs[1], "2", false, modLook, modColoursOf(), true);

    attachments.slider (state, "postfilter_svf_cf", cutoffKnob);
    attachments.slider (state, "postfilter_svf_reso", resoKnob);
    attachments.slider (state, "postfilter_svf_morph", morphSlider);
    // Both modulation knobs belong to the cut-off, which is why resized() lines them up under that
    // knob and leaves the space under Reso empty.
    attachments.slider (state, "postfilter_svf_cfmod1", modKnobs[0]);
    attachments.slider (state, "postfilter_svf_cfmod2", modKnobs[1]);
}

QvEcho3_SvfPanel::~QvEcho3_SvfPanel()
{
    attachments.clear();
    releaseLooks (*this);
}

void QvEcho3_SvfPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int kw = roundOf (0.35f, W), kh = truncOf (knobHeightRatio, kw), ky = roundOf (0.03f, H);
    const int cx = roundOf (0.25f, W) - kw / 2;
    cutoffKnob.setBounds (cx, ky, kw, kh);
    resoKnob.setBounds (roundOf (0.75f, W) - kw / 2, ky, kw, kh);
    const int mw = truncOf (0.441f, kw), my = ky + kh + roundOf (0.03f, H);
    modKnobs[0].setBounds (cx, my, mw, mw);
    // Flush with the right edge of the cut-off knob, as the first is with its left: with kw = 100
    // and mw = 44 it starts 56 pixels in.
    modKnobs[1].setBounds (cx + kw - mw, my, mw, mw);
    const int mx = roundOf (0.1f, W);
    // Equal margins on both sides; the clamp guards against a negative width.
    morphSlider.setBounds (mx, roundOf (0.71f, H), juce::jmax (0, W - 2 * mx), roundOf (0.27f, H));
}

//==============================================================================
void TiltLoHiDisp::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[6]);
    g.setColour (juce::Colour (0xff6d6d6d));
    // The font height follows the text area, so the caption scales with the component;
    // drawFittedText() may then squeeze it horizontally to 0.3 of its width to keep it on one
    // line.
    g.setFont (qvlook::boldFont ("Robot Bold", (float) truncOf (0.92f, textArea.getHeight())));
    g.drawFittedText (isLo ? "lo" : "hi", textArea, juce::Justification::centred, 1, 0.3f);
    const float midY = arrowArea.getCentreY();
    g.drawLine (arrowArea.getX(), midY, arrowArea.getRight(), midY, lineThickness);
    g.setColour (juce::Colour (0xbb1fe0ba));
    // y grows downwards, so the "lo" line falls from left to right and the "hi" line rises. Both
    // cross the level line in the middle of the area.
    if (isLo)
        g.drawLine (arrowArea.getX(), arrowArea.getY(), arrowArea.getRight(), arrowArea.getBottom(), lineThickness);
    else
        g.drawLine (arrowArea.getX(), arrowArea.getBottom(), arrowArea.getRight(), arrowArea.getY(), lineThickness);
}

void TiltLoHiDisp::resized()
{
    const int w = getWidth(), h = getHeight();
    // Text takes roughly the top 40% and the arrow starts at about 43%, leaving a thin gap.
    // Subtracting a capped part from h keeps both heights at zero or above.
    textArea = { 0, 0, w, h - juce::jmin (h, truncOf (0.6f, h)) };
    const int e = juce::jmin (h, truncOf (0.43f, h));
    arrowArea = juce::Rectangle<int> (0, e, w, h - e).toFloat();
    // At least one pixel, since a narrow component would otherwise round the thickness to 0 and
    // lose both lines.
    lineThickness = (float) juce::jmax (1, roundOf (0.06f, w));
}

QvEcho3_TiltPanel::QvEcho3_TiltPanel (juce::AudioProcessorValueTreeState& state)
{
    addAndMakeVisible (loDisplay);
    // Only this one needs setting, as a display starts out as "lo".
    hiDisplay.isLo = false;
    addAndMakeVisible (hiDisplay);
    qvPrepareRotary (*this, tiltKnob, "Tilt", true, biLook, knobColoursOf());
    qvPrepareRotary (*this, freqKnob, "Freq", true, uniLook, knobColoursOf());
    attachments.slider (state, "postfilter_tilt_tilt", tiltKnob);
    attachments.slider (state, "postfilter_tilt_crossfreq", freqKnob);
}

QvEcho3_TiltPanel::~QvEcho3_TiltPanel()
{
    attachments.clear();
    releaseLooks (*this);
}

void QvEcho3_TiltPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int kw = roundOf (0.35f, W), kh = truncOf (knobHeightRatio, kw);
    const int kx = roundOf (0.5f, W) - kw / 2, ky = roundOf (0.01f, H);
    tiltKnob.setBounds (kx, ky, kw, kh);
    freqKnob.setBounds (kx, ky + kh + roundOf (0.082f, H), kw, kh);
    const int dw = truncOf (0.23f, W), dh = truncOf (1.2f, dw), dy = truncOf (0.3f, H);
    loDisplay.setBounds (truncOf (0.06f, W), dy, dw, dh);
    // Placed by its right edge at 94% of the width, mirroring the left display's start at 6%.
    hiDisplay.setBounds (truncOf (0.94f, W) - dw, dy, dw, dh);
}

//==============================================================================
namespace
{
SelectorButtonGroup::Setup filterTypeSetup()
{
    SelectorButtonGroup::Setup s;
    s.parameterID = "postfilter_filtertype";
    // The position of a caption is the filter type's index, and panelForType() must use the same
    // order: "SVF" is index 2 and opens svfPanel.
    s.captions = { "HP/LP", "3Band", "SVF", "Tilt" };
    s.variant = SelectorButtonGroup::Variant::deferredToggleScan;
    s.radioGroup = 1002;
    // Both button colours have zero alpha, so filling with them adds nothing and the rounded
    // background from paint() stays visible; the selected type stands out through its text colour.
    s.buttonOn = juce::Colour (0x0012876f);
    s.buttonOff = juce::Colour (0x00252525);
    s.textOn = juce::Colour (0xff35e3c1);
    s.textOff = juce::Colour (0xff525252);
    return s;
}
} // namespace

PostFilter_FilterTypeButton::PostFilter_FilterTypeButton (juce::AudioProcessorValueTreeState& state)
    : SelectorButtonGroup (state, std::make_unique<QvEcho3_CLAF_FilterModeButton2>(), filterTypeSetup())
{
    // Lets clicks pass through the slider, leaving the four buttons as the way to choose a type
    // with the mouse.
    selectorSlider.setInterceptsMouseClicks (false, false);
}

void PostFilter_FilterTypeButton::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[6]);
    g.setColour (guiPalette[37]);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void PostFilter_FilterTypeButton::resized()
{
    const int w = getWidth(), h = getHeight();
    // Halves the size less two pixels and truncates, then each button is pinned to its own corner,
    // so rounding ends up in the gap. At w = 101, bw is 49 and the columns cover 0 to 49 and 52 to
    // 101, three pixels apart.
    const int bw = (int) ((float) juce::jmax (0, w - 2) * 0.5f), bh = (int) ((float) juce::jmax (0, h - 2) * 0.5f);
    getButton (0).setBounds (0, 0, bw, bh);
    getButton (1).setBounds (w - bw, 0, bw, bh);
    getButton (2).setBounds (0, h - bh, bw, bh);
    getButton (3).setBounds (w - bw, h - bh, bw, bh);
}

//==============================================================================
QvEcho3_MasterEqPanelMain::QvEcho3_MasterEqPanelMain (juce::AudioProcessorValueTreeState& state)
{
    filterTypeSelector = std::make_unique<PostFilter_FilterTypeButton> (state);
    filterTypeSelector->selectorSlider.addListener (this);
    // Reads the starting type directly, as the listener only reports later changes. The index is
    // not range-checked here; one outside 0 to 3 would simply show no page.
    selectedFilterType = SelectorButtonGroup::indexFromValue (filterTypeSelector->selectorSlider.getValue());
    addAndMakeVisible (*filterTypeSelector);

    threeBandPanel = std::make_unique<QvEcho3_3BandEqPanel> (state);
    hpLpPanel = std::make_unique<QvEcho3_HpLpPanel> (state);
    svfPanel = std::make_unique<QvEcho3_SvfPanel> (state);
    tiltPanel = std::make_unique<QvEcho3_TiltPanel> (state);
    // The casts give the list a single element type, which the braced loop needs because the four
    // pointers are of different classes.
    for (juce::Component* c : { (juce::Component*) threeBandPanel.get(), (juce::Component*) hpLpPanel.get(),
                                (juce::Component*) svfPanel.get(), (juce::Component*) tiltPanel.get() })
    {
        c->setOpaque (true);
        // This leaves all four pages visible and without bounds; the first resized() hides all but
        // the selected one and gives it its area.
        addAndMakeVisible (c);
    }
    setOpaque (true);
}

QvEcho3_MasterEqPanelMain::~QvEcho3_MasterEqPanelMain()
{
    // Drops an update that is still queued, so that handleAsyncUpdate() cannot run on a panel
    // being torn down.
    cancelPendingUpdate();
    filterTypeSelector->selectorSlider.removeListener (this);
}

juce::Component* QvEcho3_MasterEqPanelMain::panelForType (int type) const
{
    // Follows the caption order in filterTypeSetup(), which differs from the order in which the
    // pages are created and declared.
    switch (type)
    {
        case 0: return hpLpPanel.get();
        case 1: return threeBandPanel.get();
        case 2: return svfPanel.get();
        case 3: return tiltPanel.get();
        default: return nullptr;
    }
}

void QvEcho3_MasterEqPanelMain::resized()
{
    const int w = getWidth(), h = getHeight();
    // The page gets about the top three quarters and the selector starts at 78%, which leaves a
    // narrow strip between them.
    subPanelArea = { 0, 0, w, h - juce::jmin (h, roundOf (0.25f, h)) };
    const int x = truncOf (0.07f, w), y = juce::jmin (h, truncOf (0.78f, h));
    const int r = juce::jmax (h, 0) - y;
    filterTypeSelector->setBounds (x, y, juce::jmax (0, w - 2 * x), r - juce::jmin (r, truncOf (0.01f, h)));
    // Only the visible page receives bounds, so a change of size has to go through this call to
    // reach it.
    showSelectedFilterPanel();
}

void QvEcho3_MasterEqPanelMain::showSelectedFilterPanel()
{
    // Hiding all pages first means that no two can show at once, whichever was visible before. The
    // pointers are used without a check, so this must not run until the constructor has made all
    // four pages.
    for (int t = 0; t < 4; ++t)
        panelForType (t)->setVisible (false);
    if (auto* p = panelForType (selectedFilterType))
    {
        p->setVisible (true);
        // A hidden page keeps its old size until it is selected, so its bounds are set each time
        // it is shown.
        p->setBounds (subPanelArea);
    }
}

// Defers the switch to the message loop instead of changing pages inside the slider's callback.
// Several quick changes collapse into one update, which reads the slider's latest value.
void QvEcho3_MasterEqPanelMain::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QvEcho3_MasterEqPanelMain::handleAsyncUpdate()
{
    const int index = SelectorButtonGroup::indexFromValue (filterTypeSelector->selectorSlider.getValue());
    // An index outside 0 to 3 leaves the current page and the stored type as they are.
    if (! juce::isPositiveAndBelow (index, 4))
        return;
    selectedFilterType = index;
    // Passes the selector the same index that picks the page, so the buttons and the visible page
    // agree.
    filterTypeSelector->followIndex (index);
    showSelectedFilterPanel();
}
