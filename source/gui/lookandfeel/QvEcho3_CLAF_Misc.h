/*
 * Declares small looks, each replacing just the JUCE drawing hooks that its kind of control needs
 * and leaving the rest to the common base. The three track sliders share one drawing routine and
 * choose their variant through a constructor argument. That base and the label with corner
 * brackets keep layout from one paint to the next, so those objects carry state; the other looks
 * here declare none of their own.
 */
#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Base.h"

// Flat drop-down menus: FlatMenu with a stroked chevron, FlatMenu2 with a
// small filled triangle.
class QvCLAF_FlatMenu : public QvEcho3_CLAF_Base
{
public:
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};

class QvCLAF_FlatMenu2 : public QvCLAF_FlatMenu
{
public:
    // Replaces the drawing of the box only; font and text position are inherited from the chevron
    // menu.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
};

// Linear slider looks.
class QvCLAF_CtrlSlider : public QvEcho3_CLAF_Base
{
public:
    // Draws nothing, so a slider with this look still handles the mouse while its picture has to
    // come from elsewhere. The two hooks below are empty too, in case they are called directly.
    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                           juce::Slider&) override {}
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     juce::Slider::SliderStyle, juce::Slider&) override {}
    void drawLinearSliderThumb (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                                juce::Slider&) override {}
};

// A thin track with a round thumb and texts; the three looks differ in their
// constants only.
class QvCLAF_TrackSliderBase : public QvEcho3_CLAF_Base
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

protected:
    // Selects the constants in drawLinearSlider; a new kind needs its own branch there, or it
    // falls into the final else of each choice.
    enum class Kind { pan, smooth, svfMorph };
    // Protected, so a track look is created only through a derived class that fixes the kind.
    QvCLAF_TrackSliderBase (Kind k, juce::String captionText) : kind (k), caption (std::move (captionText)) {}

    const Kind kind;
    // Track width the members below were worked out for; 0 means that nothing has been laid out
    // yet.
    int cachedWidth = 0;
    float strokeWidth = 0.0f;
    juce::Rectangle<int> nameArea, captionArea;
    juce::Point<float> trackStart, trackEnd;
    // Second text beside the slider's name. The smooth kind passes an empty one and skips drawing
    // it.
    juce::String caption;
};

class QvCLAF_PanSlider : public QvCLAF_TrackSliderBase
{
public:
    explicit QvCLAF_PanSlider (juce::String captionText = {}) : QvCLAF_TrackSliderBase (Kind::pan, std::move (captionText)) {}
};

class QvCLAF_SvfMorphSlider : public QvCLAF_TrackSliderBase
{
public:
    explicit QvCLAF_SvfMorphSlider (juce::String captionText = {})
        : QvCLAF_TrackSliderBase (Kind::svfMorph, std::move (captionText)) {}
};

class QvEcho3_CLAF_SmoothSlider : public QvCLAF_TrackSliderBase
{
public:
    QvEcho3_CLAF_SmoothSlider() : QvCLAF_TrackSliderBase (Kind::smooth, {}) {}
};

class QvCLAF_FlatSlider : public QvEcho3_CLAF_Base
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// Label looks.
class QvCLAF_NormalLabel : public QvEcho3_CLAF_Base
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class QvCLAF_TimeDispLabel : public QvEcho3_CLAF_Base
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
    // Returns the font set on the label, whereas drawLabel chooses its own from the label's
    // height.
    juce::Font getLabelFont (juce::Label& label) override { return label.getFont(); }

private:
    juce::Path cornerPath;
    float cornerStrokeWidth = 1.0f;
    juce::Rectangle<int> cachedBounds;
    // Width for which cornerPath and its stroke were last built; 0 until the first paint.
    int cachedWidth = 0;
};

class QvCLAF_PMDelay_TimeDispLabel : public QvEcho3_CLAF_Base
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override { return label.getFont(); }
};

class QvCLAF_StepLedLabel : public QvEcho3_CLAF_Base
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class QvEcho3_CLAF_DelayModeTabLabel : public QvEcho3_CLAF_Base
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override { return label.getFont(); }
};
