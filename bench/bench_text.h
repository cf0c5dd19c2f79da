// Text for the benches: words of a Zipf-like vocabulary in sentences, the
// same on every run.
#ifndef BENCH_TEXT_H
#define BENCH_TEXT_H

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench_text {

class Words {
public:
    Words() : m_rng(1)
    {
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            for (int letters = 2 + int(m_rng() % 9); letters > 0; --letters)
                word += char('a' + m_rng() % 26);
            m_vocabulary.push_back(word);
        }
    }

    // Appends words until the text holds at least size bytes.
    void AppendUpTo(std::string &text, size_t size)
    {
        while (text.size() < size) {
            text += m_vocabulary[size_t(std::pow(m_uniform(m_rng), 3.0) * 2999)];
            text += m_rng() % 12 == 0 ? ".\n" : " ";
        }
    }

    // A length drawn between low and low + spread.
    size_t Length(size_t low, size_t spread) { return low + m_rng() % spread; }

private:
    std::mt19937 m_rng;
    std::vector<std::string> m_vocabulary;
    std::uniform_real_distribution<double> m_uniform{0, 1};
};

}  // namespace bench_text

#endif
