#include "platform/gui/Sound.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/MediaBackend.h"
#include "platform/gui/MediaSniffer.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

// Made with the first Play, so that a sound never played starts no media back end.
struct Sound::Player {
  std::unique_ptr<QAudioOutput> output;  // declared first: the player goes before its output
  std::unique_ptr<QMediaPlayer> player;
};

SoundPtr Sound::Open(const FolderItem& file) {
  if (!file.Exists() || file.Directory() || !file.IsReadable()) return nullptr;
  if (!gui::MediaSniffer::IsSound(file.NativePath())) return nullptr;
  return std::make_shared<Sound>(Tag{}, file.NativePath());
}

Sound::Sound(Tag, std::string path) : path_(std::move(path)) {}

Sound::~Sound() {
  if (player_ && player_->player) player_->player->stop();
}

void Sound::Play() {
  if (!player_) {
    // A sound needs somewhere to go: without a sound output playing would fail unseen.
    if (!gui::MediaBackend::HasSoundOutput())
      throw NoSoundOutputException("There is no sound output to play " + path_);
    auto player = std::make_unique<Player>();
    player->output = std::make_unique<QAudioOutput>();
    player->player = std::make_unique<QMediaPlayer>();
    player->player->setAudioOutput(player->output.get());
    player->player->setSource(QUrl::fromLocalFile(gui::Q(path_)));
    // The media player reports a file it cannot decode and then still says it is playing: the
    // error ends the playing here, so that IsPlaying tells the truth.
    QObject::connect(player->player.get(), &QMediaPlayer::errorOccurred, player->player.get(),
                     [this](QMediaPlayer::Error, const QString& message) {
                       error_ =
                           message.isEmpty() ? std::string("the sound cannot be played") : gui::S(message);
                       if (player_ && player_->player) player_->player->stop();
                       if (onError) onError(error_);
                     });
    player_ = std::move(player);
  }
  QMediaPlayer& p = *player_->player;
  if (p.playbackState() != QMediaPlayer::StoppedState) p.stop();
  error_.clear();
  p.setPosition(0);
  p.play();
}

void Sound::Stop() {
  if (player_ && player_->player) player_->player->stop();
}

bool Sound::IsPlaying() const {
  return player_ && player_->player && error_.empty() &&
         player_->player->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace qrv
