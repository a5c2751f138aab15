#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Control.h"
#include "platform/gui/Movie.h"

namespace qrv {

// Plays a movie file in the control, with the toolkit's media player.
class MoviePlayer : public Control {
public:
  MoviePlayer();
  ~MoviePlayer() override;

  // The movie's file ("" for none). Setting it loads the movie; AutoPlay starts it.
  const std::string& Movie() const { return movie_; }
  void SetMovie(const std::string& path);
  // The movie's file; nullptr takes the movie away.
  void SetMovie(const MoviePtr& movie);
  bool AutoPlay() const { return autoPlay_; }
  void SetAutoPlay(bool autoPlay) { autoPlay_ = autoPlay; }
  bool Looping() const { return looping_; }
  void SetLooping(bool looping);
  // Palindrome (play forwards, then backwards) is not offered by the media player: it loops.
  bool Palindrome() const { return palindrome_; }
  void SetPalindrome(bool palindrome);
  bool Speaker() const { return speaker_; }
  void SetSpeaker(bool on);
  bool HasBorder() const { return hasBorder_; }
  void SetHasBorder(bool border) { hasBorder_ = border; }
  bool HasStepButtons() const { return hasStepButtons_; }
  void SetHasStepButtons(bool shown) { hasStepButtons_ = shown; }
  bool AutoResize() const { return autoResize_; }
  void SetAutoResize(bool autoResize) { autoResize_ = autoResize; }
  int PlayerType() const { return playerType_; }
  void SetPlayerType(int type) { playerType_ = type; }
  int ControllerType() const { return controllerType_; }
  void SetControllerType(int type) { controllerType_ = type; }

  void Play();
  void Stop();
  bool IsPlaying() const;

  // The movie could not be loaded or played.
  std::function<void(const std::string& message)> onError;

  struct Media;

private:
  std::unique_ptr<Media> media_;
  std::string movie_;
  bool autoPlay_ = false;
  bool looping_ = false;
  bool palindrome_ = false;
  bool speaker_ = true;
  bool hasBorder_ = true;
  bool hasStepButtons_ = false;
  bool autoResize_ = false;
  int playerType_ = 0;
  int controllerType_ = 0;
};

using MoviePlayerPtr = std::shared_ptr<MoviePlayer>;

}  // namespace qrv
