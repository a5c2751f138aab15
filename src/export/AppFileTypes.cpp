/*
 * Holds two fixed tables of file types, each built on first use as a function-local static and
 * constant from then on. The single-type getters index the first table by AppType, and the
 * references they give stay valid until the program ends.
 */
#include "export/AppFileTypes.h"

namespace qrv {

namespace {

// Positions in the AppTypes list, so both orders must agree: kVcf is 4 and picks the fifth row,
// "vcf". A row added in one place alone would shift the getters after it.
enum AppType : std::size_t { kMdbackup, kDb, kFolder, kHtml, kVcf, kIcs, kText, kSpecialFolder };

const std::vector<FileType>& AppTypes() {
  static const std::vector<FileType> types = {
      {"mdbackup", ".mdbackup", "", ""},
      {"db", ".db", "", ""},
      {"folder", "", "", ""},
      {"html", ".html", "", ""},
      {"vcf", ".vcf", "", ""},
      {"ics", ".ics", "", ""},
      {"text", ".txt", "", ""},
      {"special/folder", "", "fold", "MACS"},
  };
  return types;
}

const std::vector<FileType>& MmsTypes() {
  static const std::vector<FileType> types = {
      {"text/plain", ".txt;.asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text",
       "TEXT", "????"},
      {"application/smil", ".smil", "TEXT", "????"},
      {"text/x-vcard", ".vcf", "TEXT", "????"},
      {"image/jpeg", ".jpg;.jfif;.jpe;.jpeg", "JPEG", "prvw"},
      {"image/png", ".png", "PNGf", "ogle"},
      {"video/3gpp", ".3gp", "????", "????"},
  };
  return types;
}

}  // namespace

// Called only to have the table built now; a repeated call changes nothing.
void AppFileTypes::_Initialize() { (void)AppTypes(); }

const FileType& AppFileTypes::Html() { return AppTypes()[kHtml]; }
const FileType& AppFileTypes::Vcf() { return AppTypes()[kVcf]; }
const FileType& AppFileTypes::Ics() { return AppTypes()[kIcs]; }
const FileType& AppFileTypes::Text() { return AppTypes()[kText]; }
const std::vector<FileType>& AppFileTypes::All() { return AppTypes(); }

void MMSFileTypes::_Initialize() { (void)MmsTypes(); }

const std::vector<FileType>& MMSFileTypes::All() { return MmsTypes(); }

}  // namespace qrv
