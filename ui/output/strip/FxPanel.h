#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class DravikAudioProcessor;

namespace dvk
{
    /** The pop-up panel of a stem strip's FX button: one toggle per insert effect (in
        effect-id order), an amount control beside every effect that has an amount, and
        the "Edit" button of the EQ row that opens the stem's EQ curve editor.

        The panel keeps no copy of the settings: each control reads the processor when it
        is built and writes it when it is used. A toggle re-renders the stem at once; an
        amount only stores its value while it is dragged and re-renders once at the end of
        the gesture, and only when its effect is on. */
    class FxPanel : public juce::Component
    {
    public:
        FxPanel (DravikAudioProcessor& processor, int stemIndex);
        ~FxPanel() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        void toggleEffect (int effectId);
        void amountChanging (int effectId);
        void amountChanged (int effectId);

        static void setToggleLook (juce::TextButton& toggle, bool on);

        /** The effect names by id ("Reverb" .. "Tempo Delay"). */
        static const juce::StringArray& getEffectNames();

        /** What a double-click (or Alt-click) on an amount control sets. */
        static double getDoubleClickAmount (int effectId);

        /** Called by the Edit button. */
        std::function<void()> onEq;

        juce::TextButton* getToggle (int effectId) const { return toggles[effectId]; }
        juce::Slider* getAmountSlider (int effectId) const;
        juce::TextButton& getEditButton() noexcept { return editButton; }
        int getNumAmountSliders() const noexcept { return amountSliders.size(); }

        static constexpr int panelWidth = 168;
        static constexpr int panelHeight = 614;

    private:
        DravikAudioProcessor& processor;
        int stemIndex = 0;
        juce::OwnedArray<juce::TextButton> toggles;
        juce::OwnedArray<juce::Slider> amountSliders;
        juce::TextButton editButton { "Edit" };
        bool hasEditButton = false;
        std::array<juce::Slider*, 15> sliderForEffect {};

        /** The stored amount when the current gesture on each control began; a gesture
            that ends where it began (a plain click) renders nothing. */
        std::array<float, 15> amountAtGestureStart {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanel)
    };
}
