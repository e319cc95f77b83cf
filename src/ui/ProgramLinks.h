#pragma once

#include <QString>

namespace vantrel {

// The one place that knows the project's addresses and the files of the help
// shipped beside the program.

// file:// addresses of the help pages in ApplicationFolder + "Help/".
QString HelpIndexUrl();
QString FittingMethodsHelpUrl();
QString TranslationHelpUrl();

// The project's issue page.
QString ForumUrl();
// The home page of the project's web site.
QString WebSiteUrl();
// The maker as the About window names it.
QString AuthorName();
// The support e-mail address, and a mailto address for it with the product as subject.
QString EMailAddress();
QString EMailUrl();

// ApplicationFolder + "History.txt", a local file name (not an address).
QString VersionHistoryFileName();

}  // namespace vantrel
