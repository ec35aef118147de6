#include "server/jobs/SongStore.h"
#include "server/Credentials.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <cmath>

namespace dvk::server
{
namespace
{
    bool readWhole (const juce::var& value, double low, double high, double& number)
    {
        if (! (value.isInt() || value.isInt64() || value.isDouble()) || value.isBool())
            return false;
        number = (double) value;
        return std::isfinite (number) && number >= low && number <= high && number == std::floor (number);
    }
}

juce::var SongRecipe::toJson() const
{
    auto* o = new juce::DynamicObject();
    juce::var json (o);
    o->setProperty ("account", account);
    o->setProperty ("seed", (juce::int64) seed);
    juce::Array<juce::var> seeds, levels;
    for (auto s : stemSeeds)
        seeds.add ((juce::int64) s);
    for (auto l : request.stemLevels)
        levels.add (l);
    o->setProperty ("stemSeeds", seeds);
    o->setProperty ("gainDb", gainDb);
    o->setProperty ("madeAt", madeAt);

    auto body = request.toJson();
    body.getDynamicObject()->setProperty ("stemLevels", levels);
    body.getDynamicObject()->setProperty ("brightness", request.brightness);
    body.getDynamicObject()->setProperty ("replacedDrumSounds", request.replacedDrumSounds);
    o->setProperty ("request", body);
    return json;
}

std::optional<SongRecipe> SongRecipe::fromJson (const juce::var& json)
{
    SongRecipe r;
    double number = 0.0;
    juce::String error;
    const auto body = json.getProperty ("request", {});
    if (! compose::parseSongRequest (body, r.request, error))
        return std::nullopt;

    if (! readWhole (json.getProperty ("account", {}), 0.0, 9.0e15, number))
        return std::nullopt;
    r.account = (juce::int64) number;
    if (! readWhole (json.getProperty ("seed", {}), 0.0, 4294967295.0, number))
        return std::nullopt;
    r.seed = (juce::uint32) number;
    if (! readWhole (json.getProperty ("madeAt", {}), 0.0, 9.0e15, number))
        return std::nullopt;
    r.madeAt = (juce::int64) number;

    auto* seeds = json.getProperty ("stemSeeds", {}).getArray();
    if (seeds == nullptr || seeds->size() != compose::numStems)
        return std::nullopt;
    for (int s = 0; s < compose::numStems; ++s)
    {
        if (! readWhole (seeds->getReference (s), 0.0, 4294967295.0, number))
            return std::nullopt;
        r.stemSeeds[(size_t) s] = (juce::uint32) number;
    }

    const double gain = json.getProperty ("gainDb", 0.0);
    r.gainDb = std::isfinite (gain) ? (float) juce::jlimit (-60.0, 40.0, gain) : 0.0f;

    if (auto* levels = body.getProperty ("stemLevels", {}).getArray(); levels != nullptr && levels->size() == compose::numStems)
        for (int s = 0; s < compose::numStems; ++s)
        {
            const double level = levels->getReference (s);
            r.request.stemLevels[(size_t) s] = std::isfinite (level) ? (float) juce::jlimit (0.0, 2.0, level) : 1.0f;
        }
    const double brightness = body.getProperty ("brightness", 0.0);
    r.request.brightness = std::isfinite (brightness) ? (float) juce::jlimit (-1.0, 1.0, brightness) : 0.0f;
    r.request.replacedDrumSounds = juce::jlimit (0, 1000, (int) body.getProperty ("replacedDrumSounds", 0));
    return r;
}

SongStore::SongStore (juce::File f, int max) : folder (std::move (f)), maxSongs (juce::jmax (1, max))
{
    dvk::platform::createPrivateFolder (folder);

    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
    {
        const auto id = file.getFileNameWithoutExtension();
        juce::String text;
        std::optional<SongRecipe> recipe;
        if (looksLikeToken (id.toStdString()) && dvk::platform::readTextFile (file, text))
            recipe = SongRecipe::fromJson (juce::JSON::parse (text));
        if (recipe)
            recipes[id] = std::move (*recipe);
        else
            file.deleteFile();   // broken or foreign: it could never be used
    }
}

juce::File SongStore::fileFor (const juce::String& songId) const
{
    return folder.getChildFile (songId + ".json");
}

bool SongStore::add (const juce::String& songId, const SongRecipe& recipe)
{
    // Ids become file names: only the service's own form is accepted.
    if (! looksLikeToken (songId.toStdString()))
        return false;
    if (! dvk::platform::writeTextReplacing (fileFor (songId), juce::JSON::toString (recipe.toJson(), true)))
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    recipes[songId] = recipe;
    while ((int) recipes.size() > maxSongs)
    {
        auto oldest = recipes.end();
        for (auto it = recipes.begin(); it != recipes.end(); ++it)
            if (it->first != songId && (oldest == recipes.end() || it->second.madeAt < oldest->second.madeAt))
                oldest = it;
        if (oldest == recipes.end())
            break;
        fileFor (oldest->first).deleteFile();
        recipes.erase (oldest);
    }
    return true;
}

std::optional<SongRecipe> SongStore::find (const juce::String& songId, juce::int64 account) const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = recipes.find (songId);
    if (found == recipes.end() || found->second.account != account)
        return std::nullopt;
    return found->second;
}

int SongStore::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) recipes.size();
}
}
