#include "views/calls_notes_calendars/NotesView.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/HtmlBuilder.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/iPhoneDate.h"
#include "export/SafeNames.h"
#include "platform/text/Strings.h"
#include "views/files/FileViewerData.h"

namespace qrv::NotesView {

namespace {

namespace L = MyLocalizableStrings;

// The title a note's first line gives: the text before its first tag, or the whole line.
std::string TitleOfLine(const std::string& line) {
  const std::size_t tag = line.find('<');
  return tag == std::string::npos ? line : line.substr(0, tag);
}

std::string OneLine(const std::string& text) { return Left(ReplaceLineEndings(text, "**"), kSummaryLength); }

std::string Relative(const std::string& phoneDate) {
  const std::string relative = iPhoneDate(phoneDate).RelativeDate();
  return relative.empty() ? L::kNotFound() : relative;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The character a numeric reference names ("#60", "#x3C"); 0 when it names none that may stand
// in text (NUL, a surrogate, beyond Unicode).
std::uint32_t NumericReference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (digits.empty() || error != std::errc() || at != digits.data() + digits.size()) return 0;
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code;
}

}  // namespace

ListRow Row(const NoteEntry& note, Source source, const PicturePtr& picture) {
  const std::string line = StringTools::firstLine(note.body);
  std::string title;
  std::string summary;
  if (source == Source::Backup) {
    title = Trim(note.title.empty() ? TitleOfLine(line) : note.title);
    if (title.empty()) title = L::kLexUntitled();
    // A row shows text, not HTML: what the strip leaves of the entities is decoded too.
    summary = note.summary.empty() ? Trim(DecodeEntities(StringTools::HTMLstrip(line))) : note.summary;
  } else {
    title = TitleOfLine(line);
    if (Trim(title).empty()) title = "Untitled Note";
    summary = note.summary.empty() ? L::kNotFound() : note.summary;
  }
  // A line end would start a further line of the row.
  return ListRow{.lines = {ReplaceLineEndings(title, " "), OneLine(summary), Relative(note.creationDate)},
                 .mark = RowMark::Opens,
                 .key = note.key,
                 .picture = picture};
}

std::string Text(std::string_view body) { return StringTools::HTMLstrip(body); }

std::string DecodeEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"amp", "&"}, {"nbsp", " "}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    const std::size_t semi = text.find(';', amp + 1);
    // References are short; a far semicolon belongs to something else.
    if (semi == std::string_view::npos || semi - amp > 10) {
      out += '&';
      i = amp + 1;
      continue;
    }
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    bool decoded = false;
    for (const auto& [entity, character] : kNamed) {
      if (name == entity) {
        out.append(character);
        decoded = true;
        break;
      }
    }
    if (!decoded) {
      if (const std::uint32_t code = NumericReference(name)) {
        AppendUtf8(out, code);
        decoded = true;
      }
    }
    if (decoded) {
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  out.append(text.substr(i));
  return out;
}

std::string Page(std::string_view body) {
  // The strip decodes "&amp;" itself; kept as a reference until the one decoding below, an
  // escaped reference such as "&amp;lt;" shows as written ("&lt;") and not as "<".
  std::string kept;
  kept.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '&' && AsciiCIEquals(body.substr(i, 5), "&amp;")) {
      kept += "&#38;";
      i += 4;
    } else {
      kept += body[i];
    }
  }
  HtmlBuilder html;
  html.Raw("<div class=\"note\">").Lines(DecodeEntities(Text(kept))).Raw("</div>");
  return html.Take();
}

std::string BoundedPage(const std::optional<NoteBody>& body) {
  if (!body) return Page("");
  const std::string_view shown = SafeNames::CutOnCharacter(body->text, static_cast<std::size_t>(kPageBytes));
  std::string page = Page(shown);
  const std::int64_t total =
      std::max<std::int64_t>(body->totalBytes, static_cast<std::int64_t>(body->text.size()));
  if (total > static_cast<std::int64_t>(shown.size())) {
    HtmlBuilder cut;
    cut.Raw("<p class=\"cut\">")
        .Text("(first " + std::to_string(kPageBytes / (1024 * 1024)) + " MB of " +
              fileviewer::SizeText(total) + "; the text export saves the whole note)")
        .Raw("</p>");
    page += cut.Take();
  }
  return page;
}

}  // namespace qrv::NotesView
