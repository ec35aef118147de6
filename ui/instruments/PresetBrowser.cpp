// The preset browser of the Instruments page: search, favourites filter, category chips,
// the preset rows, and the library install.
#include "ui/instruments/InstrumentsPage.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/overlays/FileChoosers.h"
#include "processor/DravikAudioProcessor.h"
#include "platform/Paths.h"

namespace dvk
{
    namespace
    {
        const juce::String starFull  { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
        const juce::String starEmpty { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

        // Selection is shown by colour alone, not by the button's toggle state, which is why the
        // text colour goes to textColourOffId in both cases.
        void colourChip (juce::TextButton& chip, bool selected)
        {
            chip.setColour (juce::TextButton::buttonColourId, selected ? juce::Colour (0xff12b981)
                                                                       : juce::Colours::transparentBlack);
            chip.setColour (juce::TextButton::textColourOffId, juce::Colour (selected ? 0xff04120c : 0xff8fa29a));
            chip.repaint();
        }
    }

    //==============================================================================
    int InstrumentsPage::PresetList::getNumRows() const noexcept
    {
        // A null list counts as empty, so the mouse and paint code can test the row count alone
        // before reading presets.
        return presets != nullptr ? presets->size() : 0;
    }

    void InstrumentsPage::PresetList::mouseMove (const juce::MouseEvent& e)
    {
        // Integer division rounds towards zero, so a y just above the list would also give row 0;
        // the separate test for a negative y rules that out. Row -1 stands for no row.
        int row = e.y / rowHeight;
        if (getNumRows() == 0 || e.y < 0 || row >= getNumRows())
            row = -1;

        // The pointer moves many times within one row, so the list is repainted only when the row
        // changes.
        if (row != hoverRow)
        {
            hoverRow = row;
            repaint();
        }
    }

    void InstrumentsPage::PresetList::mouseExit (const juce::MouseEvent&)
    {
        if (hoverRow != -1)
        {
            hoverRow = -1;
            repaint();
        }
    }

    void InstrumentsPage::PresetList::mouseDown (const juce::MouseEvent& e)
    {
        if (getNumRows() == 0 || e.y < 0)
            return;

        const int row = e.y / rowHeight;
        if (row >= getNumRows())
            return;

        // The star is tested first and shuts out the row click, so marking a favourite does not
        // load the preset as well.
        if (getStarBox (row).contains (e.x, e.y))
        {
            if (onFavouriteClicked)
                onFavouriteClicked (row);
        }
        else if (onRowClicked)
        {
            onRowClicked (row);
        }
    }

    void InstrumentsPage::PresetList::paint (juce::Graphics& g)
    {
        const int rows = getNumRows();
        const int w = getWidth();
        const auto clip = g.getClipBounds();

        for (int i = 0; i < rows; ++i)
        {
            const int y = rowHeight * i;
            // A row covers y up to, but not including, y + rowHeight, so a row that merely touches
            // the edge of the clip is skipped. With a long list, scrolling or hovering then draws
            // only the rows in view.
            if (y >= clip.getBottom() || y + rowHeight <= clip.getY())
                continue;

            const auto& preset = presets->getReference (i);
            // currentKey has to be in the form that getFavouriteKey returns, or no row is marked.
            // loadPresetInto keeps to this by storing the same key it hands to the processor.
            const bool current = preset.getFavouriteKey() == currentKey;

            if (current)
            {
                g.setColour (juce::Colour (0x2412b981));
                g.fillRoundedRectangle (3.0f, (float) y + 2.0f, (float) juce::jmax (0, w - 6), 30.0f, 7.0f);
                g.setColour (juce::Colour (0xff12b981));
                g.fillRoundedRectangle (3.0f, (float) y + 2.0f, 3.0f, 30.0f, 1.5f);
            }
            else if (i == hoverRow)
            {
                g.setColour (juce::Colour (0x801f282f));
                g.fillRoundedRectangle (3.0f, (float) y + 2.0f, (float) juce::jmax (0, w - 6), 30.0f, 7.0f);
            }

            g.setFont (theme::displayFont (13.0f));
            g.setColour (juce::Colour (preset.isFavourite ? 0xff6ef2b4 : 0xff232e35));
            g.drawText (preset.isFavourite ? starFull : starEmpty, getStarBox (i),
                        juce::Justification::centred, false);

            const auto name = preset.displayName.isNotEmpty() ? preset.displayName : preset.name;
            g.setFont (theme::displayFont (13.0f, current ? juce::Font::bold : juce::Font::plain));
            g.setColour (juce::Colour (current ? 0xffe6efea : 0xff8fa29a));
            // The name ends where the category begins: in a list 300 wide the name runs from 14 to
            // 184 and the category from 184 to 258. Changing 130 or 116 alone would make them
            // overlap or leave a gap.
            g.drawText (name, juce::Rectangle<int> (14, y, juce::jmax (0, w - 130), rowHeight),
                        juce::Justification::centredLeft, true);

            g.setFont (theme::monoLabelFont (8.0f));
            g.setColour (juce::Colour (0xff5c6d66));
            g.drawText (preset.category.toUpperCase(), juce::Rectangle<int> (w - 116, y, 74, rowHeight),
                        juce::Justification::centredRight, false);
        }
    }

    //==============================================================================
    void InstrumentsPage::setUpBrowser()
    {
        searchEditor.setTextToShowWhenEmpty ("Search presets", juce::Colour (0xff5c6d66));
        searchEditor.setFont (theme::displayFont (13.0f));
        searchEditor.onTextChange = [this] { rebuildPresetList(); };
        addAndMakeVisible (searchEditor);

        favouritesButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        favouritesButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff8fa29a));
        favouritesButton.setTooltip ("Show only favourites");
        favouritesButton.onClick = [this]
        {
            // The filter state lives in favouritesOnly and the button only mirrors it in its text
            // colour, so code that changes the flag elsewhere has to recolour the button too.
            favouritesOnly = ! favouritesOnly;
            favouritesButton.setColour (juce::TextButton::textColourOffId,
                                        juce::Colour (favouritesOnly ? 0xff6ef2b4 : 0xff8fa29a));
            rebuildPresetList();
        };
        addAndMakeVisible (favouritesButton);

        presetList->onRowClicked = [this] (int row) { loadPresetAt (row); };
        presetList->onFavouriteClicked = [this] (int row) { toggleFavouriteAt (row); };
        // The false keeps ownership of the list with the page; with true the viewport would delete
        // a component that presetList also deletes.
        presetViewport.setViewedComponent (presetList.get(), false);
        presetViewport.setScrollBarsShown (true, false);
        addAndMakeVisible (presetViewport);

        rebuildCategoryChips();
    }

    // Filters the library into filteredPresets in library order. A preset must pass the category,
    // favourites and search tests together, while the search text may match any one of the shown
    // name, the plain name or the category. Row numbers in the list are indices into this array,
    // so they hold only until the next rebuild.
    void InstrumentsPage::rebuildPresetList()
    {
        const auto search = searchEditor.getText().trim();

        filteredPresets.clearQuick();

        for (const auto& preset : processor.presetLibrary.presets)
        {
            if (categoryFilter.isNotEmpty() && categoryFilter != preset.category)
                continue;

            if (favouritesOnly && ! preset.isFavourite)
                continue;

            if (search.isNotEmpty())
            {
                // The same fallback as in PresetList::paint, so the search covers the text the
                // user sees.
                const auto shown = preset.displayName.isNotEmpty() ? preset.displayName : preset.name;
                if (! shown.containsIgnoreCase (search) && ! preset.name.containsIgnoreCase (search)
                    && ! preset.category.containsIgnoreCase (search))
                    continue;
            }

            filteredPresets.add (preset);
        }

        // Read again on each rebuild, so the marked row follows the selected layer.
        presetList->currentKey = processor.getLayerPresetName (selectedLayer);

        // A viewport 300 wide gives a list of 290; one that has no size yet gives the minimum of
        // 120.
        const int width = juce::jmax (120, presetViewport.getWidth() - 10);
        // At one pixel high the list leaves the viewport nothing to scroll, which takes it back to
        // the top before the new height is set. The last setSize keeps at least one pixel when
        // nothing matches.
        presetList->setSize (width, 1);
        presetList->presets = &filteredPresets;
        presetList->setSize (width, juce::jmax (1, PresetList::rowHeight * filteredPresets.size()));

        presetList->repaint();
        repaint();
    }

    void InstrumentsPage::loadPresetAt (int row)
    {
        loadPresetInto (row, selectedLayer);
    }

    // Loads the preset shown in a row into a layer, which need not be the selected one. A row
    // outside the filtered list does nothing, while a layer outside 0 to 1 is moved to the nearer
    // of the two.
    void InstrumentsPage::loadPresetInto (int row, int targetLayer)
    {
        if (row < 0 || row >= filteredPresets.size())
            return;

        targetLayer = juce::jlimit (0, 1, targetLayer);
        const auto key = filteredPresets.getReference (row).getFavouriteKey();
        processor.setLayerPreset (key, targetLayer);

        // With "Preset FX" the load replaced the chain: the FX controls follow, so that
        // their next move does not write the old values back over it.
        if (processor.presetFxOn.load())
        {
            syncFxControls();
            syncFxButtons();
        }

        // A preset loaded into a layer that is off would not be heard, so the layer is switched on
        // and its button follows.
        if (! processor.layerOn[(size_t) targetLayer].load())
        {
            processor.setLayerEnabled (targetLayer, true);
            syncLayerButtons();
        }

        // The list marks the preset of the selected layer only, so a load into the other layer
        // leaves the mark where it is.
        if (targetLayer == selectedLayer)
        {
            presetList->currentKey = key;
            presetList->repaint();
        }
        repaint();
    }

    void InstrumentsPage::toggleFavouriteAt (int row)
    {
        if (row < 0 || row >= filteredPresets.size())
            return;

        // The library is asked by key whether the preset is a favourite, rather than trusting the
        // flag in the filtered entry, which dates from the last rebuild.
        const auto key = filteredPresets.getReference (row).getFavouriteKey();
        const bool favourite = processor.presetLibrary.favourites.contains (key);
        processor.presetLibrary.setFavourite (key, ! favourite);

        // Both the star and the favourites filter read isFavourite, so the rows have to be
        // filtered again, not just repainted.
        rebuildPresetList();
    }

    void InstrumentsPage::selectCategory (const juce::String& category)
    {
        // Choosing the active category again clears the filter, and an empty filter lets every
        // category through.
        categoryFilter = categoryFilter == category ? juce::String() : category;

        // The chips are recoloured, not rebuilt: this runs inside a chip's onClick, and rebuilding
        // would delete that chip during its own callback.
        for (auto* chip : categoryChips)
            colourChip (*chip, chip->getButtonText() == categoryFilter);

        rebuildPresetList();
    }

    // Makes one chip for each known category that has at least one preset, in the order of
    // categoryNames. New chips have no bounds, so they stay invisible until the page is laid out
    // again, as finishInstall does with resized().
    void InstrumentsPage::rebuildCategoryChips()
    {
        categoryChips.clear();

        for (const auto& name : instruments::categoryNames())
        {
            bool used = false;
            for (const auto& preset : processor.presetLibrary.presets)
                if (preset.category == name)
                {
                    used = true;
                    break;
                }

            if (! used)
                continue;

            auto* chip = categoryChips.add (new juce::TextButton (name));
            colourChip (*chip, name == categoryFilter);
            // The name is captured by value because the callback outlives the loop variable.
            chip->onClick = [this, name] { selectCategory (name); };
            addAndMakeVisible (chip);
        }
    }

    void InstrumentsPage::chooseLibraryFolder()
    {
        // The chooser is kept in a member because launchAsync returns at once and the object must
        // live until the user has answered.
        fileChooser = makeFileChooser ("Choose the folder that holds the instrument category folders",
                                       startLocation (platform::getDesktopFolder()), {});

        juce::Component::SafePointer<InstrumentsPage> safeThis (this);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                  [safeThis] (const juce::FileChooser& chooser)
                                  {
                                      if (safeThis != nullptr)
                                          safeThis->installLibraryFrom (chooser);
                                  });
    }

    void InstrumentsPage::installLibraryFrom (const juce::FileChooser& chooser)
    {
        installLibraryFromFolder (chooser.getResult());
    }

    void InstrumentsPage::installLibraryFromFolder (const juce::File& folder)
    {
        // A cancelled chooser yields an empty File, which stops here. The installing flag stops a
        // second install until finishInstall clears it.
        if (folder == juce::File() || ! folder.isDirectory() || installing)
            return;

        // Copying a large library takes a while: it runs on the pool, and the list is
        // rescanned and rebuilt back on the message thread.
        installing = true;
        statusText = juce::String (juce::CharPointer_UTF8 ("Installing\xe2\x80\xa6"));
        statusTicks = 0;
        repaint();

        juce::Component::SafePointer<InstrumentsPage> safeThis (this);
        // The job may outlast the page, so it gets the processor's library by reference and
        // reaches the page only through safeThis. That pointer is tested inside the callAsync
        // callback, on the message thread.
        auto& library = processor.presetLibrary;
        processor.pool.addJob ([safeThis, &library, folder]
        {
            const int installed = library.installFromFolder (folder);
            juce::MessageManager::callAsync ([safeThis, installed]
            {
                if (safeThis != nullptr)
                    safeThis->finishInstall (installed);
            });
        });
    }

    void InstrumentsPage::finishInstall (int installed)
    {
        // Runs for a failed install too, so that the flag is cleared and another folder can be
        // tried.
        installing = false;
        processor.presetLibrary.rescan();

        statusText = installed > 0 ? "Installed " + juce::String (installed) + " instrument samples"
                                   : juce::String ("No category folders found there.");
        statusTicks = statusDuration;

        // Chips and rows both read the library's presets, so they come after the rescan, and
        // resized() comes after the chips because it has to place the new ones.
        rebuildCategoryChips();
        rebuildPresetList();
        resized();
        repaint();
    }
}
