// The Build form's chip cards: Groove (with the user's own genres), Melody Behavior, Mood and
// Harmony.
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "model/options/CustomGrooves.h"
#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/CallOut.h"

#include <array>

namespace dvk
{
using namespace buildform;

// Keeps the genre, mood, melody and harmony choices in the specification in step with their chips.
// Genres are stored as positions in the list from getAllGenres, and the pills follow that list one
// for one. Adding or removing a custom genre therefore saves the store, updates the selection,
// rebuilds the pills, lays out the form and notifies the page, in that order. Mood, melody and
// harmony are flag arrays drawn through one shared template.
void BuildPage::Content::toggleGenre (int index)
{
    auto edit = spec();
    auto& grooves = edit->grooves;
    auto it = std::find (grooves.begin(), grooves.end(), index);
    if (it != grooves.end())
    {
        // The last selected genre cannot be switched off: toggling 3 turns {3, 5} into {5}, but
        // leaves {3} as it is.
        if (grooves.size() > 1)
            grooves.erase (it);
    }
    else
    {
        grooves.push_back (index);
    }
    refreshGroovePills();
    notifyChange();
}

void BuildPage::Content::refreshGroovePills()
{
    // genreCount ends the loop before the add button, which shares the array but stands for no
    // genre.
    for (int i = 0; i < genreCount && i < groovePills.size(); ++i)
        BuildPage::setChipOn (*groovePills[i], listContains (spec()->grooves, i));
}

void BuildPage::Content::rebuildGroovePills()
{
    // Deletes the old pills. Their replacements have no bounds yet, so addCustomGenre and
    // removeCustomGenre call resized() after this.
    groovePills.clear();

    const auto all = options::getAllGenres();
    const int builtIn = options::getBuiltInGenres().size();
    genreCount = all.size();
    const bool guided = spec()->composeMode != 1;

    for (int i = 0; i < all.size(); ++i)
    {
        auto* pill = new GroovePill (all[i]);
        BuildPage::setChipOn (*pill, listContains (spec()->grooves, i));
        pill->onClick = [this, i] { toggleGenre (i); };
        // Custom genres follow the built-in ones: with 10 built-ins, index 10 is the first that
        // can be removed.
        if (i >= builtIn)
        {
            pill->setTooltip ("Custom genre - right-click to remove.");
            // The menu gets the name, not the index, because positions can shift when a genre is
            // removed.
            const auto name = all[i];
            pill->onRightClick = [this, name] { showGenreMenu (name); };
        }
        // addChildComponent leaves this visibility alone, so a rebuild while composeMode is 1 does
        // not bring the pills back.
        pill->setVisible (guided);
        addChildComponent (pill);
        groovePills.add (pill);
    }

    auto* addGenre = new juce::TextButton (fullwidthPlus() + " Genre");
    addGenre->setColour (juce::TextButton::buttonColourId, cardColour);
    addGenre->setColour (juce::TextButton::textColourOffId, accentBright);
    addGenre->setTooltip ("Add a custom genre to the Groove list (saved for every project).");
    addGenre->onClick = [this] { showAddGenrePanel(); };
    addGenre->setVisible (guided);
    addChildComponent (addGenre);
    groovePills.add (addGenre);
}

void BuildPage::Content::randomizeChoice()
{
    // nextInt needs a positive bound, so an empty list still yields index 0.
    spec()->grooves = { juce::Random::getSystemRandom().nextInt (juce::jmax (genreCount, 1)) };
    refreshGroovePills();
    notifyChange();
}

namespace
{
    /** Each flag on with the given chance; when a minimum is asked and none came on, one
        drawn at random is switched on. */
    template <size_t N>
    void randomizeFlags (std::array<bool, N>& flags, juce::OwnedArray<juce::TextButton>& chips,
                         float chance, bool atLeastOne)
    {
        auto& random = juce::Random::getSystemRandom();
        bool any = false;
        for (size_t i = 0; i < N; ++i)
        {
            flags[i] = random.nextFloat() < chance;
            any = any || flags[i];
            // OwnedArray gives null for an index past its end, so a flag without a chip is still
            // set.
            if (auto* chip = chips[(int) i])
                BuildPage::setChipOn (*chip, flags[i]);
        }
        if (atLeastOne && ! any)
        {
            // Reached only when every draw missed; with three flags at 0.35 that is 0.65 cubed,
            // about 27% of the time.
            const int i = random.nextInt ((int) N);
            flags[(size_t) i] = true;
            if (auto* chip = chips[i])
                BuildPage::setChipOn (*chip, true);
        }
    }
}

void BuildPage::Content::randomizeMoods()
{
    // The temporary edit lives to the end of this statement, so the lock covers the whole draw and
    // is released before the page is notified.
    randomizeFlags (spec()->mood, moodChips, 0.35f, true);
    notifyChange();
}

void BuildPage::Content::randomizeMelody()
{
    // Unlike mood and harmony, melody may end with no flag on.
    randomizeFlags (spec()->melody, melodyChips, 0.32f, false);
    notifyChange();
}

void BuildPage::Content::randomizeHarmony()
{
    randomizeFlags (spec()->harmony, harmonyChips, 0.4f, true);
    notifyChange();
}

void BuildPage::Content::showAddGenrePanel()
{
    auto panel = std::make_unique<AddGenrePanel>();
    panel->setLookAndFeel (&getLookAndFeel());
    // The form can be replaced while the panel is open; the SafePointer then turns null and the
    // text is dropped.
    juce::Component::SafePointer<Content> safe (this);
    panel->onAdd = [safe] (const juce::String& text)
    {
        if (safe != nullptr)
            safe->addCustomGenre (text);
    };

    // The last pill is the add button, so the panel opens beside it.
    juce::Component* anchor = groovePills.isEmpty() ? static_cast<juce::Component*> (this) : groovePills.getLast();
    launchCallOut (std::move (panel), anchor->getScreenBounds(), *this);
}

void BuildPage::Content::addCustomGenre (const juce::String& typedText)
{
    const auto t = typedText.trim();
    if (t.isEmpty())
        return;
    // Case does not make another genre: the list file keeps one of "lo-fi" and "Lo-Fi".
    if (options::getBuiltInGenres().contains (t, true) || options::getCustomGrooves().getNames().contains (t, true))
        return;

    auto& store = options::getCustomGrooves();
    if (! store.add (t))
        return;
    store.save();

    // The position is looked up after the add, and the new genre starts out selected.
    const int i = options::getAllGenres().indexOf (t);
    if (i >= 0 && ! listContains (spec()->grooves, i))
        spec()->grooves.push_back (i);

    // The new pills read their on state from the specification, so the selection has to be updated
    // first.
    rebuildGroovePills();
    resized();
    notifyChange();
}

void BuildPage::Content::showGenreMenu (const juce::String& genreName)
{
    constexpr int removeGenreItem = 1;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (genreName);
    menu.addItem (removeGenreItem, "Remove genre");

    juce::Component::SafePointer<Content> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safe, genreName] (int result) {
                            if (result == removeGenreItem && safe != nullptr)
                                safe->removeCustomGenre (genreName);
                        });
}

void BuildPage::Content::removeCustomGenre (const juce::String& genreName)
{
    // Selected names are noted before the removal, since later positions move down. With A, B, C,
    // D and {1, 3} selected, removing B keeps D, which is now at 2, giving {2}.
    const auto before = options::getAllGenres();
    juce::StringArray kept;
    for (int g : spec()->grooves)
        if (g >= 0 && g < before.size())
            kept.add (before[g]);

    const auto t = genreName.trim();
    auto& store = options::getCustomGrooves();
    if (! store.getNames().contains (t))
        return;
    store.remove (t);
    store.save();

    const auto after = options::getAllGenres();
    std::vector<int> selection;
    for (const auto& name : kept)
    {
        if (name == genreName)
            continue;
        const int i = after.indexOf (name);
        if (i >= 0)
            selection.push_back (i);
    }
    // Removing the only selected genre falls back to the first in the list, so the selection is
    // not left empty.
    if (selection.empty())
        selection.push_back (0);

    spec()->grooves = selection;
    rebuildGroovePills();
    resized();
    notifyChange();
}
} // namespace dvk
