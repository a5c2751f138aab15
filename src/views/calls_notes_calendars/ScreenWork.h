#pragma once

#include <chrono>
#include <cstddef>

namespace qrv {

class Main;

// What a call, note or calendar screen holds while it builds.
namespace ScreenWork {

// The working cover over the window while a screen is built: up when made, down when it goes out
// of scope, whichever way the build ends.
class Cover {
public:
  explicit Cover(Main& window);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

private:
  Main& window_;
};

// Progress of a long build, reported and pumped at most every 50 ms rather than per row, so that
// the window stays responsive without the reports costing more than the rows. Answers false once
// a quit has been asked for: the build then stops.
class Pump {
public:
  explicit Pump(Main& window);
  bool operator()(std::size_t done, std::size_t total);

private:
  Main& window_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace ScreenWork

}  // namespace qrv
