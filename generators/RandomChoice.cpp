/*
 * Draws random integers in three ways: evenly, in shuffled rounds, or by weight. Each ShuffleBag
 * and WeightedChoice owns its RandomSource, so draws from one do not shift the sequence of
 * another.
 */
#include "generators/RandomChoice.h"

#include <utility>

// Delegates so that getSeed() also reports a randomly chosen seed.
RandomSource::RandomSource() : RandomSource (juce::Random().nextInt64()) {}

RandomSource::RandomSource (juce::int64 seedValue) : seed (seedValue), random (seedValue) {}

int RandomSource::nextInt (int n)
{
    return n <= 0 ? 0 : random.nextInt (n);
}

double RandomSource::nextDouble()
{
    return random.nextDouble();
}

juce::int64 RandomSource::nextSeed()
{
    return random.nextInt64();
}

void shuffle (std::vector<int>& values, RandomSource& random)
{
    for (int i = static_cast<int> (values.size()) - 1; i >= 1; --i)
    {
        const int j = random.nextInt (i + 1);
        std::swap (values[static_cast<size_t> (i)], values[static_cast<size_t> (j)]);
    }
}

ShuffleBag::ShuffleBag (int n) : ShuffleBag (n, juce::Random().nextInt64()) {}

ShuffleBag::ShuffleBag (int n, juce::int64 seed) : random (seed)
{
    reset (n);
}

ShuffleBag::ShuffleBag (std::vector<int> givenValues, juce::int64 seed)
    : random (seed), values (std::move (givenValues))
{
    // Marks the round as used up, so the first draw shuffles the given values too.
    position = static_cast<int> (values.size());
}

void ShuffleBag::reset (int n)
{
    n = std::max (n, 0);
    for (int i = 0; i < n; ++i)
        values.push_back (i);
    position = n;
}

int ShuffleBag::draw (bool avoidRepeat)
{
    const int n = static_cast<int> (values.size());
    if (position >= n)
    {
        shuffle (values, random);
        // With 2 dealt last, a new round 2, 0, 1 becomes 1, 0, 2.
        if (avoidRepeat && n > 1 && values.front() == last)
            std::swap (values.front(), values.back());
        position = 0;
    }
    const int result = n == 0 ? 0 : values[static_cast<size_t> (position)];
    position += 1;
    last = result;
    return result;
}

// Weights 1 and 3 give sums 1 and 4, then shares 0.25 and 1.0. A value without a weight counts as
// 0 and is not drawn.
WeightedChoice::WeightedChoice (std::vector<int> valueList, const std::vector<double>& weights, juce::int64 seed)
    : values (std::move (valueList)), random (seed)
{
    double sum = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        sum += i < weights.size() ? weights[i] : 0.0;
        cumulative.push_back (sum);
    }
    // Avoids dividing by zero; the sums then stay 0 and draw() returns 0.
    if (sum > 0.0)
        for (double& c : cumulative)
            c /= sum;
}

int WeightedChoice::draw()
{
    const double x = random.nextDouble();
    for (size_t i = 0; i < cumulative.size(); ++i)
        if (x < cumulative[i])
            return values[i];
    return 0;
}
