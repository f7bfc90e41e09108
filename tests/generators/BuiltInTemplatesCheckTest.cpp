#include "analysis/HarmonyChecker.h"
#include "generators/FourPartTemplate.h"
#include "generators/TemplateCollection.h"
#include "tools/progression/ProgressionReport.h"

#include <gtest/gtest.h>

namespace
{
// The findings of the harmony checker on a score, as check-progression reports them: errors
// (severity 4) and warnings (severity 3) as (id, label) pairs.
struct Findings
{
    std::vector<std::pair<int, std::string>> errors, warnings;
};

Findings checkerFindings (const menc::Score& score)
{
    Findings findings;
    const bool built = progression::runChecker (score, progression::romanComposition, [&findings] (HarmonyChecker& checker) {
        for (const auto& entry : checker.getEntries())
            for (int e = 0; e < entry.getErrorCount(); ++e)
            {
                const AnalysisError found = entry.getError (e);
                auto* list = found.severity == 4 ? &findings.errors : found.severity == 3 ? &findings.warnings : nullptr;
                if (list != nullptr)
                    list->emplace_back (found.id, found.getLabel (false).toStdString());
            }
    });
    if (! built)
        findings.errors.emplace_back (0, "the score could not be built");
    return findings;
}

// The warnings a group's progression asks for (listed in resources/templates/README.md): a
// Neapolitan in root position or in second inversion is atypical.
bool intendedWarning (const juce::String& group, int id)
{
    return id == 976 && (group == "N53" || group == "N64");
}

std::string describeTemplate (const juce::String& group, int index, KeyCodeValue key)
{
    return group.toStdString() + " gens[" + std::to_string (index) + "] in key " + std::to_string (key);
}

class BuiltInTemplatesCheck : public ::testing::TestWithParam<const char*>
{
};
} // namespace

// Every built-in template but the modulation's, in every key the generator may transpose it
// to (all fifteen key signatures allowed), holds only spelt notes inside the voice ranges and
// passes the checker without an error and without a warning its group does not intend; every
// group but the modulation's is offered.
TEST_P (BuiltInTemplatesCheck, NoErrorsInEveryKeyOfEverySignature)
{
    const BuiltInTemplates collection;
    juce::Array<juce::var> groups;
    collection.loadBuiltInCategory (GetParam(), groups);
    ASSERT_FALSE (groups.isEmpty()) << GetParam();
    const std::vector<int> everySignature { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    int checked = 0;
    for (const auto& group : groups)
    {
        const juce::String name = group["gengroup"].toString();
        const auto* gens = group["gens"].getArray();
        ASSERT_NE (gens, nullptr);
        for (int i = 0; i < gens->size(); ++i)
        {
            FourPartTemplate t ((*gens)[i], 1);
            ASSERT_TRUE (t.prepareTranspositions (everySignature)) << name;
            ASSERT_EQ (t.allowedKeys.size(), t.allowedIntervals.size());
            bool inC = false;
            for (size_t k = 0; k < t.allowedKeys.size(); ++k)
            {
                const std::string where = describeTemplate (name, i, t.allowedKeys[k]);
                inC = inC || t.allowedIntervals[k].isPerfectUnison();
                // Each note is spelt and sounds inside its voice's range (B#2 sounds as C3,
                // the tenor's lowest note).
                for (int v = 0; v < 4; ++v)
                    for (const PitchWord& written : t.voicePitches (v))
                    {
                        const PitchWord p = transposePitch (written, t.allowedIntervals[k]);
                        ASSERT_TRUE (p.isValid()) << where;
                        EXPECT_GE (p.midiNumber(), t.voiceRange (v)[0].midiNumber()) << where << " voice " << v;
                        EXPECT_LE (p.midiNumber(), t.voiceRange (v)[1].midiNumber()) << where << " voice " << v;
                    }
                auto score = t.generate (static_cast<int> (k));
                ASSERT_NE (score, nullptr) << where;
                const Findings findings = checkerFindings (*score);
                EXPECT_TRUE (findings.errors.empty())
                    << where << ": " << (findings.errors.empty() ? "" : findings.errors.front().second);
                for (const auto& [id, label] : findings.warnings)
                    EXPECT_TRUE (intendedWarning (name, id)) << where << ": warning " << id << " " << label;
                ++checked;
            }
            EXPECT_TRUE (inC) << name << " gens[" << i << "] is not offered in C";
        }
    }
    EXPECT_GT (checked, 0);
}

INSTANTIATE_TEST_SUITE_P (Categories, BuiltInTemplatesCheck,
                          ::testing::Values ("Augmented Sixths/", "Basic Progressions/", "Cadential Motions/",
                                             "Contrapuntal Expansions/", "Modal Mixtures/", "Neapolitans/", "Romans/",
                                             "Secondary Tonicizations/", "Six-Four Chords/", "Sketch Scores/"));
