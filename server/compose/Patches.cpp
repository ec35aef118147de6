/*
 * Turns an instrument family number, the words of a sound name and the request's brightness into
 * one Patch. The family picks a branch of a single switch, and the words then choose between
 * variants inside that branch. Brightness mostly enters as a factor on a cutoff or a similar
 * field. Fields a branch leaves alone keep the values a new Patch starts with, so changing those
 * defaults also changes the families that rely on them. Nothing is kept between calls.
 */
#include "server/compose/Patches.h"
#include "server/compose/ScoreTools.h"

#include <cmath>

namespace dvk::server::compose
{
// Where word tests are chained, the first match decides, so their order is a ranking: a guitar
// sound "funk nylon" gets damping 0.92, not 0.55.
Patch choosePatch (int family, const juce::String& sound, const SongRequest& r)
    {
        Patch p;
        // An exponential factor, so equal steps of brightness are equal ratios: -1 halves a value,
        // 0 leaves it and 1 doubles it. The bass cutoff of 420 then runs from 210 to 840.
        const float bright = std::pow (2.0f, r.brightness);
        const bool lofi = hasWord (sound, "lo-fi|vintage|felt|warm|dark");

        switch (family)
        {
            case 0:   // Piano
                p.kind = Patch::Kind::keys;
                // The electric words are tested first, so "warm rhodes" gets tone 1 and not the
                // lo-fi tone 2.
                p.previewTone = hasWord (sound, "rhodes|electric|wurlitzer") ? 1 : (lofi ? 2 : 0);
                // This branch doesn't use the brightness factor; a dark request swaps tone 0 for
                // tone 2 instead, and tone 1 stays as it is.
                if (r.brightness < -0.3f && p.previewTone == 0) p.previewTone = 2;
                p.level = 0.75f;
                break;
            case 10:  // Organ
                p.kind = Patch::Kind::synth; p.wave = 2; p.detune = 12.02f; p.subLevel = 0.5f;
                p.cutoff = 3000.0f * bright; p.attack = 0.01f; p.decay = 0.2f; p.sustain = 0.9f; p.release = 0.08f;
                p.level = 0.16f; p.width = 0.5f;
                break;
            case 1:   // Guitar
                p.kind = Patch::Kind::pluck;
                p.damping = hasWord (sound, "muted|palm|funk") ? 0.92f : (hasWord (sound, "nylon|flamenco|fingerstyle") ? 0.55f : 0.4f);
                // The clamp matters at the bright end: 0.7 times a factor of 2 would be 1.4 and is
                // held at 1, while 0.35 becomes 0.7 and passes unchanged.
                p.brightness = juce::jlimit (0.05f, 1.0f, (hasWord (sound, "nylon|jazz|ambient") ? 0.35f : 0.7f) * bright);
                p.level = 0.8f; p.width = 0.35f; p.pan = -0.2f;
                break;
            case 2:   // Bass
                p.kind = Patch::Kind::synth;
                p.wave = hasWord (sound, "sub") ? 3 : (hasWord (sound, "upright|fingered|electric|p-bass|picked|fretless|slap|funk|dub") ? 2 : 0);
                // Reads the wave chosen just above, so it must come after it. Brightness scales
                // the base cutoff but not envCutoff.
                p.cutoff = (p.wave == 0 ? 420.0f : 900.0f) * bright; p.envCutoff = hasWord (sound, "acid|moog|growl|reese") ? 2200.0f : 700.0f;
                p.resonance = hasWord (sound, "acid") ? 0.7f : 0.25f;
                p.detune = hasWord (sound, "reese|growl") ? 0.12f : 0.0f;
                p.subLevel = p.wave == 3 ? 0.0f : 0.4f;
                p.attack = 0.004f; p.decay = 0.35f; p.sustain = 0.6f; p.release = 0.06f;
                p.level = 0.42f;
                break;
            case 3:   // Strings
                p.kind = Patch::Kind::synth; p.wave = 0; p.detune = 0.1f;
                p.cutoff = 1800.0f * bright; p.envCutoff = 1200.0f;
                p.attack = hasWord (sound, "pizzicato|staccato|spiccato|marcato|harp") ? 0.004f : 0.25f;
                // Sustain has a shorter word list than attack: "staccato" starts fast yet still
                // holds at 0.8, while "pizzicato" starts fast and decays to nothing.
                p.decay = 0.4f; p.sustain = hasWord (sound, "pizzicato|harp") ? 0.0f : 0.8f; p.release = 0.35f;
                p.vibrato = 0.08f; p.level = 0.12f; p.width = 0.7f;
                break;
            case 4:   // Pads
                p.kind = hasWord (sound, "glass|bell|shimmer") ? Patch::Kind::bell : Patch::Kind::synth;
                // The fields below are filled whichever kind was chosen, so a change of kind needs
                // no second set of assignments.
                p.wave = hasWord (sound, "analog|retro|sweep") ? 0 : 2; p.detune = 0.14f;
                p.cutoff = 1200.0f * bright; p.envCutoff = 900.0f;
                p.attack = 0.45f; p.decay = 1.0f; p.sustain = 0.85f; p.release = 0.8f;
                p.fmRatio = 2.0f; p.fmIndex = 0.8f;
                p.level = p.kind == Patch::Kind::bell ? 0.14f : 0.14f; p.width = 0.8f;
                break;
            case 5:   // Choir
                // The second test settles names that match both words: they get register 0.
                p.kind = Patch::Kind::voice; p.voiceRegister = hasWord (sound, "male") && ! hasWord (sound, "female") ? 1 : 0;
                p.attack = 0.3f; p.decay = 0.6f; p.sustain = 0.85f; p.release = 0.5f; p.vibrato = 0.12f; p.noise = 0.05f;
                p.level = 0.18f;
                break;
            case 6:   // Synth Lead
                p.kind = hasWord (sound, "bell|fm") ? Patch::Kind::bell : (hasWord (sound, "pluck") ? Patch::Kind::pluck : Patch::Kind::synth);
                p.wave = hasWord (sound, "square|chip") ? 1 : (hasWord (sound, "soft") ? 2 : 0);
                p.detune = hasWord (sound, "supersaw|detuned|trance") ? 0.18f : 0.0f;
                p.cutoff = 2600.0f * bright; p.envCutoff = 2400.0f; p.resonance = hasWord (sound, "acid") ? 0.7f : 0.3f;
                p.attack = 0.008f; p.decay = 0.3f; p.sustain = 0.6f; p.release = 0.15f; p.vibrato = 0.1f;
                p.damping = 0.6f; p.brightness = 0.8f;
                // Level depends on the kind picked at the top of the branch, so a new kind there
                // needs its level considered here too.
                p.level = p.kind == Patch::Kind::pluck ? 0.6f : 0.16f; p.pan = 0.1f;
                break;
            case 7:   // Bell
                p.kind = hasWord (sound, "marimba|xylophone|kalimba") ? Patch::Kind::pluck : Patch::Kind::bell;
                p.fmRatio = hasWord (sound, "glock|celesta|music box|toy") ? 5.0f : 3.5f;
                // Brightness scales the FM index here rather than a cutoff: 1.6 becomes 3.2 at
                // brightness 1 and 0.8 at -1.
                p.fmIndex = 1.6f * bright;
                p.attack = 0.002f; p.decay = 0.9f; p.sustain = 0.0f; p.release = 0.6f;
                p.damping = 0.8f; p.brightness = 0.6f;
                p.level = p.kind == Patch::Kind::pluck ? 0.6f : 0.22f; p.pan = 0.2f;
                break;
            case 8:   // Brass
                p.kind = Patch::Kind::synth; p.wave = 0; p.detune = hasWord (sound, "section|big band|cinematic") ? 0.08f : 0.0f;
                p.cutoff = 900.0f * bright; p.envCutoff = 2600.0f; p.attack = 0.04f; p.decay = 0.3f; p.sustain = 0.7f;
                p.release = 0.12f; p.vibrato = 0.12f; p.level = 0.16f;
                break;
            case 9:   // Flute
                p.kind = Patch::Kind::synth; p.wave = 3; p.noise = 0.08f;
                p.cutoff = 5000.0f; p.attack = 0.05f; p.decay = 0.2f; p.sustain = 0.85f; p.release = 0.12f;
                p.vibrato = 0.15f; p.level = 0.2f; p.pan = -0.1f;
                break;
            // An unknown family number is not an error: the caller gets a Patch with its default
            // values.
            default:
                break;
        }
        return p;
    }

}
