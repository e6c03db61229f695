// Inputs of the kinds a Brotli decoder meets, made from a seed so that every run sees the same
// bytes: natural-language text (which libbrotli's best qualities code with the static dictionary
// and its transforms), binary records, highly repetitive bytes and random bytes. The tests and the
// decoder benchmark share them.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace virel::testing {

// English sentences of common words, some inflected, with capitals, punctuation, numbers and
// paragraphs.
inline std::vector<std::uint8_t> english_text(std::size_t size, std::uint32_t seed = 1) {
  static constexpr std::array<std::string_view, 120> kWords = {
      "the",        "of",      "and",       "to",      "in",          "a",        "is",      "that",      "for",
      "it",         "as",      "was",       "with",    "be",          "by",       "on",      "not",       "he",
      "this",       "are",     "or",        "his",     "from",        "at",       "which",   "but",       "have",
      "an",         "had",     "they",      "you",     "were",        "their",    "one",     "all",       "we",
      "can",        "her",     "has",       "there",   "been",        "if",       "more",    "when",      "will",
      "would",      "who",     "so",        "no",      "school",      "lesson",   "teacher", "student",   "class",
      "question",   "answer",  "morning",   "history", "science",     "language", "number",  "world",     "people",
      "government", "between", "important", "example", "because",     "through",  "under",   "water",     "country",
      "children",   "family",  "system",    "program", "information", "business", "service", "different", "place",
      "work",       "house",   "small",     "large",   "great",       "public",   "private", "music",     "picture",
      "point",      "reading", "writing",   "learn",   "teach",       "city",     "paper",   "group",     "problem",
      "change",     "power",   "light",     "money",   "story",       "young",    "early",   "black",     "white",
      "year",       "home",    "game",      "line",    "book",        "friend",   "office",  "market",    "window",
      "open",       "close",   "night",
  };
  static constexpr std::array<std::string_view, 6> kEndings = {"s", "ing", "ed", "ly", "er", "al"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    const unsigned words = 4 + random() % 14;
    for (unsigned i = 0; i < words; ++i) {
      std::string word(kWords[random() % kWords.size()]);
      if (random() % 7 == 0) word += kEndings[random() % kEndings.size()];
      if (i == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (random() % 40 == 0) word = std::to_string(random() % 2000);
      text += word;
      if (i + 1 < words) text += random() % 10 == 0 ? ", " : " ";
    }
    text += std::array<std::string_view, 4>{". ", ". ", "? ", "! "}[random() % 4];
    if (random() % 6 == 0) text += "\n\n";
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

// 32-byte records, little-endian: a counter, a clock that moves by small steps, a slowly changing
// measurement, small signed values, a name from a short list, four random bytes and padding.
inline std::vector<std::uint8_t> binary_records(std::size_t size, std::uint32_t seed = 2) {
  static constexpr std::array<std::string_view, 5> kNames = {"sensor-a", "sensor-b", "door", "lamp", "heater"};
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  const auto put = [&](std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  std::uint32_t clock = 1700000000;
  std::int32_t measurement = 20000;
  for (std::uint32_t id = 0; bytes.size() < size; ++id) {
    clock += random() % 5;
    measurement += static_cast<std::int32_t>(random() % 201) - 100;
    put(id, 4);
    put(clock, 4);
    put(static_cast<std::uint32_t>(measurement), 4);
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(random() % 64) - 32), 2);
    put(static_cast<std::uint16_t>(random() % 3), 2);
    const std::string_view name = kNames[random() % kNames.size()];
    for (unsigned i = 0; i < 8; ++i) bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    put(random(), 4);
    put(0, 4);
  }
  bytes.resize(size);
  return bytes;
}

// A line of markup repeated, with runs of one byte between the repeats.
inline std::vector<std::uint8_t> repetitive_bytes(std::size_t size) {
  const std::string line = "<div class=\"status\">\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xBF\x9E\xE6\x8E\xA5</div>\n";
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    if (i % 50 == 49) bytes.insert(bytes.end(), 300, ' ');
  }
  bytes.resize(size);
  return bytes;
}

inline std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed = 3) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace virel::testing
