/*
 * Makes a file on a pool thread ahead of need and hands it over once. isReady() compares the
 * present stamp with that of the last write and queues a job when they differ; the job leaves its
 * file in the shared State, and take() moves it out. Owner and job each hold the State, whose lock
 * guards its fields, while files are made and deleted outside that lock.
 */
#include "processor/project/PreparedExportFile.h"

namespace dvk
{
    /** Shared with the write in flight, which may end after its owner. */
    struct PreparedExportFile::State
    {
        juce::CriticalSection lock;
        bool writing = false;
        bool written = false;     // a write for madeFor ended, its file not taken yet
        bool abandoned = false;   // the owner is gone
        juce::String madeFor;
        juce::File file;
    };

    namespace
    {
        void removeUntaken (const juce::File& file)
        {
            if (file != juce::File())
                file.deleteFile();
        }
    }

    PreparedExportFile::PreparedExportFile (juce::ThreadPool& p, std::function<juce::String()> stampOfContent,
                                            std::function<juce::File()> writeFile)
        : pool (p), stamp (std::move (stampOfContent)), write (std::move (writeFile)), state (std::make_shared<State>())
    {
    }

    PreparedExportFile::~PreparedExportFile()
    {
        juce::File untaken;
        {
            const juce::ScopedLock sl (state->lock);
            state->abandoned = true;
            std::swap (untaken, state->file);
        }
        removeUntaken (untaken);
    }

    bool PreparedExportFile::isReady()
    {
        const auto wanted = stamp();
        juce::File stale;
        {
            const juce::ScopedLock sl (state->lock);
            // An empty file counts as ready: that write had nothing to make, and repeating it for
            // the same stamp would go on at every call. A file gone from the disk is written
            // again.
            if (state->written && state->madeFor == wanted
                && (state->file == juce::File() || state->file.existsAsFile()))
                return true;

            // A running write is not cancelled when the stamp moves on. If it began for "A" and
            // the stamp is now "B", a call after its end finds the mismatch, removes A's file and
            // queues B.
            if (state->writing)
                return false;

            // Set before the job is queued, so a call made while it still waits in the pool adds
            // no second one.
            state->writing = true;
            state->written = false;
            std::swap (stale, state->file);
        }
        removeUntaken (stale);

        pool.addJob ([s = state, makeFile = write, wanted] {
            {
                const juce::ScopedLock sl (s->lock);
                if (s->abandoned)
                {
                    s->writing = false;
                    return;
                }
            }

            auto made = makeFile();
            {
                const juce::ScopedLock sl (s->lock);
                s->writing = false;
                // Asked again because the owner may go during makeFile(): its destructor has then
                // already emptied the State, and only this job can remove the new file.
                if (! s->abandoned)
                {
                    s->file = made;
                    s->madeFor = wanted;
                    s->written = true;
                    return;
                }
            }
            removeUntaken (made);
        });

        return false;
    }

    juce::File PreparedExportFile::take()
    {
        const auto wanted = stamp();
        juce::File made;
        bool current = false;
        {
            const juce::ScopedLock sl (state->lock);
            if (! state->written)
                return {};

            // Must fall with the file: left true beside an emptied file, it would read in
            // isReady() as a write that had nothing to make.
            state->written = false;
            current = state->madeFor == wanted;
            std::swap (made, state->file);
        }

        // Audio that changed since the write began is not offered: its file goes.
        if (! current)
        {
            removeUntaken (made);
            return {};
        }
        return made.existsAsFile() ? made : juce::File();
    }

    bool PreparedExportFile::isWriting() const
    {
        const juce::ScopedLock sl (state->lock);
        return state->writing;
    }
}   // namespace dvk
