// The file viewers as the window runs them: the dispatch from a tree path, the image screen, the
// sound, the movie and the picture operations. Each reads through FileViewerData and MediaView.
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "backup/index/QRVmdbackup.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Movie.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Sound.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/ViewsLog.h"
#include "views/files/FileViewerData.h"
#include "views/files/MediaView.h"

namespace qrv {

namespace L = MyLocalizableStrings;

namespace {

// The photo is decoded no larger than this box: its shorter side is shown at 256 pixels, and a
// panorama keeps enough of its width to stay sharp.
constexpr int kPhotoBox = 1024;
// How long a sound just started is watched for a decoding failure.
constexpr int kSoundCheckMs = 300;

// Copies the sound's data file for the player, in chunks under the cover; Esc or a quit stops it
// and leaves no copy (false).
bool CopySoundUnderCover(Main& window, const FolderItemPtr& file, const FolderItemPtr& copy) {
  constexpr std::int64_t kChunk = std::int64_t{1} << 20;
  WorkCover cover(window);
  WorkPump pump(window);
  const BinaryStreamPtr in = file->OpenAsBinaryFile(false);
  const BinaryStreamPtr out = copy->CreateBinaryFile();
  if (!in || !out) throw IOException("could not copy " + file->NativePath());
  const std::int64_t total = in->Length();
  for (std::int64_t done = 0; done < total;) {
    if (!pump.Tick(done, total)) {
      out->Close();
      if (!copy->Delete())
        Logging::WriteLog("Main.Display_MediaSound: the cut copy stays", Logging::kLevelAlways);
      Logging::WriteLog("Main.Display_MediaSound: the copy was stopped", Logging::kLevelAlways);
      return false;
    }
    const std::string bytes = in->Read(std::min(kChunk, total - done));
    if (bytes.empty()) throw IOException("could not read " + file->NativePath());
    out->Write(bytes);
    done += static_cast<std::int64_t>(bytes.size());
  }
  out->Close();
  return true;
}

// A viewer's alert: its operation as the title, then why nothing is shown or played.
std::string ViewerAlert(const std::string& operation, const std::string& why) {
  return "Main." + operation + "\\n\\n" + why;
}

std::string ReadErrorAlert(const std::string& operation) {
  return ViewerAlert(operation, L::kFileReadError());
}

// The bytes of a record shown as a property list, or nullptr (the viewer then says that the file
// could not be read): a record of the oldest form that holds more than is read whole refuses them.
BinaryStreamPtr PlistBytes(QRVmdbackup& record) {
  try {
    return record.Datastream();
  } catch (const RuntimeException& e) {
    Logging::WriteFailure("! Exception Main.Pro_ShowPlist: the data of " + record.name() + " cannot be read",
                          e);
    return nullptr;
  }
}

}  // namespace

void Main::Display_ShowFile(const std::string& path) {
  Logging::WriteLog("Main.Display_showFile", Logging::kLevelAlways);
  const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Display_ShowFile");
  const Variant value = device->filetree()->KeyValue(path);
  std::string text =
      value.Type() == Variant::TypeString ? value.StringValue() : std::string(fileviewer::kMissing);
  if (text != fileviewer::kMissing && !fileviewer::IsPlainName(text)) {
    Logging::WriteLog(
        "Main.Display_ShowFile: the tree's value for " + path + " is no plain name; taken as missing",
        Logging::kLevelAlways);
  }
  const fileviewer::DataLocation where =
      fileviewer::Locate(path, text, device->versionInt(), device->backup_format());
  const FolderItemPtr folder = device->BackupFolder();
  if (!folder) throw NilObjectException("Main.Display_ShowFile: the device has no backup folder");
  const FolderItemPtr data = folder->Child(where.itemName);
  if (!data) throw IOException("Main.Display_ShowFile: no item named " + where.itemName);
  Logging::WriteLog(std::string(ViewsLog::kShowFilePrefix) + path + ": " + where.itemName +
                        (where.fromTree ? "" : " (derived)"),
                    Logging::kLevelAlways);
  auto record = std::make_shared<QRVmdbackup>(data, where.recordPath);
  switch (fileviewer::ViewFor(fileviewer::KindKey(record->Dataname()))) {
    case fileviewer::View::Image:
      Display_MediaImage(record);
      break;
    case fileviewer::View::Sound:
      Display_MediaSound(record);
      break;
    case fileviewer::View::Plist:
      Pro_ShowPlist(Variant(PlistBytes(*record)));
      break;
    case fileviewer::View::Export:
      // A file the tree holds goes by its tree path, as the file list hands it over; one the tree
      // lacks, by the data file found for it.
      Export_File(where.fromTree ? Variant(path) : Variant(data), "", false);
      break;
  }
}

void Main::Display_MediaImage(const std::shared_ptr<QRVmdbackup>& rec) {
  Logging::WriteLog(ViewsLog::kShowImage, Logging::kLevelAlways);
  try {
    if (!rec) throw NilObjectException("no record");
    const FolderItemPtr file = rec->Datafile();
    // A file that is not there is a failure; one that is there but holds no picture is not.
    if (!file || !file->Exists()) throw IOException("the record " + rec->name() + " has no data file");
    std::string reason;
    PicturePtr photo = Picture::OpenUntrusted(file->NativePath(), kPhotoBox, kPhotoBox, &reason);
    if (!photo) {
      Logging::WriteLog("Main.Display_MediaImage shows badpng for " + file->NativePath() + ": " + reason,
                        Logging::kLevelAlways);
      photo = mainsupport::AppPicture("badpng");
      if (!photo) throw NilObjectException("no badpng picture");
    }
    const PicturePtr backdrop = WorkingCanvas->Backdrop();
    mediaview::ImageScreenParts parts;
    parts.background = mainsupport::AppPicture("MainBg");
    if (PicturePtr gradient = mainsupport::AppPicture("GradientA50"))
      parts.gradient = ImageBorder::StretchImage(gradient, Width(), Height());
    parts.blur = mainsupport::AppPicture("Blur");
    parts.photo = photo;
    PicturePtr screen =
        mediaview::ComposeImageScreen(WorkingCanvas->Width(), WorkingCanvas->Height(),
                                      backdrop ? backdrop->Width() : WorkingCanvas->Width(),
                                      backdrop ? backdrop->Height() : WorkingCanvas->Height(), parts);
    // The picture is a screen of its own: its export saves the file, never the list's records.
    ReplaceShown({.screen = screens::Find(screens::kShowFile), .state = "ShowImage", .exportable = true});
    WorkingCanvas->SetBackdrop(screen);
    m_hasHTML = is_HTML_visible();
    m_hasDatabox = is_databox_visible();
    UI_BarStatus(Variant(0));
    Databox->SetScrollBarVertical(false);
    WorkingCanvas->SetTop(0);
    WorkingCanvas->SetVisible(true);
    // The cover holds the keyboard while the picture is on it, from the first key: Esc there is
    // Back and Return the export, wherever the focus was when the picture was asked for.
    if (WorkingCanvas->AcceptFocus()) WorkingCanvas->SetFocus();
    if (MenuItemPtr prefs = mainsupport::FindMenuItem(*this, "PrefsMenu")) {
      prefs->SetAutoEnable(false);
      prefs->SetEnabled(false);
    }
    NavBar::Title(rec->Dataname());
    if (currentNavNode) currentNavNode->SetAttribute("viewer", "canvas");
  } catch (const std::runtime_error& e) {
    Logging::WriteFailure("! Exception Main.Display_MediaImage", e);
    UI_Alert(ReadErrorAlert("Display_MediaImage"), L::kOKButton());
  }
}

void Main::Display_MediaSound(const std::shared_ptr<QRVmdbackup>& rec) {
  Logging::WriteLog(ViewsLog::kPlaySound, Logging::kLevelAlways);
  try {
    if (CurrentSound && !CurrentSound->IsPlaying()) CurrentSound.reset();
    if (CurrentSound) {
      CurrentSound->Stop();
      return;
    }
    if (!rec) throw NilObjectException("no record");
    const FolderItemPtr file = rec->Datafile();
    if (!file) throw IOException("the record " + rec->name() + " has no data file");
    const FolderItemPtr temp = AppServices::Current().TempFolder();
    if (!temp) throw IOException("no temporary folder");
    // A recording is a few megabytes; a file of gigabytes named as a sound is refused unread.
    if (file->Length() > fileviewer::kLargestSound) {
      throw UnsupportedFormatException("the sound " + rec->Dataname() + " is " +
                                       std::to_string(file->Length()) + " bytes, more than a sound is");
    }
    // Named by us, never by the backup: a name from a backup could climb out of the folder.
    const FolderItemPtr copy =
        temp->Child(fileviewer::SoundCopyName(file->NativePath(), fileviewer::KindKey(rec->Dataname())));
    if (!copy) throw IOException("no name for the sound's copy");
    if (copy->Exists() && !copy->Delete()) throw IOException("the old copy " + copy->NativePath() + " stays");
    if (!CopySoundUnderCover(*this, file, copy)) return;
    SoundPtr sound = Sound::Open(*copy);
    if (!sound) throw UnsupportedFormatException("not a sound: " + rec->Dataname());
    sound->Play();
    CurrentSound = sound;
    // The player looks at the file after Play returns and reports one it cannot decode within
    // moments; waiting that long turns silence into the alert.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSoundCheckMs);
    while (sound->Error().empty() && std::chrono::steady_clock::now() < deadline) mainsupport::WaitTurn();
    if (!sound->Error().empty())
      throw UnsupportedFormatException("the sound " + rec->Dataname() + " does not play: " + sound->Error());
  } catch (const NoSoundOutputException& e) {
    Logging::WriteFailure("! Exception Main.Display_MediaSound: no sound output", e);
    CurrentSound.reset();
    UI_Alert(ViewerAlert("Display_MediaSound", L::kNoSoundOutput()), L::kOKButton());
  } catch (const std::runtime_error& e) {
    Logging::WriteFailure("! Exception Main.Display_MediaSound", e);
    CurrentSound.reset();
    UI_Alert(ReadErrorAlert("Display_MediaSound"), L::kOKButton());
  }
}

void Main::Display_MediaMovie(const std::shared_ptr<QRVmdbackup>& rec) {
  Logging::WriteLog("Main.Display_MediaMovie", Logging::kLevelAlways);
  FolderItemPtr file;
  MoviePtr movie;
  try {
    // A record of the oldest form that holds more than is read whole gives no data file.
    file = rec ? rec->Datafile() : nullptr;
    movie = file ? Movie::Open(*file) : nullptr;
  } catch (const RuntimeException& e) {
    Logging::WriteFailure("! Exception Main.Display_MediaMovie", e);
  }
  if (!movie) {
    Logging::WriteLog(
        "Main.Display_MediaMovie: no movie in " + (file ? file->NativePath() : std::string("no file")),
        Logging::kLevelAlways);
    UI_Alert(ReadErrorAlert("Display_MediaMovie"), L::kOKButton());
    return;
  }
  WorkingCanvas->SetTop(mediaview::kMovieCanvasTop);
  MovieScreen->onError = [this](const std::string& message) {
    Logging::WriteLog("Main.Display_MediaMovie: the player failed: " + message, Logging::kLevelAlways);
    MovieScreen->Stop();
    UI_Alert(ReadErrorAlert("Display_MediaMovie"), L::kOKButton());
  };
  MovieScreen->SetMovie(movie);
  MovieScreen->SetWidth(mediaview::kMovieWidth);
  const mediaview::MovieGeometry place = mediaview::MovieLayout(MovieScreen->Width(), MovieScreen->Height());
  MovieScreen->SetWidth(place.width);
  MovieScreen->SetHeight(place.height);
  MovieScreen->SetLeft(place.left);
  MovieScreen->SetTop(place.top);
}

PicturePtr Main::Image_picScale(const PicturePtr& p, int maxWidth, int maxHeight, int maxFactor) {
  Logging::WriteLog("Main.picScale", Logging::kLevelDetail);
  if (!p) throw NilObjectException("Main.Image_picScale: no picture");
  return mediaview::PicScale(*p, maxWidth, maxHeight, maxFactor);
}

PicturePtr Main::Image_PicRotate(const PicturePtr& p) {
  if (!p) throw NilObjectException("Main.Image_PicRotate: no picture");
  return mediaview::PicRotate(*p);
}

PicturePtr Main::Image_Blur(const PicturePtr& p, int r) {
  if (!p) throw NilObjectException("Main.Image_Blur: no picture");
  return mediaview::Blur(*p, r);
}

}  // namespace qrv
