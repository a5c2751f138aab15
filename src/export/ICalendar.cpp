#include "export/ICalendar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/StringTools.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/time/Date.h"

namespace qrv::ICalendar {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kMaxOctets = 75;
// 2001-01-01 counted in days from 1970-01-01.
constexpr std::int64_t kDaysTo2001 = 11323;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t z, Fields& f) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  f.year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  f.month = static_cast<int>(month);
  f.day = static_cast<int>(day);
}

std::string Digits(long value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*ld", width, value);
  return buffer;
}

// The length of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string EventLines(const Event& e, std::string_view stamp) {
  std::string out;
  const auto line = [&out](std::string_view name, std::string_view value) {
    out += Fold(std::string(name) + std::string(value));
    out += kCrLf;
  };
  line("BEGIN:VEVENT", "");
  line("UID:", e.uid);
  line("DTSTAMP:", stamp);
  if (e.allDay) {
    line("DTSTART;VALUE=DATE:", DateText(e.start));
    line("DTEND;VALUE=DATE:", DateText(AllDayEnd(e.start, e.end)));
  } else {
    line("DTSTART:", DateTimeText(e.start));
    line("DTEND:", DateTimeText(e.end));
  }
  line("SUMMARY:", EscapeText(e.summary));
  line("DESCRIPTION:", EscapeText(e.description));
  line("LOCATION:", EscapeText(e.location));
  line("END:VEVENT", "");
  return out;
}

}  // namespace

std::optional<std::int64_t> PhoneSeconds(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t j = i;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
  // Only a decimal number counts: strtod would also take "inf", "nan" and hexadecimal.
  const bool digitFirst =
      j < text.size() &&
      (std::isdigit(static_cast<unsigned char>(text[j])) ||
       (text[j] == '.' && j + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[j + 1]))));
  if (!digitFirst) return std::nullopt;
  // Only the characters a decimal number is made of go to strtod, which would also read
  // hexadecimal.
  std::size_t k = i;
  while (k < text.size() && std::string_view("0123456789.+-eE").find(text[k]) != std::string_view::npos) ++k;
  const std::string number(text.substr(i, k - i));
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end == number.c_str() || !std::isfinite(value)) return std::nullopt;
  const double seconds = std::floor(value);
  if (seconds < static_cast<double>(kFirstSecond) || seconds > static_cast<double>(kLastSecond)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds);
}

Fields UtcFields(std::int64_t seconds) {
  Fields f;
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  CivilFromDays(days + kDaysTo2001, f);
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>(rest % 3600 / 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}

std::int64_t AllDayEnd(std::int64_t start, std::int64_t end) {
  // The phone ends an all-day event on its last second (23:59:59) or on the next midnight; the
  // last day is the one holding the second before the end, and never one before the first.
  const std::int64_t last = std::max(start, end - 1);
  const std::int64_t next = (FloorDiv(last, kSecondsPerDay) + 1) * kSecondsPerDay;
  return std::min(next, kLastSecond);
}

std::string DateText(std::int64_t seconds) {
  const Fields f = UtcFields(seconds);
  return Digits(f.year, 4) + Digits(f.month, 2) + Digits(f.day, 2);
}

std::string DateTimeText(std::int64_t seconds) {
  const Fields f = UtcFields(seconds);
  return DateText(seconds) + "T" + Digits(f.hour, 2) + Digits(f.minute, 2) + Digits(f.second, 2) + "Z";
}

std::string EscapeText(std::string_view text) {
  std::string escaped = StringTools::vcf_escape(text);
  for (char& c : escaped) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return escaped;
}

std::string Fold(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 64 * 3);
  std::size_t used = 0;  // octets on the current physical line
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t length = SequenceLength(static_cast<unsigned char>(line[i]));
    if (i + length > line.size()) length = line.size() - i;
    if (used + length > kMaxOctets) {
      out += kCrLf;
      out += ' ';
      used = 1;
    }
    out.append(line.substr(i, length));
    used += length;
    i += length;
  }
  return out;
}

std::string Uid(std::string_view identifier, std::string_view rowid) {
  return StringTools::asHash(std::string(identifier) + ":" + std::string(rowid));
}

std::string StampText(double unixSeconds) {
  const auto unix = static_cast<std::int64_t>(std::floor(unixSeconds));
  return DateTimeText(unix - kDaysTo2001 * kSecondsPerDay);
}

std::string Frame(std::string_view body) {
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Halverin//Quorvane//EN\r\n";
  out += body;
  if (!body.ends_with(kCrLf)) out += kCrLf;
  out += "END:VCALENDAR\r\n";
  return out;
}

std::string Calendar(const std::vector<Event>& events, std::string_view stamp) {
  std::string body;
  for (const Event& e : events) body += EventLines(e, stamp);
  return Frame(body);
}

namespace {

// One unfolded line: its physical lines as they stand in the text, the continuations (lines begun
// with a blank) after the first.
class FoldedLine {
public:
  explicit FoldedLine(std::string_view text) : text_(text) {}

  // Hands the unfolded line's parts in order (each continuation without its blank) to `part`,
  // with the offset in the unfolded line each begins at, until it returns false.
  template <typename Part>
  void Parts(Part part) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i <= text_.size();) {
      std::size_t end = text_.find(kCrLf, i);
      if (end == std::string_view::npos) end = text_.size();
      const std::string_view piece = text_.substr(i == 0 ? 0 : i + 1, end - (i == 0 ? 0 : i + 1));
      if (!part(piece, offset)) return;
      offset += piece.size();
      if (end == text_.size()) return;
      i = end + kCrLf.size();
    }
  }

  // Where its first colon stands in the unfolded line; npos when it has none.
  std::size_t Colon() const {
    std::size_t colon = std::string_view::npos;
    Parts([&colon](std::string_view piece, std::size_t offset) {
      const std::size_t at = piece.find(':');
      if (at != std::string_view::npos) colon = offset + at;
      return at == std::string_view::npos;
    });
    return colon;
  }

  // Writes the characters [from, to) of the unfolded line as text within `limit`; false when
  // they were cut there.
  bool Write(HtmlBuilder& html, std::size_t from, std::size_t to, std::size_t limit) const {
    bool whole = true;
    Parts([&](std::string_view piece, std::size_t offset) {
      const std::size_t begin = std::max(from, offset);
      const std::size_t end = std::min(to, offset + piece.size());
      if (begin < end) whole = html.TextWithin(piece.substr(begin - offset, end - begin), limit);
      return whole && offset + piece.size() < to;
    });
    return whole;
  }

private:
  std::string_view text_;
};

}  // namespace

std::string Html(std::string_view calendar) { return Html(calendar, kNoLimit).html; }

HtmlPart Html(std::string_view calendar, std::size_t limitBytes) {
  HtmlBuilder html;
  std::int64_t leftOut = 0;
  bool cut = false;
  for (std::size_t i = 0; i < calendar.size();) {
    // The line runs on over every physical line begun with a blank.
    std::size_t end = calendar.find(kCrLf, i);
    if (end == std::string_view::npos) end = calendar.size();
    while (end + kCrLf.size() < calendar.size() && calendar[end + kCrLf.size()] == ' ') {
      end = calendar.find(kCrLf, end + kCrLf.size());
      if (end == std::string_view::npos) end = calendar.size();
    }
    const FoldedLine line(calendar.substr(i, end - i));
    i = end + kCrLf.size();
    if (cut || html.str().size() >= limitBytes) {
      ++leftOut;
      continue;
    }
    html.Raw("<div>");
    const std::size_t colon = line.Colon();
    bool whole = true;
    if (colon == std::string_view::npos) {
      whole = line.Write(html, 0, std::string_view::npos, limitBytes);
    } else {
      html.Raw("<b>");
      whole = line.Write(html, 0, colon + 1, limitBytes);
      html.Raw("</b>");
      whole = whole && line.Write(html, colon + 1, std::string_view::npos, limitBytes);
    }
    html.Raw("</div>");
    if (!whole) {
      cut = true;
      ++leftOut;
    }
  }
  return {html.Take(), leftOut};
}

}  // namespace qrv::ICalendar
