/*
 * Checks the leftward search for the key that governs a token. findPreviousAnalysisToken steps
 * from island to island, and keyInEffectAt looks at the token itself and then at its predecessors
 * until a direct key or a pivot's second key answers. Each test builds an AnalysisRow and writes
 * entries straight into its tokens, so the later lines of a test depend on the state left by the
 * earlier ones.
 */
#include "AnalysisRowFixture.h"
#include "analysis/graph/KeyInEffect.h"

#include <gtest/gtest.h>

using namespace analysistest;

TEST (KeyInEffect, PreviousTokenSkipsIslandsWithoutTokensAndLockedTokens)
{
    // Islands 1 and 4 carry no token, so a step from 5 lands on 3 and a step from 2 lands on 0.
    AnalysisRow row ({ true, false, true, true, false, true });
    auto& t = row.tokens;

    EXPECT_EQ (findPreviousAnalysisToken (t[5], false), t[3]);
    EXPECT_EQ (findPreviousAnalysisToken (t[3], false), t[2]);
    EXPECT_EQ (findPreviousAnalysisToken (t[2], false), t[0]);
    EXPECT_EQ (findPreviousAnalysisToken (t[0], false), nullptr);

    t[3]->analysisLocked = true;
    t[2]->analysisLocked = true;
    // Passing true skips locked tokens: with 3 and 2 locked the search from 5 goes on to 0, while
    // false still stops at 3.
    EXPECT_EQ (findPreviousAnalysisToken (t[5], true), t[0]);
    EXPECT_EQ (findPreviousAnalysisToken (t[5], false), t[3]);
    t[0]->analysisLocked = true;
    EXPECT_EQ (findPreviousAnalysisToken (t[5], true), nullptr);
}

TEST (KeyInEffect, DirectKeysAndPivotsAlongTheRow)
{
    AnalysisRow row (4);
    auto& t = row.tokens;
    const KeyCodeValue cMajor = keyOf (Letter::C, Mode::major), gMajor = keyOf (Letter::G, Mode::major);

    // Nothing anywhere.
    EXPECT_EQ (keyInEffectAt (t[3], KeySource::automaticOrOverride), KeyCode::none);

    // The search begins at the token asked about, so the direct key on token 0 governs token 0 as
    // well as those to its right.
    t[0]->automaticAnalysis = entryInKey (cMajor);
    for (auto* token : t)
        EXPECT_EQ (keyInEffectAt (token, KeySource::automaticOrOverride), cMajor);

    // A pivot into G on token 1 counts from token 2 on, not on the pivot itself.
    AnalysisEntry pivot;
    pivot.setSecondKey (PitchClasses::make (Letter::G, Accidental::natural), Mode::major);
    pivot.addTonicization (AnalysisEntry::pivot);
    t[1]->automaticAnalysis = pivot;
    EXPECT_EQ (keyInEffectAt (t[1], KeySource::automaticOrOverride), cMajor);
    EXPECT_EQ (keyInEffectAt (t[2], KeySource::automaticOrOverride), gMajor);
    EXPECT_EQ (keyInEffectAt (t[3], KeySource::automaticOrOverride), gMajor);

    // A direct key nearer than the pivot wins; a key without the direct flag does not count.
    AnalysisEntry keyOnly;
    keyOnly.setKey (keyOf (Letter::D, Mode::minor));
    t[3]->automaticAnalysis = keyOnly;
    // D minor is passed over on token 3 itself, token 2 is still empty, and the pivot on token 1
    // answers.
    EXPECT_EQ (keyInEffectAt (t[3], KeySource::automaticOrOverride), gMajor);
    t[2]->automaticAnalysis = entryInKey (keyOf (Letter::E, Mode::minor));
    EXPECT_EQ (keyInEffectAt (t[3], KeySource::automaticOrOverride), keyOf (Letter::E, Mode::minor));
}

TEST (KeyInEffect, WhichEntryIsConsulted)
{
    AnalysisRow row (1);
    auto& token = *row.tokens[0];
    const KeyCodeValue d = keyOf (Letter::D, Mode::major), e = keyOf (Letter::E, Mode::major),
                       f = keyOf (Letter::F, Mode::major);
    token.automaticAnalysis = entryInKey (d);
    token.automaticAnalysis.setSonorityNumber (0);
    token.overrideAnalysis = entryInKey (e);
    token.studentAnalysis = entryInKey (f);
    token.role = 1; // the displayed entry: the student's, as the token is independent

    // Three different keys on one token show which entry was read. Source 2 reads the computed
    // entry even while an override is set; automaticOrOverride reaches it only after the override
    // is cleared.
    EXPECT_EQ (keyInEffectAt (&token, KeySource::forRole), f);
    EXPECT_EQ (keyInEffectAt (&token, KeySource::automaticOrOverride), e);
    EXPECT_EQ (keyInEffectAt (&token, 2), d);
    token.overrideAnalysis.clear();
    EXPECT_EQ (keyInEffectAt (&token, KeySource::automaticOrOverride), d);
}

TEST (KeyInEffect, EmptyModeDefaultsToMajorWithATraceLine)
{
    AnalysisRow row (3);
    auto& t = row.tokens;
    AnalysisEntry direct;
    direct.setKeyParts (PitchClasses::make (Letter::C, Accidental::natural), Mode::none);
    direct.addTonicization (AnalysisEntry::direct);
    t[0]->automaticAnalysis = direct;
    // The trace counts sonorities from one, so the stored 0 prints as 1 and the 6 further down as
    // 7.
    t[0]->automaticAnalysis.setSonorityNumber (0);

    testing::internal::CaptureStdout();
    EXPECT_EQ (keyInEffectAt (t[0], 2), keyOf (Letter::C, Mode::major));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Sonority 1: empty direct mode defaulted to major:C-MAJOR\n");

    AnalysisEntry pivot;
    pivot.setSecondKey (PitchClasses::make (Letter::B, Accidental::flat), Mode::none);
    pivot.addTonicization (AnalysisEntry::pivot);
    t[1]->automaticAnalysis = pivot;
    t[1]->automaticAnalysis.setSonorityNumber (6);
    testing::internal::CaptureStdout();
    // Asked from token 2, because a pivot does not govern its own token; the trace still names the
    // pivot's sonority.
    EXPECT_EQ (keyInEffectAt (t[2], 2), keyOf (Letter::B, Mode::major, Accidental::flat));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Sonority 7: empty pivot mode defaulted to major:Bb-MAJOR\n");
}

TEST (KeyInEffect, DamagedGraphsEndAndMissingIslandsGiveNothing)
{
    // The row runs in a circle: its first island has the last as left neighbour.
    AnalysisRow row (5);
    // Going left from token 2 now visits 1, 0, 4, 3 and comes back to 2, so the search must end by
    // itself when it finds nothing.
    row.islands.back()->addLink (row.islands.front(), graph::PartWiseLink, graph::forward);
    EXPECT_EQ (keyInEffectAt (row.tokens[2], KeySource::automaticOrOverride), KeyCode::none);
    EXPECT_EQ (findPreviousAnalysisToken (row.tokens[0], false), row.tokens[4]);
    for (auto* token : row.tokens)
        token->analysisLocked = true;
    EXPECT_EQ (findPreviousAnalysisToken (row.tokens[2], true), nullptr);
    // The circle still finds a key behind the start.
    row.tokens[3]->automaticAnalysis = entryInKey (keyOf (Letter::A, Mode::minor));
    EXPECT_EQ (keyInEffectAt (row.tokens[1], KeySource::automaticOrOverride), keyOf (Letter::A, Mode::minor));

    // A token that hangs from no island.
    graph::AnalysisToken loose;
    loose.automaticAnalysis = entryInKey (keyOf (Letter::F, Mode::major));
    EXPECT_EQ (findPreviousAnalysisToken (&loose, false), nullptr);
    // The token's own entry is read before any neighbour is needed, so a direct key is found even
    // without an island.
    EXPECT_EQ (keyInEffectAt (&loose, 2), keyOf (Letter::F, Mode::major));
    loose.automaticAnalysis.clear();
    EXPECT_EQ (keyInEffectAt (&loose, 2), KeyCode::none);
    EXPECT_EQ (findPreviousAnalysisToken (nullptr, false), nullptr);
    EXPECT_EQ (keyInEffectAt (nullptr, 0), KeyCode::none);
}
