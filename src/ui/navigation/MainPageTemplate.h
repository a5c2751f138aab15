#pragma once

#include <string>

// The page template every page of the HTML view is wrapped in: a style-sheet link, two small
// scripts, a loading notice and the places "%TITLE%" and "%CONTENT%". Its text is a resource of
// the program ("PageTemplate.html"); its lines are joined by carriage returns, with none after the
// last line, whatever line ends the file was saved with.
namespace qrv::MainPageTemplate {

// The template's text. Raises IOException when the resource is missing or cannot be read.
std::string Text();

// The complete page: the template with its "%TITLE%" replaced by the title (escaped as HTML
// text) and its "%CONTENT%" by the fragment (the template's own places only, so placeholders in
// the title or the fragment stay as they are), then every "<br>" of the whole text, in any letter
// case, written "<br/>". A template without its places raises InvalidArgumentException.
std::string Assemble(const std::string& pageTemplate, const std::string& title, const std::string& fragment);

// The page as its load handler leaves it, for a view that runs no script: the link with id
// "qrvcss" names the plain style sheet and the loading notice is gone. Everything after the notice
// (the content) is unchanged.
std::string AsLoaded(const std::string& page);

// The page shown in place of a page that was taken away: the plain style sheet and an empty body.
std::string BlankPage();

}  // namespace qrv::MainPageTemplate
