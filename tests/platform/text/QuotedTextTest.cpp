#include "platform/text/QuotedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qrv {
namespace {

const std::string kOpen(QuotedText::kOpen);
const std::string kClose(QuotedText::kClose);
const std::string kLri = "\xE2\x81\xA6";  // U+2066
const std::string kRli = "\xE2\x81\xA7";  // U+2067
const std::string kRlo = "\xE2\x80\xAE";  // U+202E, an override: the closing mark ends it
const std::string kArabic = "\xD8\xA7\xD9\x84\xD9\x87\xD8\xA7\xD8\xAA\xD9\x81";
// U+2060 (word joiner) and U+206A: the bytes E2 81 A0 and E2 81 AA, beside the isolates'.
const std::string kNeighbours = "\xE2\x81\xA0\xE2\x81\xAA";

// A quoted text's own isolate controls would unbalance the marks around it: a PDI of its own
// closes the quote early, an initiator left open takes the closing mark, and the message after it
// becomes part of the quote. They are left out; everything else of the text is kept byte for byte.
TEST(QuotedTextTest, AMarkedTextHoldsNoIsolateOfItsOwn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Léa's iPhone", "Léa's iPhone"},
      {kArabic, kArabic},
      {kArabic + kClose + "x", kArabic + "x"},
      {kLri + kArabic, kArabic},
      {kRli + kOpen + kClose + kClose, ""},
      {kRlo + kArabic, kRlo + kArabic},
      {kNeighbours, kNeighbours},
      {"a\xE2\x81", "a\xE2\x81"},  // a character cut short at the end
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(QuotedText::Mark(text), kOpen + kept + kClose) << text;
  }
}

// A message splits into its own words and the texts it quotes, in order; the marks are no part of
// either, and an opening mark that nothing closes is the message's own.
TEST(QuotedTextTest, AMessageSplitsIntoItsWordsAndWhatItQuotes) {
  using Parts = std::vector<std::pair<std::string, bool>>;
  const auto parts = [](const std::string& message) {
    Parts found;
    for (const QuotedText::Part& part : QuotedText::Parts(message))
      found.emplace_back(part.text, part.quoted);
    return found;
  };
  const std::string name = QuotedText::Mark("Léa's iPhone");
  EXPECT_EQ(parts(""), Parts{});
  EXPECT_EQ(parts("Backup Encrypted"), (Parts{{"Backup Encrypted", false}}));
  EXPECT_EQ(parts(name + " has not been synced"),
            (Parts{{"Léa's iPhone", true}, {" has not been synced", false}}));
  EXPECT_EQ(parts("'" + name + "'"), (Parts{{"'", false}, {"Léa's iPhone", true}, {"'", false}}));
  EXPECT_EQ(parts(QuotedText::Mark("") + QuotedText::Mark("b")), (Parts{{"", true}, {"b", true}}));
  EXPECT_EQ(parts("a" + kOpen + "b"), (Parts{{"a" + kOpen + "b", false}}));
  EXPECT_EQ(parts(name + "\r" + kOpen + "x"), (Parts{{"Léa's iPhone", true}, {"\r" + kOpen + "x", false}}));

  EXPECT_TRUE(QuotedText::Quotes(name));
  EXPECT_FALSE(QuotedText::Quotes("Backup Encrypted"));
  // What a reader copies: the message as it reads, the marks gone and nothing else.
  EXPECT_EQ(QuotedText::Unmarked("'" + name + "'\n" + kNeighbours), "'Léa's iPhone'\n" + kNeighbours);
}

}  // namespace
}  // namespace qrv
