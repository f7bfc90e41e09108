#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisToken.h"
#include "generators/FourPartTemplate.h"
#include "generators/TemplateCollection.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace
{
// The errors the harmony checker finds in a score, as check-progression reports them.
std::vector<std::string> checkerErrors (const menc::Score& score)
{
    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    menc::Music music (graph::analysisNodeFactory());
    const bool built = music.walk (score, true);
    std::vector<std::string> errors;
    if (built)
    {
        HarmonyChecker checker;
        checker.run (music, 274);
        const auto& entries = checker.getEntries();
        for (const auto& entry : entries)
            for (int e = 0; e < entry.getErrorCount(); ++e)
                if (entry.getError (e).severity == 4)
                    errors.push_back (entry.getError (e).getLabel (false).toStdString());
    }
    std::cout.rdbuf (standardOutput);
    if (! built)
        errors.push_back ("the score could not be built");
    return errors;
}

std::string describeTemplate (const juce::String& group, int index, KeyCodeValue key)
{
    return group.toStdString() + " gens[" + std::to_string (index) + "] in key " + std::to_string (key);
}

class BuiltInTemplatesCheck : public ::testing::TestWithParam<const char*>
{
};
} // namespace

// Every built-in template but the modulation's, in C and in one drawn key, passes the checker
// without an error, and every group but the modulation's is offered.
TEST_P (BuiltInTemplatesCheck, NoErrorsInCAndInADrawnKey)
{
    const BuiltInTemplates collection;
    juce::Array<juce::var> groups;
    collection.loadBuiltInCategory (GetParam(), groups);
    ASSERT_FALSE (groups.isEmpty()) << GetParam();
    RandomSource random (juce::String (GetParam()).hashCode64());
    const std::vector<int> everySignature { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    int checked = 0;
    for (const auto& group : groups)
    {
        const juce::String name = group["gengroup"].toString();
        const auto* gens = group["gens"].getArray();
        ASSERT_NE (gens, nullptr);
        for (int i = 0; i < gens->size(); ++i)
        {
            FourPartTemplate t ((*gens)[i], random.nextSeed());
            ASSERT_TRUE (t.prepareTranspositions (everySignature)) << name;
            // Each voice lies in its range in C.
            for (int v = 0; v < 4; ++v)
            {
                EXPECT_GE (FourPartTemplate::lowestPitch (t.voicePitches (v)), t.voiceRange (v)[0]) << name;
                EXPECT_LE (FourPartTemplate::highestPitch (t.voicePitches (v)), t.voiceRange (v)[1]) << name;
            }
            int inC = -1;
            for (size_t k = 0; k < t.allowedIntervals.size(); ++k)
                if (t.allowedIntervals[k].isPerfectUnison())
                    inC = static_cast<int> (k);
            ASSERT_GE (inC, 0) << name;
            const int drawn = random.nextInt (static_cast<int> (t.allowedKeys.size()));
            for (const int k : { inC, drawn })
            {
                auto score = t.generate (k);
                ASSERT_NE (score, nullptr) << describeTemplate (name, i, t.allowedKeys[static_cast<size_t> (k)]);
                const auto errors = checkerErrors (*score);
                EXPECT_TRUE (errors.empty()) << describeTemplate (name, i, t.allowedKeys[static_cast<size_t> (k)]) << ": "
                                             << (errors.empty() ? "" : errors.front());
                ++checked;
            }
        }
    }
    EXPECT_GT (checked, 0);
}

INSTANTIATE_TEST_SUITE_P (Categories, BuiltInTemplatesCheck,
                          ::testing::Values ("Augmented Sixths/", "Basic Progressions/", "Cadential Motions/",
                                             "Contrapuntal Expansions/", "Modal Mixtures/", "Neapolitans/", "Romans/",
                                             "Secondary Tonicizations/", "Six-Four Chords/", "Sketch Scores/"));
