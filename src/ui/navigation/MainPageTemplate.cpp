/*
 * Builds the HTML text that the page view is given. A page starts as the template read from the
 * resources, gets its title and content put into the two marked places, and has its breaks closed;
 * a view that runs no script then needs one more pass, which drops the notice and changes the
 * style sheet link. Nothing is kept between calls, so the template is read again each time. A
 * missing or unusable template throws, and callers must be ready for that.
 */
#include "ui/navigation/MainPageTemplate.h"

#include <cstddef>
#include <string_view>

#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"
#include "platform/files/TextInputStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"

namespace qrv::MainPageTemplate {

namespace {

constexpr std::string_view kResourceName = "PageTemplate.html";
// The places and links are searched byte for byte, so the template must match them in letter case
// and quotes.
constexpr std::string_view kTitlePlace = "%TITLE%";
constexpr std::string_view kContentPlace = "%CONTENT%";
constexpr std::string_view kOlderSheetLink = R"(HREF="com.tovramesh-kl.wQAR.ie6.css")";
constexpr std::string_view kPlainSheetLink = R"(HREF="com.tovramesh-kl.wQAR.css")";
// Left open after the ID, so the tag may carry further attributes.
constexpr std::string_view kNoticeStart = R"(<div ID="prepage")";
constexpr std::string_view kNoticeEnd = "</div>";

// Lines joined by CR alone: CR LF and LF become CR, and the line end after the last line goes.
std::string JoinedByCarriageReturns(const std::string& text) {
  std::string joined = ReplaceLineEndings(text, "\r");
  if (!joined.empty() && joined.back() == '\r') joined.pop_back();
  return joined;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every "<br>" in any letter case becomes "<br/>", in one pass over the bytes (pages of long
// conversations are large).
std::string ClosedBreaks(const std::string& text) {
  std::string out;
  // Each closed break adds one byte, so the spare room covers one break in 64 bytes; with more,
  // the string simply grows.
  out.reserve(text.size() + text.size() / 64);
  std::size_t at = 0;
  while (at < text.size()) {
    // The length is checked before the bytes ahead are read, so a "<br" cut off at the end is
    // copied as it is. "<br/>" does not match, and a second pass would change nothing.
    if (text[at] == '<' && at + 3 < text.size() && LowerAscii(text[at + 1]) == 'b' &&
        LowerAscii(text[at + 2]) == 'r' && text[at + 3] == '>') {
      out += "<br/>";
      at += 4;
      continue;
    }
    out += text[at++];
  }
  return out;
}

}  // namespace

std::string Text() {
  FolderItemPtr resources = SpecialFolder::Resources();
  FolderItemPtr file = resources ? resources->Child(std::string(kResourceName)) : nullptr;
  if (!file || !file->Exists()) throw IOException("The page template is missing from the resources");
  TextInputStreamPtr stream = file->OpenAsTextFile();
  if (!stream) throw IOException("The page template cannot be read");
  const std::string text = stream->ReadAll();
  stream->Close();
  return JoinedByCarriageReturns(text);
}

std::string Assemble(const std::string& pageTemplate, const std::string& title, const std::string& fragment) {
  // Both places are found in the template before anything is inserted, so a title or fragment that
  // itself contains "%CONTENT%" is left alone.
  const std::size_t titleAt = pageTemplate.find(kTitlePlace);
  const std::size_t contentAt = pageTemplate.find(kContentPlace);
  // Content before title is refused too, as the unsigned subtraction below would wrap around.
  if (titleAt == std::string::npos || contentAt == std::string::npos || contentAt < titleAt) {
    throw InvalidArgumentException("The page template lacks its title or content place");
  }
  std::string page;
  page.reserve(pageTemplate.size() + title.size() + fragment.size());
  page.append(pageTemplate, 0, titleAt);
  page += HtmlBuilder().Text(title).Take();
  const std::size_t afterTitle = titleAt + kTitlePlace.size();
  // For "<t>%TITLE%</t>%CONTENT%" the title is at 3, the text after it at 10 and the content at
  // 14, so the 4 characters "</t>" are copied.
  page.append(pageTemplate, afterTitle, contentAt - afterTitle);
  page += fragment;
  page.append(pageTemplate, contentAt + kContentPlace.size());
  return ClosedBreaks(page);
}

std::string AsLoaded(const std::string& page) {
  std::string loaded = page;
  const std::size_t noticeAt = loaded.find(kNoticeStart);
  if (noticeAt != std::string::npos) {
    // The notice ends at the first "</div>", so it must hold no div of its own. Without an end,
    // nothing is cut.
    const std::size_t endAt = loaded.find(kNoticeEnd, noticeAt);
    if (endAt != std::string::npos) loaded.erase(noticeAt, endAt + kNoticeEnd.size() - noticeAt);
  }
  const std::size_t sheetAt = loaded.find(kOlderSheetLink);
  // Text before the notice did not move when it was cut, so the two positions still compare. A
  // link found after the notice belongs to the content and stays.
  if (sheetAt != std::string::npos && (noticeAt == std::string::npos || sheetAt < noticeAt)) {
    loaded.replace(sheetAt, kOlderSheetLink.size(), kPlainSheetLink);
  }
  return loaded;
}

// Needs no template, so it works even when the resource cannot be read.
std::string BlankPage() {
  return "<HEAD>\r<LINK REL=StyleSheet HREF=\"com.tovramesh-kl.wQAR.css\" "
         "TYPE=\"text/css\"/>\r<body></body>\r</html>";
}

}  // namespace qrv::MainPageTemplate
