#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The random dealers of the exercise generators. Every generator run draws from one
// RandomSource: its note and octave choices directly, and each bag and weighted choice from
// a source of its own seeded by it. A source made without a seed is seeded randomly, so
// that the application gives new exercises on every run; a seeded source repeats its
// draws exactly, which is what the tests and the exercise tool rely on.
class RandomSource
{
public:
    // Seeded randomly.
    RandomSource();
    explicit RandomSource (juce::int64 seed);

    // An integer in 0..n-1; 0 for n <= 0.
    int nextInt (int n);
    // A value in [0, 1).
    double nextDouble();
    // The seed for a bag or weighted choice made during the run.
    juce::int64 nextSeed();

    juce::int64 getSeed() const noexcept { return seed; }

private:
    juce::int64 seed;
    juce::Random random;
};

// Fisher-Yates shuffle in place: for i from size - 1 down to 1, swaps values[i] with
// values[random.nextInt (i + 1)].
void shuffle (std::vector<int>& values, RandomSource& random);

// Deals list indices (or given values) once per round, each round in a fresh random order.
struct ShuffleBag
{
    // A bag over 0..n-1 with a source of its own, seeded randomly or from the seed.
    explicit ShuffleBag (int n);
    ShuffleBag (int n, juce::int64 seed);
    // A bag over the given values.
    ShuffleBag (std::vector<int> givenValues, juce::int64 seed);

    // n below 0 counts as 0; appends 0..n-1 to the values and sets position = n, so that
    // the first draw shuffles.
    void reset (int n);
    // The next value; when a round is used up the values are shuffled afresh, and with
    // avoidRepeat (and more than one value) the new round never starts with the value dealt
    // last. An empty bag deals 0.
    int draw (bool avoidRepeat);

    RandomSource random;
    std::vector<int> values;
    int position = 0;
    int last = -1;
};

// One of a few integers drawn by weight.
struct WeightedChoice
{
    // The weights need not sum to 1; a value's chance is its weight over the total.
    WeightedChoice (std::vector<int> values, const std::vector<double>& weights, juce::int64 seed);

    // The first value whose cumulative share exceeds a uniform draw; 0 when none does.
    int draw();

    std::vector<int> values;
    std::vector<double> cumulative;
    RandomSource random;
};
