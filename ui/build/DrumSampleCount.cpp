// The embedded one-shots are counted here, apart from the rest of the drum import: the
// engine's drum kit header and the music model's drum header each declare the category count.
#include "ui/build/DrumSampleImport.h"

#include "engine/drums/DrumKit.h"

#include "BinaryData.h"

#include <array>

namespace dvk::drums
{
int countBuiltInSamples (int category)
{
    static const std::array<int, numCategories> counts = []
    {
        std::array<int, numCategories> result {};
        for (int c = 0; c < numCategories; ++c)
        {
            const auto prefix = getSamplePrefix (c);
            if (prefix.isEmpty())
                continue;

            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
                if (auto* fileName = BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]))
                    if (juce::String::fromUTF8 (fileName).toLowerCase().startsWith (prefix))
                        ++result[(size_t) c];
        }
        return result;
    }();

    if (category < 0 || category >= numCategories)
        return 0;

    return counts[(size_t) category];
}
} // namespace dvk::drums
