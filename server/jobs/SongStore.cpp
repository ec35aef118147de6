#include "server/jobs/SongStore.h"
#include "server/Credentials.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateRead.h"
#include "platform/TextFile.h"

#include <cmath>

namespace dvk::server
{
namespace
{
    // The names in a stored recipe; the request's own members come from the request.
    const juce::Identifier accountKey            { "account" };
    const juce::Identifier seedKey               { "seed" };
    const juce::Identifier stemSeedsKey          { "stemSeeds" };
    const juce::Identifier gainDbKey             { "gainDb" };
    const juce::Identifier madeAtKey             { "madeAt" };
    const juce::Identifier requestKey            { "request" };
    const juce::Identifier stemLevelsKey         { "stemLevels" };
    const juce::Identifier brightnessKey         { "brightness" };
    const juce::Identifier replacedDrumSoundsKey { "replacedDrumSounds" };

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
    o->setProperty (accountKey, account);
    o->setProperty (seedKey, (juce::int64) seed);
    juce::Array<juce::var> seeds, levels;
    for (auto s : stemSeeds)
        seeds.add ((juce::int64) s);
    for (auto l : request.stemLevels)
        levels.add (l);
    o->setProperty (stemSeedsKey, seeds);
    o->setProperty (gainDbKey, gainDb);
    o->setProperty (madeAtKey, madeAt);

    auto body = request.toJson();
    body.getDynamicObject()->setProperty (stemLevelsKey, levels);
    body.getDynamicObject()->setProperty (brightnessKey, request.brightness);
    body.getDynamicObject()->setProperty (replacedDrumSoundsKey, request.replacedDrumSounds);
    o->setProperty (requestKey, body);
    return json;
}

std::optional<SongRecipe> SongRecipe::fromJson (const juce::var& json)
{
    SongRecipe r;
    double number = 0.0;
    juce::String error;
    const auto body = json.getProperty (requestKey, {});
    if (! compose::parseSongRequest (body, r.request, error))
        return std::nullopt;

    if (! readWhole (json.getProperty (accountKey, {}), 0.0, 9.0e15, number))
        return std::nullopt;
    r.account = (juce::int64) number;
    if (! readWhole (json.getProperty (seedKey, {}), 0.0, 4294967295.0, number))
        return std::nullopt;
    r.seed = (juce::uint32) number;
    if (! readWhole (json.getProperty (madeAtKey, {}), 0.0, 9.0e15, number))
        return std::nullopt;
    r.madeAt = (juce::int64) number;

    auto* seeds = json.getProperty (stemSeedsKey, {}).getArray();
    if (seeds == nullptr || seeds->size() != compose::numStems)
        return std::nullopt;
    for (int s = 0; s < compose::numStems; ++s)
    {
        if (! readWhole (seeds->getReference (s), 0.0, 4294967295.0, number))
            return std::nullopt;
        r.stemSeeds[(size_t) s] = (juce::uint32) number;
    }

    r.gainDb = dvk::state::readFloat (json.getProperty (gainDbKey, {}), 0.0f, -60.0f, 40.0f);

    if (auto* levels = body.getProperty (stemLevelsKey, {}).getArray(); levels != nullptr && levels->size() == compose::numStems)
        for (int s = 0; s < compose::numStems; ++s)
            r.request.stemLevels[(size_t) s] = dvk::state::readFloat (levels->getReference (s), 1.0f, 0.0f, 2.0f);
    r.request.brightness = dvk::state::readFloat (body.getProperty (brightnessKey, {}), 0.0f, -1.0f, 1.0f);
    r.request.replacedDrumSounds = dvk::state::readInt (body.getProperty (replacedDrumSoundsKey, {}), 0, 0, 1000);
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
