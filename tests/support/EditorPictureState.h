#pragma once

// The state whose editor picture is compared between the editor made in
// process and the editor opened through the VST3 and LV2 bundles: Step SEQ and
// Grid SEQ as the modulation sources, Reverb and Pitch Shift in the effect
// slots, DUAL with two different times. Values are normalised, as the
// plug-in's state and a host carry them.
struct EditorPictureSetting
{
    const char* id;
    float normalised;
};

inline constexpr EditorPictureSetting editorPictureState[] = {
    { "mod_typemenu1", 2.0f / 5.0f },     // Step SEQ
    { "mod_typemenu2", 3.0f / 5.0f },     // Grid SEQ
    { "fxslot1_fxtype", 5.0f / 28.0f },   // Reverb
    { "fxslot2_fxtype", 16.0f / 28.0f },  // Pitch Shift
    { "delay_enginetype", 1.0f / 5.0f },  // DUAL
    { "dual_delaytime1", 0.8f },
    { "dual_delaytime2", 0.35f },
};

// Environment variable naming the folder of the in-process pictures
// ("defaults.png", "state.png") the host check compares with.
inline constexpr const char* editorReferencePicturesVariable = "QVECHO3_REFERENCE_PICTURES";
