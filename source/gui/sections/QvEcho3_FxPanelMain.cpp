/*
 * Builds an effect slot's panel, ties its controls to the slot's parameters and redraws it
 * whenever the effect type changes. The base class creates and styles the controls, and the
 * derived class attaches them and decides when to re-label, re-place or reset them. A type change
 * from either the menu or the parameter goes through showType, which stores fxType before the
 * bindings, colours and layout that read it. Defaults are loaded only on the menu route, after
 * showType, so that the switches are already bound for the new type. Layout has two stages:
 * resized computes centres and boxes, then setFxType places the knobs and switches from them.
 */
#include "gui/sections/QvEcho3_FxPanelMain.h"

#include "gui/sections/QvEcho3_SectionHelpers.h"
#include "gui/sections/QvEcho3_FxPanelTables.h"

#include <cmath>

using qvsection::roundOf;
using qvsection::setButtonColours;
using qvsection::truncOf;

// The slot index is not used here. Names, colours and positions set in this constructor are
// starting values, and the derived constructor replaces the type-dependent ones through
// updateColours and resized once fxType is known.
QvEcho3_FxPanelHandler::QvEcho3_FxPanelHandler (int)
{
    for (int n = 0; n < 5; ++n)
    {
        auto& k = fxKnobs[(size_t) n];
        // knobIndex counts from 0 and picks the readout format in the slider's textFor, while the
        // name on screen counts from 1.
        k.knobIndex = n;
        k.setLookAndFeel (&knobLook);
        k.setRotaryParameters (4.0840702f, 8.4823008f, false);
        k.setPopupDisplayEnabled (true, true, this, 2000);
        k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        k.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff505050));
        k.setColour (juce::Slider::trackColourId, juce::Colour (0xff62eace));
        k.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd5d5d5));
        k.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff565656));
        k.setName ("Knob" + juce::String (n + 1));
        setSliderVelocityMode (k);
        addAndMakeVisible (k);
    }

    prePostButton.setLookAndFeel (&prePostLook);
    prePostButton.setClickingTogglesState (true);
    setButtonColours (prePostButton, 0x0012876f, 0xff151515, 0xff35e3c1, 0xff191919);
    addAndMakeVisible (prePostButton);

    onOffButton.setLookAndFeel (&onOffLook);
    onOffButton.setClickingTogglesState (true);
    setButtonColours (onOffButton, 0xff78edd5, 0xff252525, 0x0035e3c1, 0x00575757);
    addAndMakeVisible (onOffButton);

    fxTypeMenu.setComponentID ("fxmenu");
    fxTypeMenu.setLookAndFeel (&menuLook);
    fxTypeMenu.setEditableText (false);
    fxTypeMenu.setJustificationType (juce::Justification::centredLeft);
    fxTypeMenu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff272727));
    fxTypeMenu.setColour (juce::ComboBox::textColourId, juce::Colour (0xff35e3c1));
    fxTypeMenu.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff757575));
    // The popup list takes its colours from the look rather than from the box, so these four are
    // set on menuLook.
    menuLook.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
    menuLook.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    menuLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffeeeeee));
    menuLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff181818));
    // Item ids are the type plus 1 because a ComboBox reserves id 0 for "nothing selected". Type 3
    // is therefore id 4, and selectedType subtracts the 1 again.
    for (int type = 0; type < qvfxpanel::numTypes; ++type)
        fxTypeMenu.addItem (qvfxpanel::menuText (type), type + 1);
    addAndMakeVisible (fxTypeMenu);

    functionButton.setButtonText ("---");
    functionButton.setLookAndFeel (&flatButtonLook);
    functionButton.setClickingTogglesState (true);
    // This listener, like those of the mode and arrow buttons, ends up in buttonClicked, which
    // tells the buttons apart by component ID. The ID and the branch there must stay in step.
    functionButton.addListener (this);
    functionButton.setComponentID ("sync");
    setButtonColours (functionButton, 0xff151515, 0xff2f2f2f, 0xff35e3c1, 0xff575757);
    addAndMakeVisible (functionButton);

    for (auto* s : { &knobSwitch1, &knobSwitch2 })
    {
        s->setLookAndFeel (&plusMinusLook);
        s->setClickingTogglesState (true);
        setButtonColours (*s, 0xff151515, 0xff2f2f2f, 0xff35e3c1, 0xff535353);
        addAndMakeVisible (*s);
    }

    modeButton.setButtonText ("BP");
    modeButton.setComponentID ("mode");
    modeButton.addListener (this);
    modeButton.setLookAndFeel (&funcOnOffLook);
    modeButton.setClickingTogglesState (true);
    setButtonColours (modeButton, 0xff151515, 0xff2f2f2f, 0xff35e3c1, 0xff575757);
    addAndMakeVisible (modeButton);

    for (auto [b, text, id] : { std::tuple { &leftButton, "<", "left" }, std::tuple { &rightButton, ">", "right" } })
    {
        b->setLookAndFeel (&arrowLook);
        b->addListener (this);
        b->setButtonText (text);
        b->setComponentID (id);
        setButtonColours (*b, 0xff0f0f0f, 0xff272727, 0xffdddddd, 0xff757575);
        addAndMakeVisible (*b);
    }
}

// The looks are members declared ahead of the controls, so they outlive them. Each control still
// drops its pointer here, before any look is destroyed. A control added with its own look needs an
// entry here too.
QvEcho3_FxPanelHandler::~QvEcho3_FxPanelHandler()
{
    for (auto& k : fxKnobs)
        k.setLookAndFeel (nullptr);
    for (auto* b : { &onOffButton, &functionButton, &knobSwitch1, &knobSwitch2, &modeButton, &leftButton, &rightButton,
                     &prePostButton })
        b->setLookAndFeel (nullptr);
    fxTypeMenu.setLookAndFeel (nullptr);
}

// Reads fxType, so the caller must have stored the new type first.
void QvEcho3_FxPanelHandler::updateColours()
{
    const auto b = qvfxpanel::brightenedColour (fxType);
    for (auto& k : fxKnobs)
        k.setColour (juce::Slider::trackColourId, b);

    // Only type 0 and out-of-range values count as none. The placeholder types 24 to 28 pass
    // clampType unchanged, so they take b, which for them is the brightened form of the first
    // table colour.
    const bool none = qvfxpanel::clampType (fxType) == 0;
    onOffButton.setColour (juce::TextButton::buttonOnColourId, none ? juce::Colour (0xffdddddd) : b);
    functionButton.setColour (juce::TextButton::textColourOnId, none ? juce::Colour (0xff797979) : b);
    modeButton.setColour (juce::TextButton::textColourOnId, none ? juce::Colour (0xff797979) : b);
    prePostButton.setColour (juce::TextButton::textColourOnId, none ? juce::Colour (0xffaaaaaa) : b);
    knobSwitch1.setColour (juce::TextButton::textColourOnId, none ? juce::Colour (0xffaaaaaa) : b);
    knobSwitch2.setColour (juce::TextButton::textColourOnId, none ? juce::Colour (0xffaaaaaa) : b);

    // The menu text uses the plain type colour, not the brightened one, and falls back to grey for
    // type 0 and the placeholders.
    const bool isEffect = fxType >= 1 && fxType <= 23;
    fxTypeMenu.setColour (juce::ComboBox::textColourId,
                          isEffect ? qvfxpanel::typeColour (fxType) : juce::Colour (0xff757575));

    // The name doubles as the knob's caption, so it has to be renewed with each type.
    for (int n = 0; n < 5; ++n)
        fxKnobs[(size_t) n].setName (qvfxpanel::knobCaption (fxType, n));
}

// Hides every knob and optional switch first, then shows just what the type needs, so nothing from
// the previous type stays on screen. The knobs and their group follow the argument, while the
// function text and switch places follow fxType, so the two must be equal, as they are in both
// calls from the derived class.
void QvEcho3_FxPanelHandler::setFxType (int type)
{
    for (auto& k : fxKnobs)
    {
        k.fxType = type;
        k.setVisible (false);
    }

    functionButton.setButtonText (qvfxpanel::functionText (fxType));
    for (auto* b : { &functionButton, &knobSwitch1, &knobSwitch2, &modeButton })
        b->setVisible (false);

    const auto group = qvfxpanel::knobGroup (type);
    // Type "none" also shows five knobs, but disabled, so an empty slot keeps its usual look.
    const int shown = group == qvfxpanel::KnobGroup::four ? 4 : 5;
    for (int n = 0; n < shown; ++n)
    {
        auto& k = fxKnobs[(size_t) n];
        const auto c = knobCentres[(size_t) n];
        // knobCentres holds middle points, so half the box is taken off. A centre x of 50 with a
        // box 64 wide gives a left edge of 18.
        k.setBounds (c.x - knobBox.getWidth() / 2, c.y - knobBox.getHeight() / 2, knobBox.getWidth(),
                     knobBox.getHeight());
        k.setEnabled (group != qvfxpanel::KnobGroup::none);
        k.setVisible (true);
    }
    // The switches were hidden above and stay so when there is no effect.
    if (group == qvfxpanel::KnobGroup::none)
        return;

    // Places are knob numbers from 1, with 0 for hidden. Type 3 has function 1 and mode 4, so
    // functionButton goes under fxKnobs[0] and modeButton under fxKnobs[3]. The lambda reads the
    // knobs' bounds, so the loop above must have placed them already.
    const auto places = qvfxpanel::switchPlaces (fxType);
    const auto place = [this] (juce::Button& b, int underKnob)
    {
        if (underKnob < 1 || underKnob > 5)
            return;
        const auto& k = fxKnobs[(size_t) underKnob - 1];
        const int sw = switchBox.getWidth();
        // Centres the switch on its knob and takes the height and vertical position from
        // switchBox. A knob at x 18 and 64 wide with a switch 52 wide gives 18 + 32 - 26 = 24.
        b.setBounds (k.getX() + k.getWidth() / 2 - sw / 2, switchBox.getY(), sw, switchBox.getHeight());
        b.setVisible (true);
    };
    place (functionButton, places.function);
    place (knobSwitch1, places.knobSwitch1);
    place (knobSwitch2, places.knobSwitch2);
    // Types 3 and 23 are the two with a mode switch, so anything other than 3 here is 23.
    if (places.mode > 0)
        modeButton.setButtonText (fxType == 3 ? "pingpong" : "mtap");
    place (modeButton, places.mode);
}

// Index 0 gives the prefix "fxslot1_", which starts every parameter ID below. The base constructor
// has already filled the menu, so the type attachment finds its items in place.
QvEcho3_FxPanelMain::QvEcho3_FxPanelMain (juce::AudioProcessorValueTreeState& parameters, int index, juce::Value paramLoadBusy)
    : QvEcho3_FxPanelHandler (index), slotIndex (index), state (parameters),
      prefix ("fxslot" + juce::String (index + 1) + "_")
{
    loadBusyValue.referTo (paramLoadBusy);

    for (int n = 0; n < 5; ++n)
        knobAttachments[(size_t) n] = std::make_unique<QvEcho3_SliderAttachment> (
            state, prefix + "knob" + juce::String (n + 1), fxKnobs[(size_t) n]);
    onOffAttachment = std::make_unique<QvEcho3_ButtonAttachment> (state, prefix + "onoff", onOffButton);
    // This order fixes which parameter each button writes: button1 is function, button2 is mode,
    // and button3 and button4 are the knob switches. The last two match the initial
    // knobSwitchButtons, which bindKnobSwitches compares against.
    juce::TextButton* switches[4] = { &functionButton, &modeButton, &knobSwitch1, &knobSwitch2 };
    for (int n = 0; n < 4; ++n)
        buttonAttachments[(size_t) n] = std::make_unique<QvEcho3_ButtonAttachment> (
            state, prefix + "button" + juce::String (n + 1), *switches[n]);
    prePostAttachment = std::make_unique<QvEcho3_ButtonAttachment> (state, prefix + "prepost", prePostButton);
    fxTypeAttachment = std::make_unique<QvEcho3_ComboBoxAttachment> (state, prefix + "fxtype", fxTypeMenu);

    // The look follows the type parameter itself, from its value now and on
    // every change, never the menu, which its attachment sets silently.
    const auto typeOf = [] (float plain) { return std::isfinite (plain) ? qvfxpanel::clampType (juce::roundToInt (plain)) : 0; };
    // getParameter returns null for an unknown ID, and fxType then stays 0. typeOf rounds and
    // clamps, so 3.4 becomes 3, while 40 or a NaN becomes 0.
    if (auto* typeParameter = state.getParameter (prefix + "fxtype"))
    {
        fxTypeFollower = std::make_unique<juce::ParameterAttachment> (
            *typeParameter, [this, typeOf] (float plain) { showType (typeOf (plain)); }, nullptr);
        // The follower reports later changes but not the present value, so the starting type is
        // read directly.
        fxType = typeOf (qvPlainValueOf (*typeParameter));
    }
    // Only the first knob's readout depends on these two flags. They are seeded from the
    // parameters here, and buttonClicked keeps them current afterwards.
    if (auto* syncParameter = state.getParameter (prefix + "button1"))
        fxKnobs[0].syncFlag = qvPlainValueOf (*syncParameter) >= 0.5f;
    if (auto* secondParameter = state.getParameter (prefix + "button2"))
        fxKnobs[0].secondFlag = qvPlainValueOf (*secondParameter) >= 0.5f;

    // Added after the menu has received its first value, so that setting it up cannot count as a
    // user's pick and load defaults over stored knob values.
    fxTypeMenu.addListener (this);
    setOpaque (true);

    for (auto& k : fxKnobs)
        k.fxType = fxType;
    // fxType must be final before these calls. The closing resized also runs setFxType, which
    // gives the knobs and switches their first visibility.
    bindKnobSwitches();
    updateColours();
    resized();
}

void QvEcho3_FxPanelMain::bindKnobSwitches()
{
    // The effects keep the switch numbers saved states hold; a switch shown
    // under a knob follows whichever of them that knob's effect reads.
    juce::TextButton* switches[2] = { &knobSwitch1, &knobSwitch2 };
    // Entries 2 and 3 of buttonAttachments belong to the two knob switches, hence the offset of 2
    // below. A switch whose parameter number is unchanged keeps its attachment.
    for (int which = 0; which < 2; ++which)
    {
        const int button = qvfxpanel::knobSwitchButton (fxType, which);
        if (button == knobSwitchButtons[(size_t) which])
            continue;
        auto& attachment = buttonAttachments[(size_t) 2 + (size_t) which];
        // The old attachment must go first. make_unique would otherwise build the new one while
        // the old one still lived, leaving the button tied to two parameters during start-up.
        attachment.reset();
        attachment = std::make_unique<QvEcho3_ButtonAttachment> (state, prefix + "button" + juce::String (button),
                                                                 *switches[which]);
        knobSwitchButtons[(size_t) which] = button;
    }
}

// Undoes the constructor in reverse order. The menu listener and the follower, whose callback uses
// this object, go first, and the attachments follow while the base class still holds the controls
// they refer to.
QvEcho3_FxPanelMain::~QvEcho3_FxPanelMain()
{
    fxTypeMenu.removeListener (this);
    fxTypeFollower.reset();
    fxTypeAttachment.reset();
    prePostAttachment.reset();
    for (auto it = buttonAttachments.rbegin(); it != buttonAttachments.rend(); ++it)
        it->reset();
    onOffAttachment.reset();
    for (auto it = knobAttachments.rbegin(); it != knobAttachments.rend(); ++it)
        it->reset();
}

int QvEcho3_FxPanelMain::selectedType() const
{
    // With nothing selected the id is 0, so -1 is passed on and clamped to type 0.
    return qvfxpanel::clampType (fxTypeMenu.getSelectedId() - 1);
}

// The order matters: each later step reads fxType, and the switches are rebound before setFxType
// shows them.
void QvEcho3_FxPanelMain::showType (int type)
{
    fxType = type;
    bindKnobSwitches();
    updateColours();
    repaint();
    setFxType (fxType);
}

// Expects showType to have run for the same type, so that the two knob switches write to the
// parameters this effect reads.
void QvEcho3_FxPanelMain::loadDefaults()
{
    const auto& d = qvfxpanel::defaults (fxType);
    for (int n = 0; n < 5; ++n)
    {
        auto& k = fxKnobs[(size_t) n];
        k.fxType = fxType;
        // Notifying lets the knob's listeners see the new value, as they would after a drag. The
        // next line makes a double click return to this type's default.
        k.setValue (d[(size_t) n], juce::sendNotificationSync);
        k.setDoubleClickReturnValue (true, d[(size_t) n]);
    }
    // Entries 5 to 8 are switch states, with mode last, unlike the button1 to button4 order. When
    // a toggle really changes, the notification also reaches buttonClicked, which updates the
    // readout flags.
    functionButton.setToggleState (d[5] > 0.0f, juce::sendNotification);
    knobSwitch1.setToggleState (d[6] > 0.0f, juce::sendNotification);
    knobSwitch2.setToggleState (d[7] > 0.0f, juce::sendNotification);
    modeButton.setToggleState (d[8] > 0.0f, juce::sendNotification);
}

void QvEcho3_FxPanelMain::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (juce::Colour (0xff2f2f2f));
    const int hh = roundOf (titleBarRatio, H);
    g.setColour (juce::Colour (0xff414141));
    g.fillRect (0, 0, W, hh);

    // The margin is at least 2 pixels but never more than the bar, so hh - m cannot go negative in
    // a very small panel. x0 is capped by the width for the same reason.
    const int m = juce::jmin (juce::jmax (2, truncOf (0.05f, hh)), hh);
    const int x0 = juce::jmin (truncOf (0.11f, W), W);
    const int r = W - x0;
    g.setColour (juce::Colour (0xffd5d5d5));
    g.setFont (juce::Font ("Robot Bold", (float) truncOf (0.7f, hh - m), juce::Font::bold));
    g.drawFittedText ("FX " + juce::String (slotIndex + 1),
                      { x0, roundOf (0.0076f, H), r - juce::jmin (truncOf (0.67f, r), r), hh - m },
                      juce::Justification::left, 1, 0.3f);
}

// All positions are shares of the current width and height, so the panel scales freely.
void QvEcho3_FxPanelMain::resized()
{
    const int W = getWidth(), H = getHeight();
    const int hB = roundOf (0.113f, H);
    onOffButton.setBounds (roundOf (0.025f, W), roundOf (0.033f, H), hB, hB);

    const int m = roundOf (0.23f, W), t = roundOf (0.029f, H), mw = roundOf (0.32f, W);
    fxTypeMenu.setBounds (m, t, mw, hB);
    const int a = roundOf (0.04f, W);
    // The gaps beside the arrows have a floor of 2 pixels, so that the controls do not touch at
    // small sizes. The right arrow is measured from the left one and moves with it.
    leftButton.setBounds (m + mw + juce::jmax (2, roundOf (0.015f, W)), t, a, hB);
    rightButton.setBounds (leftButton.getX() + a + juce::jmax (2, roundOf (0.009f, W)), t, a, hB);
    const int p = roundOf (0.22f, W);
    prePostButton.setBounds (W - p - roundOf (0.033f, W), t, p, hB);

    const int cy = roundOf (0.53f, H);
    const float xs[5] = { 0.125f, 0.313f, 0.5f, 0.687f, 0.875f };
    for (size_t n = 0; n < 5; ++n)
        knobCentres[n] = { roundOf (xs[n], W), cy };
    const int kw = roundOf (0.16f, W);
    // The height follows from the width, so the knob keeps its proportions when the panel is
    // stretched.
    knobBox = { 0, 0, kw, (int) ((float) kw * knobHeightRatio) };
    switchBox = { truncOf (0.06f, W), truncOf (0.82f, H), truncOf (0.13f, W), truncOf (0.13f, H) };

    // Must come last, since it places the knobs and switches from the centres and boxes just
    // computed.
    setFxType (fxType);
}

void QvEcho3_FxPanelMain::buttonClicked (juce::Button* button)
{
    const auto id = button->getComponentID();
    if (id == "left" || id == "right")
    {
        const int i = fxTypeMenu.getSelectedItemIndex();
        // The arrows wrap around types 0 to 23 and so skip the placeholders at the end. Left from
        // 0 goes to 23 and right from 23 goes to 0. With nothing selected the index is -1, which
        // gives 23 for left and 0 for right.
        const int target = id == "left" ? (i > 0 ? i - 1 : 23) : (i + 1) % 24;
        // Sending a notification makes the arrows behave like a menu pick, so comboBoxChanged does
        // the rest, including the defaults.
        fxTypeMenu.setSelectedId (fxTypeMenu.getItemId (target), juce::sendNotificationAsync);
    }
    else if (id == "sync")
    {
        // Stored whatever the function button is called for the type. textFor decides whether the
        // flag means anything.
        fxKnobs[0].syncFlag = functionButton.getToggleState();
    }
    else if (id == "mode")
    {
        fxKnobs[0].secondFlag = modeButton.getToggleState();
    }
}

void QvEcho3_FxPanelMain::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr || box->getComponentID() != "fxmenu")
        return;

    // Only the user's pick in this panel (menu or arrows) gets here: the type
    // attachment updates the menu silently and outside changes arrive through
    // fxTypeFollower, so undo, automation and restores keep their knob values.
    showType (selectedType());
    // A non-zero value means a load is in progress, so the knob values are left alone. Empty or
    // non-numeric text reads as 0 and lets the defaults load.
    if (loadBusyValue.toString().getIntValue() == 0)
        loadDefaults();
}
