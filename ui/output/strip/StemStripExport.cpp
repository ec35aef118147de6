// The stem strip's export menu, its export choosers and the replacement of the stem's audio.
#include "ui/output/strip/StemStrip.h"

#include "model/options/Options.h"
#include "platform/Paths.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/overlays/FileChoosers.h"

namespace dvk
{
// The ids given here are the ones exportMenuItemChosen switches on, so a new entry needs a case
// there; without one its choice would fall to the default and do nothing.
juce::PopupMenu StemStrip::buildExportMenu()
{
    juce::PopupMenu menu;
    menu.addItem (ExportMenuItem::exportWav, "Export WAV...");
    menu.addItem (ExportMenuItem::exportMidi, "Export MIDI...");
    menu.addSeparator();
    menu.addItem (ExportMenuItem::replaceAudio, "Replace audio...");
    return menu;
}

void StemStrip::showExportMenu()
{
    auto menu = buildExportMenu();
    // The menu takes the strip's look and feel explicitly, since a popup is a window of its own
    // and does not sit inside the strip.
    menu.setLookAndFeel (&getLookAndFeel());

    // showMenuAsync returns at once and the answer comes later, when the strip may have been
    // deleted. The SafePointer is null by then, and the choice is dropped.
    juce::Component::SafePointer<StemStrip> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&exportButton),
                        [safeThis] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->exportMenuItemChosen (result);
                        });
}

// A menu dismissed without a choice gives 0, which lands in the default case.
void StemStrip::exportMenuItemChosen (int itemId)
{
    switch (itemId)
    {
        case ExportMenuItem::exportWav: chooseExportFile (false); break;
        case ExportMenuItem::exportMidi: chooseExportFile (true); break;
        case ExportMenuItem::replaceAudio: chooseReplacementAudio(); break;
        default: break;
    }
}

void StemStrip::chooseExportFile (bool midi)
{
    const juce::String extension (midi ? "mid" : "wav");
    const auto initial = startLocation (platform::getMusicFolder(),
                                        processor.makeExportFileName (getStemName()) + "." + extension);

    // The member keeps the chooser alive after this method returns; a local one would be destroyed
    // at once and take its dialog with it. The replacement chooser uses the same member, so
    // opening either one lets go of the other.
    fileChooser = makeFileChooser ("Export " + getStemName() + (midi ? " (MIDI)" : " (WAV)"), initial, "*." + extension);

    juce::Component::SafePointer<StemStrip> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis, midi] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->exportChosen (chooser.getResult(), midi);
                              });
}

void StemStrip::exportChosen (const juce::File& result, bool midi)
{
    // A cancelled dialog gives an empty File, and nothing is written.
    if (result == juce::File())
        return;

    const juce::String extension (midi ? ".mid" : ".wav");
    // From here on the target is used and not the raw result, so that both kinds of export write
    // to the name with its extension.
    const auto target = withExtensionAppended (result, extension);

    if (midi)
    {
        exportMidiWhenReady (target);
        return;
    }

    // Written on the pool; a failure shows once it ends, while the strip is still there.
    juce::Component::SafePointer<StemStrip> safeThis (this);
    // The job captures the processor, the target and the stem index by themselves and not the
    // strip, so it does not touch the strip if that goes while the file is being written. Just the
    // report of a failure needs the strip, and it checks for it first.
    processor.exportOnPool ([&p = processor, target, stem = stemIndex] { return p.exportStemAudioTo (target, stem); },
                            [safeThis] (bool written) {
                                if (safeThis != nullptr && ! written)
                                    safeThis->reportExportFailed (false);
                            });
}

// Fills the processor's single notice text, which the editor's takeNotices empties on its next
// poll. A second notice set before that poll replaces the first.
void StemStrip::reportExportFailed (bool midi)
{
    // The editor shows it as a toast.
    processor.noticeText = "Couldn't export " + getStemName() + (midi ? " (MIDI)." : " (WAV).");
}

// Tries, and calls itself again every 30 ms until prepareStemMidiClip says that the clip is ready.
// The waiting is done by timer, so the interface keeps running meanwhile, and the chain of tries
// ends with the strip. The stem index is read afresh on each try, while the target is carried
// along by copy.
void StemStrip::exportMidiWhenReady (const juce::File& target)
{
    // Notes that no longer fit the stem's audio are transcribed on the pool first.
    if (processor.prepareStemMidiClip (stemIndex))
    {
        if (! processor.exportStemMidiTo (target, stemIndex))
            reportExportFailed (true);
        return;
    }

    juce::Component::SafePointer<StemStrip> safeThis (this);
    juce::Timer::callAfterDelay (30, [safeThis, target] {
        if (safeThis != nullptr)
            safeThis->exportMidiWhenReady (target);
    });
}

void StemStrip::chooseReplacementAudio()
{
    // M4A has no reader on this platform, so it is not offered.
    fileChooser = makeFileChooser ("Replace " + getStemName() + " audio", startLocation (platform::getMusicFolder()),
                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3");

    // As with the export chooser, the answer may come after the strip is gone.
    juce::Component::SafePointer<StemStrip> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->replacementChosen (chooser.getResult());
                              });
}

void StemStrip::replacementChosen (const juce::File& result)
{
    // Cancelling leaves the stem's present audio as it is.
    if (result == juce::File())
        return;

    // Read on a worker; the strip shows the share read meanwhile.
    processor.startStemImport (stemIndex, result);
}
}
