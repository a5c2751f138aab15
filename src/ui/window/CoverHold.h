#pragma once

#include <memory>

namespace qrv {

class Main;

// One holder's hold on the window's working cover: a piece of work (WorkCover), a question while
// it waits for its answer, the notice while it is on show. The cover is up while anything holds
// it. A hold brings it up when it is down (work, when it asks, only once it has lasted delayMs);
// when the last hold goes, whichever way (return, exception, a killed thread's unwinding), the
// cover comes down if a hold brought it up or work held it. A cover that someone else put up (a
// picture on show, the program's start) and only alerts held stays up for them.
//
// Holds overlap in any order: a question asked inside work leaves the work's cover up after its
// answer, a notice followed by a question hands the cover on to the question, and the cover goes
// with the last of them.
class CoverHold {
public:
  enum class Kind {
    Alert,  // a question or a notice: brings the cover up only when it is down
    Work,   // long work: the cover is its own; keys and clicks on it are the work's while it runs
  };

  explicit CoverHold(Main& window, Kind kind = Kind::Alert, int delayMs = 0);
  ~CoverHold();
  CoverHold(const CoverHold&) = delete;
  CoverHold& operator=(const CoverHold&) = delete;

  // Lets go now; the end of the hold's scope then does nothing more.
  void Release();
  // Lets go without taking anything down: the cover went down under the hold (taken down by
  // someone else), and with it what the hold was for.
  void Lapse();

private:
  void LetGo(bool lower);

  // Not owning: a hold that outlives its window (kept by the window itself) finds it gone.
  std::weak_ptr<Main> window_;
  Kind kind_;
  bool held_ = true;
};

}  // namespace qrv
