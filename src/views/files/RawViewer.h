#pragma once

#include <memory>

#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"

namespace qrv {

class Database;
class RecordSet;

// The raw text window: a title line, one large editable text field and a Close button. Made at
// its designed 600 x 400 with its controls in place, filled by its caller and shown modally
// within the main window. What is typed into the field is never read back.
class RawViewer : public Window {
public:
  RawViewer();
  // The same window sized against the main window (its height less 20, its top plus 10); the
  // three arguments are those of the record-set viewer and are not used.
  RawViewer(std::shared_ptr<RecordSet>& records, const std::shared_ptr<Database>& db,
            const std::string& query);
  ~RawViewer() override;

  virtual void Layout();
  virtual void CreateControls();
  std::shared_ptr<StaticText> StaticText1() const { return staticText1_; }
  std::shared_ptr<TextField> EditField1() const { return editField1_; }
  std::shared_ptr<PushButton> PushButton1() const { return pushButton1_; }
  virtual void PushButton1_Action();

private:
  void _CreateControls0();

  std::shared_ptr<StaticText> staticText1_;
  std::shared_ptr<TextField> editField1_;
  std::shared_ptr<PushButton> pushButton1_;
};

}  // namespace qrv
