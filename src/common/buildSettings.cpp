#include "common/buildSettings.h"

#include "common/MainServices.h"
#include "common/REALunitAssertion.h"
#include "log/AppServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Variant.h"
#include "plist/bplist.h"

namespace qrv::buildSettings {

namespace {

// Process-wide; threads are cooperative, so reading and assigning it need no lock.
bool mFileEnableDirectRead = true;

bool PreferenceFlag(const std::string& path) {
  bplist* prefs = AppServices::Current().prefs();
  if (prefs == nullptr) throw NilObjectException("buildSettings: no preferences for " + path);
  const Variant stored = prefs->Key(path, false);
  const bool value = stored.StringValue() == bplist::kNotFound ? false : stored.BooleanValue();
  // A missing or non-Boolean value is stored as the Boolean it reads as; one already stored so is
  // left alone, since the flags are read at every screen and each write is a line of the log.
  if (stored.Type() != Variant::TypeBoolean) prefs->SetKey(path, Variant(value));
  return value;
}

// The assertions about the build settings; there are none at present.
void VerifyList() {}

}  // namespace

bool File_enableProtectBackups() { return PreferenceFlag("/Options/AnCS"); }

bool UI_enablePhoneScroll() { return PreferenceFlag("/Options/scrl"); }

bool File_enableDirectRead() { return mFileEnableDirectRead; }

void File_enableDirectRead(bool value) { mFileEnableDirectRead = value; }

std::string App_Identifier() { return "com.tovramesh-kl.wQAR"; }

void Verify() {
  try {
    VerifyList();
  } catch (const REALunitAssertion& failure) {
    MainServices::Current().MsgBox("Error in buildSettings.Verify list: Check settings" + failure.Message());
  }
}

}  // namespace qrv::buildSettings
