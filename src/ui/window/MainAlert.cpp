#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/PixmapShape.h"
#include "platform/gui/ShownText.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/ImageBorder.h"
#include "ui/navigation/NavLog.h"
#include "ui/window/CoverHold.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

constexpr int kDialogCentre = 220;
// The message label's height as the window is designed, kept for a notice without buttons.
constexpr int kDialogTextHeight = 109;
// The tallest dialog: centred where it is, it reaches the window's top. A longer message is cut
// off at the dialog's foot.
constexpr int kTallestDialog = 2 * kDialogCentre;
// The most of a message that is laid out, in characters: more than the tallest dialog holds,
// however narrow its characters. A message may quote a backup's text, of any length: that text is
// shortened to keep the message's own words (ShownText::Head).
constexpr std::int64_t kMessageCharacters = 8 * 1024;
constexpr int kWideButton = 227;
constexpr int kNarrowButton = 110;
constexpr char kKeyTab[] = "\t";

}  // namespace

// One question waiting for its answer. Only the newest is on screen; the buttons answer it.
struct Main::AlertSession {
  std::vector<std::string> texts;
  std::string answer = {};  // "1" or "2" once answered
  // The field's text as the field holds what it was given: bytes that are no UTF-8 it holds as
  // replacement characters. Unedited, the answer is the text given, never that reading of it.
  std::string fieldHeld = {};
  int Count() const { return static_cast<int>(texts.size()) - 1; }
};

void Main::UI_Alert(const std::vector<std::string>& texts) {
  // Lower layers call this from deep inside their work; a failure to show the question must
  // not unwind through them.
  try {
    RunAlert(texts, true);
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.UI_Alert failed", e);
  }
}

void Main::UI_AlertNoBurst(const std::vector<std::string>& texts) { RunAlert(texts, false); }

void Main::ShowHeldAlerts() {
  for (const std::vector<std::string>& texts : HeldAlerts::Take()) RunAlert(texts, true);
}

void Main::RunAlert(const std::vector<std::string>& given, bool burst) {
  // A quit closes the window while the question waits; it stays alive until the wait is over.
  const auto keepAlive = Window::ExistingInstance<Main>();
  // What was raised before the window could show it comes first, in its order.
  if (HeldAlerts::Pending()) ShowHeldAlerts();
  std::vector<std::string> texts = given.empty() ? std::vector<std::string>{""} : given;
  AlertSession session{texts, {}};
  if (session.Count() == 0) {
    if (!m_alerts.empty()) {
      Logging::WriteLog("Main.UI_Alert shown after the question that waits: " + texts[0],
                        Logging::kLevelAlways);
      m_heldNotices.push_back({texts, burst});
      return;
    }
    ShowNotice(texts, burst);
    return;
  }
  // The question holds the cover while it waits; its dialog takes the place of a notice on show,
  // and so does its hold.
  CoverHold hold(*this);
  m_notice.reset();
  m_alerts.push_back(&session);
  // However the wait ends (answer, a killed thread unwinding, quit), the dialog comes down and an
  // older question still waiting gets it back; then the question lets go of the cover.
  struct Guard {
    Main& main;
    AlertSession& session;
    bool burst;
    ~Guard() {
      auto& alerts = main.m_alerts;
      const bool onScreen = !alerts.empty() && alerts.back() == &session;
      auto at = std::find(alerts.begin(), alerts.end(), &session);
      if (at == alerts.end()) return;
      alerts.erase(at);
      if (!onScreen) return;
      try {
        main.TakeAlertDown(burst);
        // The older question comes back, or, when none waits, the notices raised meanwhile; this
        // call's answer stays its own.
        const std::string answer = main.m_UI_AlertResult;
        const std::string button = main.UI_AlertButton;
        if (!alerts.empty()) {
          main.DrawAlert(*alerts.back(), burst);
        } else {
          for (const HeldNotice& notice : std::exchange(main.m_heldNotices, {})) {
            main.ShowNotice(notice.texts, notice.burst);
          }
        }
        main.m_UI_AlertResult = answer;
        main.UI_AlertButton = button;
      } catch (const std::exception& e) {
        Logging::WriteFailure("Main.UI_Alert could not take the dialog down", e);
      }
    }
  } guard{*this, session, burst};

  DrawAlert(session, burst);
  DialogRequest request;
  request.kind = DialogRequest::Kind::Alert;
  request.prompt = ReplaceAll(texts[0], "\\n", mainsupport::kEndOfLine);
  request.buttons.assign(texts.begin() + 1, texts.begin() + std::min(session.Count(), 2) + 1);
  if (session.Count() == 3) request.fieldText = texts[3];
  if (auto choice = DialogHooks::OfferChoice(request)) {
    if (session.Count() == 3 && choice->fieldText) Alertfield->SetText(*choice->fieldText);
    // Esc answers as the left button does.
    session.answer = choice->index == 1 ? "2" : "1";
  }
  DialogBtnL->SetFocus();
  while (session.answer.empty()) {
    // A quit answers as Esc would.
    if (Application::Quitting()) {
      session.answer = "1";
      break;
    }
    mainsupport::WaitTurn();
  }
  const int k = static_cast<int>(Val(session.answer));
  std::string result = texts[static_cast<std::size_t>(k)];
  if (session.Count() == 3) {
    result = Alertfield->Text();
    if (result == session.fieldHeld) result = texts[3];
    Alertfield->SetVisible(false);
  }
  m_UI_AlertResult = result;
  UI_AlertButton = texts[static_cast<std::size_t>(k)];
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) joined += (i == 0 ? "" : ",") + texts[i];
  Logging::WriteLog(std::string(NavLog::kAlertPrefix) + joined + " > " + result, Logging::kLevelAlways);
}

void Main::ShowNotice(const std::vector<std::string>& texts, bool burst) {
  auto hold = std::make_unique<CoverHold>(*this);
  AlertSession session{texts, {}};
  UI_AlertButton.clear();
  DrawAlert(session, burst);
  // An older notice drawn over lets go once this one holds the cover.
  m_notice = std::move(hold);
}

void Main::DrawAlert(AlertSession& session, bool burst) {
  const auto& texts = session.texts;
  const int n = session.Count();
  if (burst) UI_BarStatus(Variant(0));
  // The alert's hold has brought the cover up before the list is taken away, so that the cover
  // records the list as it was and hands it back usable when it goes down.
  if (burst) UI_DataboxShow(false);
  // A notice leaves the keys to the cover, where Esc and Return dismiss it; a question gives
  // them to its buttons.
  WorkingCanvas->SetAcceptFocus(n == 0);

  Graphics& g = DialogBG->Graphics();
  g.SetTextFont(mainsupport::PreferredFont());
  g.SetTextSize(12);
  const std::string message =
      ReplaceAll(ShownText::Head(texts[0], kMessageCharacters), "\\n", mainsupport::kEndOfLine);
  const int h = static_cast<int>(g.StringHeight(message, 200));
  int height = std::max(h + 81, 100);
  if (n == 0) height = h + 64;
  if (n == 3) {
    height = h + 110;
    Alertfield->SetText(texts[3]);
    session.fieldHeld = Alertfield->Text();
    Alertfield->SetVisible(true);
    // The insertion point goes after the text's last character, whatever its length.
    Alertfield->SetSelStart(static_cast<int>(std::min<std::int64_t>(Len(session.fieldHeld), INT_MAX)));
  }
  height = std::min(height, kTallestDialog);
  const int width = DialogBG->Width();
  DialogBG->SetHeight(height);
  DialogBG->SetTop(static_cast<int>(kDialogCentre - height / 2.0));
  PicturePtr face;
  if (PicturePtr source = mainsupport::AppPicture("Dialog81")) {
    face = ImageBorder::StretchImage(source, width, height);
  } else {
    face = std::make_shared<Picture>(width, height, 32);
  }
  DialogBtnL->SetTop(DialogBG->Top() + height - 52);
  DialogBtnR->SetTop(DialogBG->Top() + height - 52);
  // The message lies over the dialog's upper part only: a label reaching down over the buttons
  // would take the clicks meant for them.
  DialogText->SetHeight(n > 0 ? std::max(DialogBtnL->Top() - DialogText->Top(), 0) : kDialogTextHeight);
  Sound_Play("error");

  DialogBtnL->SetWidth(kWideButton);
  DialogBtnL->SetVisible(true);
  DialogBtnR->SetVisible(false);
  DialogText->SetText(message);
  if (n == 0) {
    DialogBtnL->SetVisible(false);
  } else if (n == 1) {
    DialogBtnL->SetLabel(texts[1]);
  } else {
    DialogBtnL->SetWidth(kNarrowButton);
    DialogBtnR->SetVisible(true);
    DialogBtnL->SetLabel(texts[1]);
    DialogBtnR->SetLabel(texts[2]);
    DialogBtnR->SetAcceptFocus(true);
  }
  if (n > 0) DialogBtnL->SetFocus();
  m_UI_AlertResult.clear();
  Logging::WriteLog("Main.UI_Alert '" + texts[0] + "'", Logging::kLevelAlways);

  Graphics& mask = face->Mask()->Graphics();
  mask.SetForeColor(Color::White());
  mask.FillRect(0, 0, width, height);
  for (int i = 1; i <= 10; ++i) {
    const int grey = static_cast<int>(255 * (1 - i / 10.0));
    mask.SetForeColor(Color::RGB(grey, grey, grey));
    mask.FillRoundRect(7, 4, width - 12, height - 5 - i, 30, 30);
  }
  mask.SetForeColor(Color::RGB(38, 38, 38));
  mask.FillRoundRect(10, 7, width - 14, height - 16, 21, 21);
  mask.SetForeColor(Color::Black());
  mask.SetPenWidth(4);
  mask.DrawRoundRect(5, 4, width - 10, height - 15, 21, 21);
  Graphics& pg = face->Graphics();
  pg.SetForeColor(Color::RGB(187, 187, 187));
  pg.SetPenWidth(4);
  pg.DrawRoundRect(6, 4, width - 10, height - 15, 21, 21);
  DialogBG->SetBackdrop(face);

  DialogBG->SetVisible(true);
  DialogBG->Refresh(true);
  if (burst) {
    BurstOnCover(static_cast<int>(DialogBG->Left() + width / 2.0),
                 static_cast<int>(DialogBG->Top() - WorkingCanvas->Top() + height / 2.0));
  }
}

void Main::BurstOnCover(int x, int y) {
  const PicturePtr cover = WorkingCanvas->Backdrop();
  if (!cover) return;
  if (m_coverUnderAlert && m_coverUnderAlert->picture == cover) {
    // The burst of the dialog drawn before (an older question's, a notice's) goes first.
    cover->Mask()->Graphics().DrawPicture(*m_coverUnderAlert->mask, 0, 0);
  } else {
    // Kept aside before anything is drawn on it: the cover's picture is not the alert's (a
    // picture on show, a warning's picture), and it is to be seen again as it was.
    const PicturePtr mask = cover->Mask();
    auto kept = std::make_shared<Picture>(mask->Width(), mask->Height());
    kept->Graphics().DrawPicture(*mask, 0, 0);
    m_coverUnderAlert = CoverUnderAlert{cover, std::move(kept)};
  }
  if (PicturePtr burstPicture = mainsupport::AppPicture("WorkingBurstMask")) {
    PixmapShape shape(burstPicture);
    shape.SetScale(0.8);
    shape.SetFill(25);
    cover->Mask()->Graphics().DrawObject(shape, x, y);
  }
  WorkingCanvas->Refresh(true);
}

void Main::ClearAlertBurst() {
  const std::optional<CoverUnderAlert> under = std::exchange(m_coverUnderAlert, std::nullopt);
  // A cover that was given another picture meanwhile (it went down, a picture was shown on it)
  // carries no burst of ours: it stays as it is.
  if (!under || WorkingCanvas->Backdrop() != under->picture) return;
  under->picture->Mask()->Graphics().DrawPicture(*under->mask, 0, 0);
  WorkingCanvas->Refresh(true);
}

void Main::TakeAlertDown(bool burst) {
  DialogBG->SetVisible(false);
  Alertfield->SetVisible(false);
  if (burst) ClearAlertBurst();
  WorkingCanvas->SetAcceptFocus(true);
  DialogBtnR->SetAcceptFocus(false);
}

void Main::DismissNotice() {
  DialogBG->SetVisible(false);
  // The cover goes with it unless something else still holds it; one that stays shows again what
  // it showed before the notice.
  m_notice.reset();
  ClearAlertBurst();
}

void Main::AnswerAlert(const std::string& button) {
  m_UI_AlertResult = button;
  if (!m_alerts.empty()) m_alerts.back()->answer = button;
}

void Main::WaitForEscRelease() {
  while (Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode) && !Application::Quitting())
    mainsupport::WaitTurn();
}

void Main::DialogBtnL_Open() {
  DialogBtnL->Alignment = 4;
  DialogBtnL->UpSrcImage = mainsupport::AppPicture("AlertButtonUp");
  DialogBtnL->DownSrcImage = mainsupport::AppPicture("AlertButtonDown");
  DialogBtnL->SetLabel(MyLocalizableStrings::kCancelButton());
}

void Main::DialogBtnR_Open() {
  DialogBtnR->Alignment = 4;
  DialogBtnR->UpSrcImage = mainsupport::AppPicture("AlertButtonUp");
  DialogBtnR->DownSrcImage = mainsupport::AppPicture("AlertButtonDown");
  DialogBtnR->SetLabel(MyLocalizableStrings::kOKButton());
}

void Main::DialogBtnL_Action() { AnswerAlert("1"); }

void Main::DialogBtnR_Action() { AnswerAlert("2"); }

void Main::DialogBtnL_GotFocus() {
  DialogBtnL->UpSrcImage = mainsupport::AppPicture("AlertLightUp");
  DialogBtnL->Redraw();
}

void Main::DialogBtnL_LostFocus() {
  DialogBtnL->UpSrcImage = mainsupport::AppPicture("AlertButtonUp");
  DialogBtnL->Redraw();
}

void Main::DialogBtnR_GotFocus() {
  DialogBtnR->UpSrcImage = mainsupport::AppPicture("AlertLightUp");
  DialogBtnR->Redraw();
}

void Main::DialogBtnR_LostFocus() {
  DialogBtnR->UpSrcImage = mainsupport::AppPicture("AlertButtonUp");
  DialogBtnR->Redraw();
}

bool Main::DialogBtnL_KeyDown(const std::string& key) {
  if (mainsupport::IsReturn(key) || key == mainsupport::kKeyEsc) {
    DialogBtnL->DrawDown();
    WaitForEscRelease();
    AnswerAlert("1");
    return true;
  }
  if (key == kKeyTab) return !DialogBtnR->Visible();
  return true;
}

bool Main::DialogBtnR_KeyDown(const std::string& key) {
  if (mainsupport::IsReturn(key)) {
    DialogBtnR->DrawDown();
    Application::DoEvents(-1);
    AnswerAlert("2");
    WaitForEscRelease();
  } else if (key == mainsupport::kKeyEsc) {
    DialogBtnL->SetFocus();
    DialogBtnL->DrawDown();
    Application::DoEvents(-1);
    AnswerAlert("1");
    WaitForEscRelease();
  } else {
    WaitForEscRelease();
  }
  return true;
}

void Main::DialogText_Open() { DialogText->SetTextFont(mainsupport::PreferredFont()); }

bool Main::DialogText_KeyDown(const std::string& key) {
  (void)key;
  return false;
}

void Main::Alertfield_Open() { Alertfield->SetTextFont(mainsupport::PreferredFont()); }

}  // namespace qrv
