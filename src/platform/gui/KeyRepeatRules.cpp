#include "platform/gui/KeyRepeatRules.h"

#include <algorithm>
#include <cstdint>

namespace qrv {

namespace {

// The milliseconds from one time of the window system's to a later one: X's times are 32 bits and
// wrap after 49 days, a difference across the wrap is still the right one.
std::uint32_t Since(unsigned long earlier, unsigned long later) {
  return static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier);
}

}  // namespace

KeyRepeatRules::KeyRepeatRules(Marks marks) : KeyRepeatRules(marks, Timing{}) {}

bool KeyRepeatRules::RepeatsByTime(const Track& track, unsigned long time) const {
  if (!track.down) return false;
  // Held through the time the keyboard was elsewhere: its repeats went there meanwhile.
  if (track.heldAcross) return true;
  // Nothing to measure by: kept held, as the key was counted.
  if (time == 0 || track.lastAt == 0) return true;
  const unsigned long due = track.repeating ? timing_.intervalMs : timing_.delayMs;
  return Since(track.lastAt, time) <= due + kLatenessMs;
}

KeyRepeatRules::Press KeyRepeatRules::Pressed(Key key, unsigned long time, bool marked) {
  Track& track = keys_[key];
  bool repeat = marked;
  if (!repeat && marks_ == Marks::Times) {
    const bool paired = pairedRepeats_ && time != 0 && time == track.releasedAt;
    repeat = paired || RepeatsByTime(track, time);
  }
  const bool afterRelease = !repeat && (marks_ == Marks::Trusted || !track.down);
  if (!repeat) track.number = ++presses_;
  track.down = true;
  track.heldAcross = false;
  track.repeating = repeat;
  if (time != 0) track.lastAt = time;
  return Press{repeat, track.number, afterRelease};
}

void KeyRepeatRules::Released(Key key, unsigned long time) {
  Track& track = keys_[key];
  track.down = false;
  track.heldAcross = false;
  track.releasedAt = time;
}

void KeyRepeatRules::KeyboardBack(const std::vector<Key>& down) {
  for (auto& [key, track] : keys_) {
    if (!track.down || std::find(down.begin(), down.end(), key) != down.end()) continue;
    // Let go elsewhere, at a time not known here.
    track.down = false;
    track.heldAcross = false;
    track.releasedAt = 0;
  }
  for (const Key key : down) {
    Track& track = keys_[key];
    // Gone down where the program did not see it: no press of the program's holds it, and its next
    // press is no new one but the window system's repeat, whenever it comes.
    if (!track.down) track.number = 0;
    track.down = true;
    track.heldAcross = true;
  }
}

void KeyRepeatRules::LetGoOfEveryKey() {
  for (auto& entry : keys_) {
    Track& track = entry.second;
    track.down = false;
    track.heldAcross = false;
    track.releasedAt = 0;
  }
}

bool KeyRepeatRules::Down(Key key) const {
  const auto at = keys_.find(key);
  return at != keys_.end() && at->second.down;
}

std::vector<KeyRepeatRules::Key> KeyRepeatRules::KeysDown() const {
  std::vector<Key> down;
  for (const auto& [key, track] : keys_) {
    if (track.down) down.push_back(key);
  }
  return down;
}

}  // namespace qrv
