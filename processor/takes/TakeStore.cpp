/*
 * Names, writes, reads and prunes the folders that hold takes. The per-take paths are formed
 * through getTakeFolder, which yields an empty File unless the id has the exact digit-and-dash
 * form. Audio is written through a temporary file that replaces the target at the end, and a read
 * hands over its result only once it has fully succeeded. The modification time of take.xml serves
 * as a take's age, both for comparing two takes and for choosing which folders pruning deletes.
 */
#include "processor/takes/TakeStore.h"
#include "platform/Paths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace dvk::takes
{
    namespace
    {
        // Eight date digits, six time digits, five number digits and two dashes: 8 + 6 + 5 + 2 =
        // 21.
        constexpr int takeIdLength = 21;

        juce::int64 getTakeXmlTime (const juce::File& folder)
        {
            auto xml = folder.getChildFile ("take.xml");
            // A folder without take.xml gets time 0 and so sorts as the oldest.
            return xml.existsAsFile() ? xml.getLastModificationTime().toMilliseconds() : 0;
        }

        // The framework's float-to-integer path scales by 2^31 - 1 and then drops the low
        // byte, which turns some 24-bit values into their neighbour. Rounding to 24 bits
        // here makes every sample that a 24-bit file can hold come back exactly.
        bool writeAs24Bit (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, float gain)
        {
            constexpr int chunk = 16384;
            const int channels = buffer.getNumChannels();
            const int total = buffer.getNumSamples();

            juce::HeapBlock<int> data ((size_t) channels * chunk);
            // The extra last entry stays null: it ends the channel list for the writer.
            std::vector<const int*> pointers ((size_t) channels + 1, nullptr);
            for (int c = 0; c < channels; ++c)
                pointers[(size_t) c] = data + (size_t) c * chunk;

            for (int start = 0; start < total; start += chunk)
            {
                const int num = juce::jmin (chunk, total - start);

                for (int c = 0; c < channels; ++c)
                {
                    auto* in = buffer.getReadPointer (c, start);
                    auto* out = data + (size_t) c * chunk;

                    for (int i = 0; i < num; ++i)
                    {
                        // NaN and infinity become silence, because lround has no usable result for
                        // them.
                        const float v = std::isfinite (in[i]) ? in[i] * gain : 0.0f;
                        // Full scale is 2^23 steps: 0.5 gives 4194304, while 1.0 gives 8388608 and
                        // is limited to 8388607. The factor 256 then moves the value into the
                        // upper 24 bits of the int, where the writer expects it, so 8388607
                        // becomes 2147483392.
                        const auto k = juce::jlimit (-8388608L, 8388607L, std::lround ((double) v * 8388608.0));
                        out[i] = (int) (k * 256);
                    }
                }

                if (! writer.write (pointers.data(), num))
                    return false;
            }

            return true;
        }

        juce::int64 getFolderSize (const juce::File& folder)
        {
            juce::int64 total = 0;

            // Links are not followed, so files outside the take do not count toward its size.
            for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
                total += juce::jmax ((juce::int64) 0, f.getSize());

            return total;
        }
    }

    juce::File getTakesFolder()
    {
        auto appData = dvk::platform::getAppDataFolder();
        return appData == juce::File() ? juce::File() : appData.getChildFile ("takes");
    }

    bool isValidTakeId (const juce::String& takeId)
    {
        if (takeId.length() != takeIdLength)
            return false;

        for (int i = 0; i < takeIdLength; ++i)
        {
            auto c = takeId[i];
            // Dashes belong at positions 8 and 15, as in "20240131-235959-00042". Only the form is
            // checked, so a month of 99 passes, but no dot or path separator can.
            const bool ok = (i == 8 || i == 15) ? c == '-' : (c >= '0' && c <= '9');
            if (! ok)
                return false;
        }

        return true;
    }

    juce::File getTakeFolder (const juce::String& takeId)
    {
        auto folder = getTakesFolder();
        if (! isValidTakeId (takeId) || folder == juce::File())
            return {};

        return folder.getChildFile (takeId);
    }

    juce::File getTakeXmlFile (const juce::String& takeId)
    {
        auto folder = getTakeFolder (takeId);
        return folder == juce::File() ? juce::File() : folder.getChildFile ("take.xml");
    }

    juce::File getTakeAudioFile (const juce::String& takeId, int stemIndex)
    {
        auto folder = getTakeFolder (takeId);
        if (folder == juce::File())
            return {};

        return folder.getChildFile (stemIndex < 0 ? juce::String ("master.flac")
                                                  : "stem" + juce::String (stemIndex) + ".flac");
    }

    bool isTakeComplete (const juce::String& takeId)
    {
        if (! isValidTakeId (takeId))
            return false;

        return getTakeXmlFile (takeId).existsAsFile() && getTakeAudioFile (takeId, -1).existsAsFile();
    }

    juce::String formatTakeId (juce::Time localTime, int number)
    {
        // The limit of 65535 keeps the number within five digits, so the id has the length
        // isValidTakeId asks for; 42 becomes "00042".
        return localTime.formatted ("%Y%m%d-%H%M%S") + "-"
             + juce::String (juce::jlimit (0, 65535, number)).paddedLeft ('0', 5);
    }

    juce::String createTakeId()
    {
        // Two ids made in the same second must not draw the same number, and an id must
        // never name a folder that is already there: the numbers handed out in the current
        // second are remembered, and a draw that is taken is drawn again.
        static std::mutex lock;
        static juce::String currentSecond;
        static std::set<int> usedThisSecond;

        const std::lock_guard<std::mutex> guard (lock);

        for (;;)
        {
            auto now = juce::Time::getCurrentTime();
            auto second = now.formatted ("%Y%m%d-%H%M%S");

            // The second is part of the id, so numbers used in another second cannot clash and are
            // forgotten.
            if (second != currentSecond)
            {
                currentSecond = second;
                usedThisSecond.clear();
            }

            while ((int) usedThisSecond.size() < 65536)
            {
                auto number = juce::Random::getSystemRandom().nextInt (65536);
                // The number is remembered before the folder check, so one whose folder exists is
                // not tried again in this second, and the loop ends after 65536 distinct draws.
                if (! usedThisSecond.insert (number).second)
                    continue;

                auto id = formatTakeId (now, number);
                auto folder = getTakeFolder (id);

                // Without a takes folder there is nothing on disk to clash with, so the remembered
                // numbers alone decide.
                if (folder == juce::File() || ! folder.exists())
                    return id;
            }

            // Every number of this second is taken: wait for the next second.
            juce::Thread::sleep (20);
        }
    }

    bool writeFlac (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, float gain)
    {
        // The negated comparison also refuses a NaN rate, for which "sampleRate <= 0.0" would be
        // false; isfinite catches infinity.
        if (buffer.getNumSamples() < 1 || buffer.getNumChannels() < 1 || ! (sampleRate > 0.0)
            || file.getFullPathName().isEmpty() || ! std::isfinite (sampleRate))
            return false;

        // The folder has to exist first, because the temporary file is created beside the target.
        if (! dvk::platform::createPrivateFolder (file.getParentDirectory()))
            return false;

        dvk::platform::tightenPrivateFolders (file.getParentDirectory());
        // Its destructor removes the temporary file, which covers each early return below.
        juce::TemporaryFile temp (file);

        {
            auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 32768);
            if (! stream->openedOk())
                return false;
            // Done while the file is still empty, so access is already restricted when the audio
            // goes in.
            if (dvk::platform::isPrivateLocation (file) && ! dvk::platform::makeFilePrivate (temp.getFile()))
                return false;

            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), sampleRate,
                                                                                   (unsigned int) buffer.getNumChannels(),
                                                                                   24, {}, 0));
            if (writer == nullptr)
                return false;   // the stream is still ours and closes here

            stream.release();   // the writer owns it now

            if (! writeAs24Bit (*writer, buffer, gain))
                return false;
        }   // the writer finishes the FLAC stream and closes the file here

        // Has to come after the block above: before the writer is gone the FLAC data is
        // incomplete, and Windows can refuse to replace a file that is still open.
        return temp.overwriteTargetFileWithTemporary();
    }

    bool readFlac (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return false;

        auto stream = file.createInputStream();
        if (stream == nullptr)
            return false;

        juce::FlacAudioFormat flac;
        // The reader takes over the stream; true has it deleted even when the data turns out not
        // to be FLAC.
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (stream.release(), true));

        // AudioBuffer counts samples as int, so a longer file is refused instead of having its
        // length cut by the cast below.
        if (reader == nullptr || reader->lengthInSamples <= 0
            || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
            return false;

        const int numChannels = reader->numChannels == 0 ? 1 : (int) juce::jmin ((unsigned int) 2, reader->numChannels);
        const int numSamples = (int) reader->lengthInSamples;

        juce::AudioBuffer<float> read;

        try
        {
            // The length comes from the file's header and may ask for more memory than there is;
            // that ends as a failed read, not as an exception in the caller.
            read.setSize (numChannels, numSamples);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }

        read.clear();
        if (! reader->read (read.getArrayOfWritePointers(), numChannels, 0, numSamples))
            return false;

        // The caller's buffer and rate are first touched here, after the last step that can fail.
        buffer = std::move (read);
        sampleRate = reader->sampleRate;
        return true;
    }

    bool isNewerTake (const juce::File& a, const juce::File& b)
    {
        // Strictly greater, so of two takes with equal times neither is newer.
        return getTakeXmlTime (a) > getTakeXmlTime (b);
    }

    void pruneTakes (const juce::String& currentTakeId)
    {
        auto takes = getTakesFolder();
        if (takes == juce::File() || ! takes.isDirectory())
            return;

        struct Entry
        {
            juce::File folder;
            juce::int64 time;
        };

        std::vector<Entry> entries;
        // Times are read once, before sorting: the order must not shift while the sort compares,
        // even if a take.xml is being rewritten.
        for (auto& folder : takes.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            entries.push_back ({ folder, getTakeXmlTime (folder) });

        // Newest first; among equal times the later name (a later id) first.
        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
        {
            if (a.time != b.time)
                return a.time > b.time;
            return a.folder.getFileName() > b.folder.getFileName();
        });

        juce::int64 total = 0;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto& folder = entries[i].folder;
            auto size = getFolderSize (folder);

            const bool isCurrent = currentTakeId.isNotEmpty() && folder.getFileName() == currentTakeId;
            // The newest folder stays even if it alone is over the limit. With a limit of 1536 MiB
            // and sizes 600, 500, 600 and 300 MiB, the first two make 1100, the third would make
            // 1700 and goes, and the fourth makes 1400 and stays.
            const bool fits = (int) i < pruneCountLimit && (i == 0 || total + size <= pruneSizeLimit);

            // Only kept folders add to the total, so a deleted one leaves room for a smaller,
            // older one. The current take counts even when it is past the fourth place.
            if (isCurrent || fits)
                total += size;
            else
                folder.deleteRecursively (false);
        }
    }
}
