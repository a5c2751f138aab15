#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Object.h"

namespace qrv {

class Sound;
using SoundPtr = std::shared_ptr<Sound>;

// Play's failure when the system has no sound output to play on: the file is fine, and the cause
// is one the person can do something about, so it is told apart from a file that does not play.
class NoSoundOutputException : public IOException {
public:
  using IOException::IOException;
  const char* ClassName() const noexcept override { return "NoSoundOutputException"; }
};

// A sound file to play. Once started it plays on by itself, for as long as the Sound lives;
// letting go of the last reference stops it.
class Sound : public Object {
public:
  // The file as a sound; nullptr when it is missing, a folder, unreadable or not in a sound
  // format (recognised by its content, whatever its name).
  static SoundPtr Open(const FolderItem& file);

  ~Sound() override;
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  const std::string& Path() const { return path_; }

  // Plays the sound from its beginning (also when it is playing). NoSoundOutputException when
  // the system has no sound output to play it on. A file that cannot be decoded stops at once:
  // IsPlaying then answers false.
  void Play();
  void Stop();
  // Whether the sound is playing now: false before Play, after Stop, after its end, after a failure.
  bool IsPlaying() const;
  // Why the last Play ended in failure ("" while none did). A failure is reported after Play
  // returns, when the player has looked at the file; onError is called then, with the reason.
  const std::string& Error() const { return error_; }
  std::function<void(const std::string& message)> onError;

private:
  struct Tag {};

public:
  Sound(Tag, std::string path);

private:
  struct Player;
  std::string path_;
  std::string error_;
  std::unique_ptr<Player> player_;
};

}  // namespace qrv
