#pragma once

#include <memory>

#include "platform/gui/CheckBox.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/Window.h"

namespace qrv {

class Graphics;

// The test results window: one collapsed row per result ("<name>: Passed" or "Failed"), bold,
// with a dotted line along its top, light green or light red by its stored outcome, its log lines
// as child rows while it is expanded, and the totals above. Save writes the text or XML log to a
// file chosen in a save dialog. One instance, made hidden by Instance(); it shows only when a
// caller shows it, and closing hides it (the results stay) unless the application quits.
//
// The rows are drawn from REALunitResults: the window follows every change there.
class REALunitLog : public Window {
public:
  REALunitLog();
  ~REALunitLog() override;

  // The window, made (hidden, its rows filled from the results so far) on first use.
  static std::shared_ptr<REALunitLog> Instance();

  virtual void Layout();
  virtual void CreateControls();

  std::shared_ptr<StaticText> Heading() const { return heading_; }
  std::shared_ptr<ListBox> Results() const { return results_; }
  std::shared_ptr<CheckBox> SaveAsXML() const { return saveAsXML_; }
  std::shared_ptr<PushButton> Cancel() const { return cancel_; }
  std::shared_ptr<PushButton> Save() const { return save_; }

  virtual void Results_ExpandRow(int row);
  virtual bool Results_CellBackgroundPaint(Graphics& g, int row, int column);
  // Asks for a file ("RBUnit Log.txt" or ".xml" by the check box), writes the log there, then
  // hides the window whether or not a file was chosen. A failed write is logged with its reason
  // and named in an alert; nothing half-written is left.
  virtual void Save_Action();
  virtual void Cancel_Action();

protected:
  void Build() override;
  bool CancelClose(bool appQuitting) override;

private:
  void _CreateControls0();
  // Rebuilds the rows and the heading from the results.
  void Refresh();

  std::shared_ptr<StaticText> heading_;
  std::shared_ptr<ListBox> results_;
  std::shared_ptr<CheckBox> saveAsXML_;
  std::shared_ptr<PushButton> cancel_;
  std::shared_ptr<PushButton> save_;
};

}  // namespace qrv
