/*
 * Keeps test results in the order they were added, with running totals and a heading, and writes
 * them out as plain text or XML. AddTestResult and Clear update the results and totals first and
 * call the listener last, within the same call, so a listener reads the new state. The two writers
 * change nothing and build their text afresh from the stored results.
 */
#include "diagnostics/REALunitResults.h"

#include <cstdint>

#include "platform/text/Strings.h"
#include "platform/xml/XmlCharacter.h"

namespace qrv {

namespace {

// The Unicode replacement character, U+FFFD, in UTF-8.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Walks the text by whole UTF-8 characters, so that each is tested as one against what XML can
// hold.
std::string XmlText(const std::string& text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0 || !XmlCanHold(std::string_view(text).substr(i, length))) {
      // One replacement a character, and one a byte that is none.
      out += kReplacement;
      // Stepping over a single bad byte lets reading resume at the next one: the bytes 41 FF 42
      // give "A", one replacement and "B".
      i += length == 0 ? 1 : length;
      continue;
    }
    // The first byte is enough to choose by: the characters escaped here are ASCII, and no byte of
    // a longer UTF-8 sequence has an ASCII value.
    const char c = text[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (attribute && c == '"') {
      out += "&quot;";
    } else if (c == '\r' || (attribute && (c == '\t' || c == '\n'))) {
      // A parser folds raw white space in an attribute into blanks, and a raw CR anywhere into
      // LF; a reference keeps the character.
      out += c == '\t' ? "&#9;" : (c == '\n' ? "&#10;" : "&#13;");
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

}  // namespace

REALunitResults& REALunitResults::Instance() {
  static REALunitResults instance;
  return instance;
}

void REALunitResults::AddTestResult(const std::string& name, bool passed, LogList log) {
  // The writers here and the window's row expansion dereference the list unchecked, so a stored
  // result must have one, even if empty.
  if (!log) log = std::make_shared<std::vector<std::string>>();
  results_.push_back(Result{name, passed, std::move(log)});
  if (passed) {
    ++passed_;
  } else {
    ++failed_;
  }
  // Only a count of exactly one takes the singular: "1 test passed, 0 failed", but "0 tests
  // passed, 2 failed".
  heading_ = std::to_string(passed_) + (passed_ == 1 ? " test" : " tests") + " passed, " +
             std::to_string(failed_) + " failed";
  Changed();
}

void REALunitResults::Clear() {
  results_.clear();
  passed_ = 0;
  failed_ = 0;
  Changed();
}

std::string REALunitResults::RowText(const Result& result) {
  return result.name + ": " + (result.passed ? "Passed" : "Failed");
}

std::string REALunitResults::GetText() const {
  std::string text = heading_ + "\n";
  for (const Result& result : results_) {
    text += "\n" + RowText(result) + "\n";
    for (const std::string& line : *result.log) {
      text += "  " + line + "\n";
    }
  }
  return text;
}

std::string REALunitResults::GetXML() const {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  xml += "<results passed=\"" + std::to_string(passed_) + "\" failed=\"" + std::to_string(failed_) + "\">\n";
  for (const Result& result : results_) {
    xml += "  <result name=\"" + XmlText(result.name, true) + "\" passed=\"" +
           (result.passed ? "true" : "false") + "\"";
    // A result without log lines closes its own element here; otherwise the element stays open for
    // one child per line.
    if (result.log->empty()) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n";
    for (const std::string& line : *result.log) {
      xml += "    <log>" + XmlText(line, false) + "</log>\n";
    }
    xml += "  </result>\n";
  }
  xml += "</results>";
  return xml;
}

// There is no listener before the window is built or after it is destroyed, and an empty one must
// not be called.
void REALunitResults::Changed() const {
  if (listener_) listener_();
}

}  // namespace qrv
