// The Build form's Drums card: the pickers' options, audition, random picks and the user's
// own drum samples (a folder, a drop, their removal).
#include "ui/build/BuildPageContent.h"
#include "ui/build/BuildPageContentParts.h"

#include "model/options/CustomDrums.h"
#include "model/options/Drums.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/build/DrumSampleImport.h"
#include "ui/shell/overlays/FileChoosers.h"
#include "ui/shell/theme/CallOut.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
using namespace buildform;

namespace
{
    /** The items of the samples menu. */
    constexpr int addSamplesFolderItem = 1, removeSamplesItem = 2;

    /** The small "About drum selections" panel of the drums card's info button. */
    struct InfoPanel : public juce::Component
    {
        InfoPanel()    { setSize (300, 132); }

        void paint (juce::Graphics& g) override
        {
            // At the fixed size of 300 by 132 the text area is 268 by 104. The title takes 20 and
            // the gap 8, which leaves 76 for the body, starting at y 42.
            const int w = juce::jmax (0, getWidth() - 32);
            const int h = juce::jmax (0, getHeight() - 28);
            g.fillAll (cardColour);

            const int t = juce::jmin (h, 20);
            g.setColour (mainText);
            g.setFont (theme::displayFont (14.0f, juce::Font::bold));
            g.drawText ("About drum selections", juce::Rectangle<int> (16, 14, w, t),
                        juce::Justification::topLeft, false);

            const int gap = juce::jmin (h - t, 8);
            g.setColour (mutedText);
            g.setFont (theme::displayFont (12.5f, juce::Font::plain));
            g.drawFittedText ("Selecting drums influences the generation. It doesn't guarantee that every "
                              "sample you pick will appear in the AI's output. The AI composes an original "
                              "beat guided by your choices.",
                              juce::Rectangle<int> (16, 14 + t + gap, w, juce::jmax (0, h - t - gap)),
                              juce::Justification::topLeft, 6, 0.0f);
        }
    };
}

// Built-in sounds come first and the user's own follow, so builtInCount is also the index of the
// first user sample. With 12 built-in sounds and 3 of the user's, indexes 12 to 14 are the user's.
// The other methods rely on this order.
juce::StringArray BuildPage::Content::makeDrumOptions (int category, int& builtInCount)
{
    const int n = juce::jmax (drums::getBuiltInSoundNames (category).size(), drums::countBuiltInSamples (category));
    builtInCount = n;

    juce::StringArray names;
    for (int k = 0; k < n; ++k)
        names.add (drums::getSoundName (category, k));
    names.addArray (drums::getCustomDrumNames (category));
    return names;
}

// Rebuilds each picker's options after the user's samples change and brings the selections and the
// spec back in line with them. It does not call notifyChange(); that is left to the caller.
void BuildPage::Content::refreshDrumOptions()
{
    auto s = spec();
    for (int c = 0; c < DravikSpec::numDrumCategories && c < drumPickers.size(); ++c)
    {
        const auto names = makeDrumOptions (c, s->builtInDrumCounts[(size_t) c]);

        auto& picker = *drumPickers[c];
        // Selections are plain positions in the list, so those past its new end are dropped: {2,
        // 14} becomes {2} when only 12 options remain.
        std::vector<int> selection;
        for (int index : picker.selected)
            if (index >= 0 && index < names.size())
                selection.push_back (index);
        // A category keeps at least one choice, falling back to the first option.
        if (selection.empty())
            selection.push_back (0);

        // The new options go in before the selection, whose indexes refer to them. The spec then
        // takes what the picker holds.
        picker.options = names;
        picker.repaint();
        setPickerSelection (picker, selection);
        s->drums[(size_t) c] = picker.selected;
    }
}

void BuildPage::Content::randomizeDrums()
{
    auto& random = juce::Random::getSystemRandom();
    for (int c = 0; c < DravikSpec::numDrumCategories && c < drumPickers.size(); ++c)
    {
        // nextInt (3) gives 0 to 2, so one to three sounds are asked for in each category.
        const int k = 1 + random.nextInt (3);
        auto selection = randomSubset (drumPickers[c]->options.size(), k);
        spec()->drums[(size_t) c] = selection;
        setPickerSelection (*drumPickers[c], selection);
    }
    // One notification covers all the categories.
    notifyChange();
}

// Plays the first selected sound of a category, or sound 0 when nothing is selected.
void BuildPage::Content::auditionDrum (int category)
{
    if (category < 0 || category >= DravikSpec::numDrumCategories)
        return;
    auto s = spec();
    const auto& selection = s->drums[(size_t) category];
    const int v = selection.empty() ? 0 : selection.front();
    const int n = s->builtInDrumCounts[(size_t) category];

    juce::String path;
    // User samples are numbered from 0 in their own store, so the built-in count is subtracted:
    // with 12 built-in sounds, option 14 is user sample 2.
    if (v >= n)
        path = drums::getCustomDrumPath (category, v - n);

    if (path.isNotEmpty())
    {
        // A sample whose file has since gone stays silent; no built-in sound is played in its
        // place.
        const juce::File file (path);
        if (file.existsAsFile())
            processor.previewAudioFile (file);
        return;
    }
    processor.previewDrumSound (category, v);
}

void BuildPage::Content::showSamplesMenu()
{
    // The total decides whether the remove item is offered and is shown in its label.
    int total = 0;
    for (int c = 0; c < DravikSpec::numDrumCategories; ++c)
        total += drums::getCustomDrums().getNumDrums (c);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (addSamplesFolderItem, "Add samples folder...");
    if (total > 0)
        menu.addItem (removeSamplesItem, "Remove my samples (" + juce::String (total) + ")");

    // The menu answers later, when this form may already have been deleted; the safe pointer is
    // null by then and the answer is dropped.
    juce::Component::SafePointer<Content> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addSamplesButton),
                        [safe] (int result)
                        {
                            if (safe != nullptr)
                                safe->chooseDrumFolder (result);
                        });
}

// Closing the menu without a choice gives 0, which matches neither item, so nothing happens.
void BuildPage::Content::chooseDrumFolder (int menuResult)
{
    if (menuResult == addSamplesFolderItem)
    {
        const auto music = startLocation (juce::File::getSpecialLocation (juce::File::userMusicDirectory));

        // The chooser is a member because it has to outlive this call while its dialog is open. An
        // earlier one is released before its successor is made.
        folderChooser.reset();
        folderChooser = makeFileChooser ("Choose your drum-samples folder", music, juce::String());
        juce::Component::SafePointer<Content> safe (this);
        folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                    [safe] (const juce::FileChooser& chooser)
                                    {
                                        if (safe != nullptr)
                                            safe->onDrumFolderChosen (chooser);
                                    });
    }
    else if (menuResult == removeSamplesItem)
    {
        removeAllDrumSamples();
    }
}

void BuildPage::Content::removeAllDrumSamples()
{
    auto& store = drums::getCustomDrums();
    // Counts down so that a removal does not shift the indexes still to be visited. The store is
    // saved once, after the last removal, and refreshDrumOptions() then drops selections that
    // pointed at removed samples.
    for (int c = 0; c < DravikSpec::numDrumCategories; ++c)
        for (int i = store.getNumDrums (c); --i >= 0;)
            store.remove (c, i);
    drums::saveCustomDrums();
    refreshDrumOptions();
    resized();
}

void BuildPage::Content::onDrumFolderChosen (const juce::FileChooser& chooser)
{
    importDrumFolder (chooser.getResult());
}

// Takes the number added and the number found. 0 added of 5 found means nothing was new, 0 of 0
// means the folder holds no audio files, and for a positive n the second number is not used.
juce::String BuildPage::Content::describeFolderImport (int n, int found)
{
    if (n <= 0 && found > 0)
        return "No new audio files were found in that folder.";
    if (n <= 0)
        return "No audio files (.wav / .aif / .aiff / .flac / .mp3 / .ogg) were found in that folder.";
    return countText (n, " sample", " samples") + " added to your drum options (routed by filename).";
}

void BuildPage::Content::importDrumFolder (const juce::File& folder)
{
    // A cancelled dialog yields an empty file, which is not a directory, so it ends here without a
    // message.
    if (! folder.isDirectory())
        return;

    const int n = drums::importSampleFiles (folder);
    refreshDrumOptions();
    resized();
    // The folder is counted only when nothing was added, since only then does the message depend
    // on it.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Drum samples",
                                            describeFolderImport (n, n > 0 ? n : drums::countSampleFiles (folder)));
}

// One usable path is enough to accept the whole drag; filesDropped() sorts out the rest. Folders
// are accepted without looking inside them.
bool BuildPage::Content::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (file.isDirectory() || file.hasFileExtension (drumExtensions))
            return true;
    }
    return false;
}

void BuildPage::Content::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void BuildPage::Content::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void BuildPage::Content::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    int count = 0;
    for (const auto& path : files)
    {
        // juce::File expects an absolute path, so other strings are skipped before one is built.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (file.isDirectory())
        {
            count += drums::importSampleFiles (file);
        }
        else if (file.existsAsFile() && file.hasFileExtension (drumExtensions))
        {
            // Only files the store reports as added are counted.
            if (drums::addSampleFile (file))
                ++count;
        }
    }

    // When nothing was added, the save, the refresh and the change notice are all skipped. The
    // repaint below still runs, because the drag highlight has to go either way.
    if (count > 0)
    {
        drums::saveCustomDrums();
        refreshDrumOptions();
        resized();
        notifyChange();
    }
    repaint();
}

void BuildPage::Content::showDrumsInfo()
{
    launchCallOut (std::make_unique<InfoPanel>(), drumsInfoButton.getScreenBounds(), *this);
}
} // namespace dvk
