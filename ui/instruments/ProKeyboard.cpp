/*
 * Turns the pointer and the computer keyboard into notes and draws the keys from the resulting
 * state. The mouse and key handlers call noteOn and noteOff on the shared MidiKeyboardState, which
 * calls back as a listener, and the callback only asks for a repaint. Painting then reads the
 * state again, so notes put there by other code light their keys in the same way. The class
 * remembers which notes its pointers and typed keys started, so that it can stop them on release
 * or when the focus is lost.
 */
#include "ui/instruments/ProKeyboard.h"
#include "ui/shell/theme/Theme.h"

#include <algorithm>

namespace dvk
{
    namespace
    {
        /** A key outline with square top corners and rounded lower corners (cubic corners
            with their control points at 0.45 of the radius). */
        juce::Path makeKeyShape (float x, float y, float width, float height, float rx, float ry)
        {
            // The lower corners start a radius away from the edges, so callers limit rx and ry to
            // half the width and height; larger values would make the two curves cross on a narrow
            // key.
            const float right = x + width, bottom = y + height;
            juce::Path p;
            p.startNewSubPath (x, y);
            p.lineTo (right, y);
            p.lineTo (right, bottom - ry);
            p.cubicTo (right, bottom - 0.45f * ry, right - 0.45f * rx, bottom, right - rx, bottom);
            p.lineTo (x + rx, bottom);
            p.cubicTo (x + 0.45f * rx, bottom, x, bottom - 0.45f * ry, x, bottom - ry);
            p.closeSubPath();
            return p;
        }

        /** A rectangle with only its lower corners rounded. */
        juce::Path makeLipShape (float x, float y, float width, float height, float radius)
        {
            juce::Path p;
            p.addRoundedRectangle (x, y, width, height, radius, radius, false, false, true, true);
            return p;
        }

        // Both ends have x at 0, so the colour depends on y alone. The y values are in the
        // component's coordinates, not relative to the key.
        juce::ColourGradient vertical (juce::Colour top, float y0, juce::Colour bottom, float y1)
        {
            return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
        }
    }

    ProKeyboard::ProKeyboard (juce::MidiKeyboardState& s)
        : juce::KeyboardComponentBase (juce::KeyboardComponentBase::horizontalKeyboard),
          state (s)
    {
        // 0 is a valid note number, so -1 marks a pointer with no key. The arrays have no initial
        // values of their own and must be filled before the first event or paint.
        noteUnderPointer.fill (-1);
        noteHeldByPointer.fill (-1);

        using Ids = juce::MidiKeyboardComponent;
        // The ids serve as plain colour slots. The drawing below reads back whiteNoteColourId, for
        // the background and not for the white keys, and keySeparatorLineColourId, for the line
        // under the keys; the key faces use fixed colours.
        setColour (Ids::whiteNoteColourId, juce::Colour (0xff151b20));
        setColour (Ids::blackNoteColourId, juce::Colour (0xfff2f7f4));
        setColour (Ids::keySeparatorLineColourId, juce::Colour (0xff232e35));
        setColour (Ids::textLabelColourId, juce::Colour (0xff5c6d66));
        setColour (Ids::shadowColourId, juce::Colours::transparentBlack);

        // The range comes before the first visible key, because setLowestVisibleKey limits its
        // value to the range in force.
        setAvailableRange (lowestNote, highestNote);
        setKeyWidth (keyWidth);
        setScrollButtonWidth (scrollButtonWidth);
        setLowestVisibleKey (firstVisibleNote);
        // Without the focus, keyPressed and keyStateChanged are not called and the typed keys stay
        // silent.
        setWantsKeyboardFocus (true);

        state.addListener (this);
    }

    ProKeyboard::~ProKeyboard()
    {
        // The listener goes first: after that no note change can trigger another update, and
        // cancelling removes the last one still pending.
        state.removeListener (this);
        cancelPendingUpdate();
    }

    juce::String ProKeyboard::getCLabel (int note)
    {
        if (note < 0 || note % 12 != 0)
            return {};
        // Note 60 gives 60 / 12 - 1 = 4, so "C4"; note 36 gives "C2".
        return "C" + juce::String (note / 12 - 1);
    }

    bool ProKeyboard::isLit (int note, bool down) const
    {
        return down || (isNoteSounding && isNoteSounding (note));
    }

    bool ProKeyboard::isDown (int note) const
    {
        // The mask has a bit for each of the 16 channels, so a key shows as down whichever channel
        // its note is on.
        return state.isNoteOnForChannels (0xffff, note);
    }

    bool ProKeyboard::isUnderPointer (int note) const
    {
        return std::find (noteUnderPointer.begin(), noteUnderPointer.end(), note) != noteUnderPointer.end();
    }

    void ProKeyboard::paint (juce::Graphics& g)
    {
        // The background and the keys, white before black, octave by octave.
        juce::KeyboardComponentBase::paint (g);

        // The bar and its shadow are drawn after the keys so that they lie on top of them.
        const float w = (float) getWidth();
        g.setGradientFill (vertical (juce::Colour (0xff2b3038), 0.0f, juce::Colour (0xff171a20), 5.0f));
        g.fillRect (0.0f, 0.0f, w, 5.0f);

        // The cast selects the withAlpha that takes 0 to 255; 0x42 is 66, about a quarter opaque.
        // The fade reaches zero at y 13, just where the 8-pixel strip ends.
        g.setGradientFill (vertical (juce::Colours::black.withAlpha ((juce::uint8) 0x42), 5.0f,
                                     juce::Colours::transparentBlack, 13.0f));
        g.fillRect (0.0f, 5.0f, w, 8.0f);
    }

    void ProKeyboard::colourChanged()
    {
        // An opaque component must cover its whole area, since nothing behind it is drawn. The
        // background fill does that only if its colour is opaque, so the flag follows the colour.
        setOpaque (findColour (juce::MidiKeyboardComponent::whiteNoteColourId).isOpaque());
        repaint();
    }

    void ProKeyboard::drawKeyboardBackground (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.fillAll (findColour (juce::MidiKeyboardComponent::whiteNoteColourId));

        // The line under the keys.
        g.setColour (findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId));
        // The line stops at the right edge of the last key, even where the component is wider than
        // the keys.
        g.fillRect (0.0f, area.getHeight() - 1.0f, getRectangleForKey (getRangeEnd()).getRight(), 1.0f);
    }

    void ProKeyboard::drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
    {
        drawWhiteNote (note, g, area, isDown (note), isUnderPointer (note));
    }

    void ProKeyboard::drawBlackKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
    {
        drawBlackNote (note, g, area, isDown (note), isUnderPointer (note));
    }

    // Draws a white key from back to front: body, hover tint, lip, separator, label. A lit key
    // takes its own colours and ignores the hover.
    void ProKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                     bool down, bool isOver)
    {
        const bool lit = isLit (note, down);
        const float x = area.getX(), y = area.getY(), height = area.getHeight();
        // One pixel of the width is left for the separator: a key area 23 wide gives a body of 22,
        // and the line centred at 22.5 fills the last pixel.
        const float kw = juce::jmax (area.getWidth() - 1.0f, 0.0f);
        // The lip grows with the key up to 10 pixels: a height of 50 gives 9, a height of 100
        // stops at 10.
        const float lip = juce::jmin (0.18f * height, 10.0f);
        const float rx = juce::jmin (kw / 2.0f, 3.5f), ry = juce::jmin (height / 2.0f, 3.5f);
        const float bottom = y + height, right = x + kw;

        const auto key = makeKeyShape (x, y, kw, height, rx, ry);
        juce::Colour separator;

        if (lit)
        {
            g.setGradientFill (vertical (juce::Colour (0xff34e49f), y, juce::Colour (0xff12b981), bottom));
            g.fillPath (key);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x47));
            g.fillRect (x + 1.0f, bottom - lip, juce::jmax (kw - 2.0f, 0.0f), lip);
            separator = juce::Colour (0xff0a8560).withAlpha (0.55f);
        }
        else
        {
            auto body = vertical (juce::Colours::white, y, juce::Colour (0xffe9edf3), bottom);
            body.addColour (0.8, juce::Colour (0xfff7f9fc));
            g.setGradientFill (body);
            g.fillPath (key);

            // The tint goes over the body before the lip is drawn, so the lip keeps its own
            // colours under the pointer.
            if (isOver)
            {
                g.setColour (juce::Colour (0xff12b981).withAlpha (0.1f));
                g.fillPath (key);
            }

            g.setGradientFill (vertical (juce::Colour (0xffdfe4ec), bottom - lip, juce::Colour (0xffc9d0db), bottom));
            g.fillPath (makeLipShape (x, bottom - lip, kw, lip, 3.5f));

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
            g.drawLine (x, bottom - lip + 0.5f, right, bottom - lip + 0.5f, 1.0f);
            separator = juce::Colour (0xffc2c9d4);
        }

        g.setColour (separator);
        g.drawLine (right + 0.5f, y, right + 0.5f, bottom, 1.0f);

        // Only C keys carry a label, and only if the body is wider than 13 pixels; the default key
        // width of 23 leaves 22.
        if (note % 12 == 0 && kw > 13.0f)
        {
            g.setColour (lit ? juce::Colour (0xff04120c).withAlpha (0.95f) : juce::Colour (0xff5c6d66));
            g.setFont (theme::monoFont (8.5f, juce::Font::bold));
            const auto labelBox = juce::Rectangle<float> (x, bottom - lip - 2.0f, kw, lip + 2.0f).toNearestInt();
            g.drawText (getCLabel (note), labelBox, juce::Justification::centred, false);
        }
    }

    void ProKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                     bool down, bool isOver)
    {
        const bool lit = isLit (note, down);
        const float kx = area.getX() + 0.5f;
        const float kw = juce::jmax (area.getWidth() - 1.0f, 0.0f);
        // A lit key sits lower, as if pressed. For an area from y 0 with a height of 60, the key
        // spans 0 to 59 at rest and 1 to 61 when lit.
        const float y = lit ? area.getY() + 1.0f : area.getY();
        const float height = lit ? area.getHeight() : juce::jmax (0.0f, area.getHeight() - 1.0f);
        const float bottom = y + height;
        const float lip = juce::jmin (0.16f * height, 9.0f);
        const float rx = juce::jmin (kw / 2.0f, 3.0f), ry = juce::jmin (height / 2.0f, 3.0f);

        const auto key = makeKeyShape (kx, y, kw, height, rx, ry);

        if (lit)
        {
            g.setGradientFill (vertical (juce::Colour (0xff12b981), y, juce::Colour (0xff0a8560), bottom));
            g.fillPath (key);
            g.setColour (juce::Colour (0xbf34e49f));
            g.fillRect (kx + 1.0f, bottom - lip, juce::jmax (kw - 2.0f, 0.0f), lip);
            // A lit key has no shadow, hover tint or edge highlights, so everything below is for
            // the key at rest.
            return;
        }

        // The shadow is the key's own shape, 1.5 pixels wider on each side and 2.5 longer, with
        // the same top. It has to be drawn before the body, which covers all but its rim.
        const float shadowW = kw + 3.0f, shadowH = height + 2.5f;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
        g.fillPath (makeKeyShape (kx - 1.5f, y, shadowW, shadowH,
                                  juce::jmin (shadowW / 2.0f, 3.0f), juce::jmin (shadowH / 2.0f, 3.0f)));

        auto body = vertical (juce::Colour (0xff3c434f), y, juce::Colour (0xff10131a), bottom);
        body.addColour (0.72, juce::Colour (0xff1b1f27));
        g.setGradientFill (body);
        g.fillPath (key);

        if (isOver)
        {
            g.setColour (juce::Colour (0xff12b981).withAlpha (0.22f));
            g.fillPath (key);
        }

        g.setColour (juce::Colour (0xff262c35));
        g.fillPath (makeLipShape (kx, bottom - lip, kw, lip, 3.0f));

        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawLine (kx + 1.0f, bottom - lip, kx + kw - 1.0f, bottom - lip, 1.0f);

        g.setColour (juce::Colours::white.withAlpha (0.13f));
        // The line is 1.5 thick and centred 0.75 in, so it starts at the key's left edge; it ends
        // at the lip.
        g.drawLine (kx + 0.75f, y, kx + 0.75f, bottom - lip, 1.5f);
    }

    void ProKeyboard::drawUpDownButton (juce::Graphics& g, int width, int height, bool isMouseOver,
                                        bool isButtonPressed, bool movesOctavesUp)
    {
        const float w = (float) width, h = (float) height;
        g.setColour (juce::Colour (0xff0c1114));
        g.fillRect (0.0f, 0.0f, w, h);

        // The edge that faces the keys.
        const float edgeX = movesOctavesUp ? 0.5f : w - 0.5f;
        g.setColour (juce::Colour (0xff232e35));
        g.drawLine (edgeX, 0.0f, edgeX, h, 1.0f);

        // At a button width of 18, 0.3 * 18 is 5.4 and the limit of 5 applies: the chevron is 5
        // wide and 10 high, centred in the button.
        const float m = juce::jmin (0.3f * w, 5.0f);
        const float cx = w / 2.0f, cy = h / 2.0f;
        juce::Path chevron;

        if (movesOctavesUp)
        {
            chevron.startNewSubPath (cx - m / 2.0f, cy - m);
            chevron.lineTo (cx + m / 2.0f, cy);
            chevron.lineTo (cx - m / 2.0f, cy + m);
        }
        else
        {
            chevron.startNewSubPath (cx + m / 2.0f, cy - m);
            chevron.lineTo (cx - m / 2.0f, cy);
            chevron.lineTo (cx + m / 2.0f, cy + m);
        }

        // Pressed wins over hovered, since both are usually true during a click.
        g.setColour (juce::Colour (isButtonPressed ? 0xff12b981 : (isMouseOver ? 0xffe6efea : 0xff5c6d66)));
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    //==============================================================================
    void ProKeyboard::mouseMove (const juce::MouseEvent& e) { followPointer (e, false); }
    void ProKeyboard::mouseEnter (const juce::MouseEvent& e) { followPointer (e, false); }
    void ProKeyboard::mouseExit (const juce::MouseEvent& e) { followPointer (e, false); }
    void ProKeyboard::mouseDown (const juce::MouseEvent& e) { followPointerOntoKeys (e); }
    void ProKeyboard::mouseDrag (const juce::MouseEvent& e) { followPointerOntoKeys (e); }

    // Events off the keys are dropped here because followPointer would take the missing note, -1,
    // as a release.
    void ProKeyboard::followPointerOntoKeys (const juce::MouseEvent& e)
    {
        // Dragged off the keys, the pointer holds its key until it is let go.
        if (getNoteAndVelocityAtPosition (e.getEventRelativeTo (this).position).note >= 0)
            followPointer (e, true);
    }
    // Passing false makes the wanted note -1, so the held key is released wherever the pointer is,
    // while the hover still follows the position.
    void ProKeyboard::mouseUp (const juce::MouseEvent& e) { followPointer (e, false); }

    void ProKeyboard::followPointer (const juce::MouseEvent& e, bool buttonDown)
    {
        // The index selects the pointer's slot in both arrays, so a pointer beyond the 16 slots is
        // ignored.
        const int pointer = e.source.getIndex();
        if (pointer < 0 || pointer >= maxPointers)
            return;

        const auto under = getNoteAndVelocityAtPosition (e.getEventRelativeTo (this).position);
        const int note = under.note;

        // Both the key left behind and the new one need a repaint; repaintNote ignores -1, so
        // moving on or off the keys needs no special case.
        auto& over = noteUnderPointer[(size_t) pointer];
        if (over != note)
        {
            repaintNote (over);
            repaintNote (note);
            over = note;
        }

        auto& held = noteHeldByPointer[(size_t) pointer];
        // A pointer with its button down wants the key under it. Dragging from 60 to 62 finds 60
        // held and 62 wanted, so 60 is stopped and then 62 started; moving within 62 changes
        // nothing.
        const int wanted = buttonDown ? note : -1;
        if (held == wanted)
            return;

        // Another pointer may hold the same key: it sounds until the last one lets go.
        const auto heldByAnother = [this] (int n) {
            return std::find (noteHeldByPointer.begin(), noteHeldByPointer.end(), n) != noteHeldByPointer.end();
        };

        if (held >= 0)
        {
            const int released = held;
            // The slot is cleared before the search, which looks through all slots: otherwise it
            // would find this pointer's own entry and the note would never be stopped.
            held = -1;
            if (! heldByAnother (released))
                state.noteOff (midiChannel, released, under.velocity);
        }

        if (wanted >= 0 && ! heldByAnother (wanted))
        {
            held = wanted;
            state.noteOn (midiChannel, wanted, under.velocity);
        }
    }

    // Only claims the playing keys so that they do not travel on to other components; the notes
    // themselves start in keyStateChanged. The compared KeyPress has no modifiers, so Ctrl+A is
    // not claimed.
    bool ProKeyboard::keyPressed (const juce::KeyPress& key)
    {
        for (const char* k = typedKeys; *k != 0; ++k)
            if (key == juce::KeyPress (*k))
                return true;

        return false;
    }

    // The callback does not say which key changed, so every playing key is compared with its
    // remembered state. Key repeat finds no difference and starts no second note.
    bool ProKeyboard::keyStateChanged (bool)
    {
        bool used = false;

        for (size_t i = 0; i < typedNoteHeld.size(); ++i)
        {
            const bool down = juce::KeyPress ((int) typedKeys[i]).isCurrentlyDown();
            if (down == typedNoteHeld[i])
                continue;

            typedNoteHeld[i] = down;
            used = true;

            // The position in typedKeys is the distance in semitones from the first note: W is at
            // index 1 and plays 73, the last key is at index 16 and plays 88.
            const int note = firstTypedNote + (int) i;
            if (down)
                state.noteOn (midiChannel, note, 1.0f);
            else
                state.noteOff (midiChannel, note, 0.0f);
        }

        return used;
    }

    // Once the focus is gone, the key-up may be delivered elsewhere, and a note still held would
    // go on sounding.
    void ProKeyboard::focusLost (FocusChangeType)
    {
        releaseEverything();
    }

    void ProKeyboard::releaseEverything()
    {
        for (size_t i = 0; i < typedNoteHeld.size(); ++i)
        {
            if (typedNoteHeld[i])
                state.noteOff (midiChannel, firstTypedNote + (int) i, 0.0f);
            typedNoteHeld[i] = false;
        }

        for (size_t i = 0; i < noteHeldByPointer.size(); ++i)
        {
            const int held = noteHeldByPointer[i];
            // The slot is emptied before the search, so a note found in several slots gets its
            // note-off only with the last of them.
            noteHeldByPointer[i] = -1;
            if (held >= 0 && std::find (noteHeldByPointer.begin(), noteHeldByPointer.end(), held) == noteHeldByPointer.end())
                state.noteOff (midiChannel, held, 0.0f);

            repaintNote (noteUnderPointer[i]);
            noteUnderPointer[i] = -1;
        }
    }

    void ProKeyboard::repaintNote (int note)
    {
        // Rejects -1, and also notes outside the shown range, which other users of the shared
        // state may play.
        if (note >= getRangeStart() && note <= getRangeEnd())
            repaint (getRectangleForKey (note).getSmallestIntegerContainer());
    }

    void ProKeyboard::handleNoteOn (juce::MidiKeyboardState*, int, int note, float) { noteChanged (note); }
    void ProKeyboard::handleNoteOff (juce::MidiKeyboardState*, int, int note, float) { noteChanged (note); }

    // Listener calls may come from any thread, but repaint belongs to the message thread.
    // Elsewhere an async update is triggered instead; several of these merge into one.
    void ProKeyboard::noteChanged (int note)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            repaintNote (note);
        else
            triggerAsyncUpdate();
    }

    void ProKeyboard::handleAsyncUpdate()
    {
        // The merged update does not carry the notes that changed, so the whole keyboard is
        // repainted.
        repaint();
    }
}
