// Damages an input, in the same way for the same seed.
#pragma once

#include <random>
#include <string>
#include <vector>

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}

    // A few edits that may change the length. `words` are those that mean something in this kind of text.
    std::string Text(std::string text, const std::vector<std::string>& words = {});

    // A few edits that keep the length. `fields` are the offsets of the numbers that steer the reader.
    std::string Record(std::string bytes, const std::vector<size_t>& fields);

    size_t Below(size_t limit) { return m_random() % limit; }

    template <class Range>
    const auto& OneOf(const Range& range)
    {
        return range[Below(std::size(range))];
    }

private:
    void EditText(std::string& text, const std::vector<std::string>& words);
    void EditRecord(std::string& bytes, const std::vector<size_t>& fields);

    std::mt19937 m_random;
};
