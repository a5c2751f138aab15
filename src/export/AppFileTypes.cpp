#include "export/AppFileTypes.h"

namespace qrv {

namespace {

std::vector<FileType>& AppTypes() {
  static std::vector<FileType> types;
  return types;
}

std::vector<FileType>& MmsTypes() {
  static std::vector<FileType> types;
  return types;
}

}  // namespace

void AppFileTypes::_Initialize() {
  AppTypes() = {
      {"Text", "txt", "TEXT", ""},          {"Tab-separated text", "tsv;txt", "TEXT", ""},
      {"vCard", "vcf;vcard", "vCrd", ""},   {"iCalendar", "ics", "iCal", ""},
      {"Web page", "html;htm", "HTML", ""}, {"Any file", "", "", ""},
  };
}

const std::vector<FileType>& AppFileTypes::All() { return AppTypes(); }

void MMSFileTypes::_Initialize() {
  MmsTypes() = {
      {"image/jpeg", "jpg;jpeg", "", ""}, {"image/png", "png", "", ""},    {"image/gif", "gif", "", ""},
      {"audio/amr", "amr", "", ""},       {"video/3gpp", "3gp", "", ""},   {"video/mp4", "mp4", "", ""},
      {"text/plain", "txt", "", ""},      {"text/x-vcard", "vcf", "", ""},
  };
}

const std::vector<FileType>& MMSFileTypes::All() { return MmsTypes(); }

}  // namespace qrv
