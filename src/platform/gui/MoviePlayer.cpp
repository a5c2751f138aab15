/*
 * Plays a movie inside the control's widget, building the toolkit's player at the first non-empty
 * path and reusing it for later ones. Loop and sound settings made earlier wait in fields and are
 * applied as the player is made; afterwards their setters pass changes on at once. Play and Stop
 * do nothing until a player exists.
 */
#include "platform/gui/MoviePlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/MediaBackend.h"

namespace qrv {

// The video surface and the player are made with the first movie, so a window that never plays
// one starts no media back end.
struct MoviePlayer::Media {
  // Guarded pointers, not owners: the surface is a child of the control's widget, and player and
  // audio are children of the surface, so Qt deletes them together and these turn null.
  QPointer<QVideoWidget> video;
  QPointer<QMediaPlayer> player;
  QPointer<QAudioOutput> audio;
};

namespace {

// Holds the video surface, sized to the control.
class MovieWidget : public gui::EventWidget<QWidget> {
public:
  using EventWidget::EventWidget;

protected:
  void resizeEvent(QResizeEvent* e) override {
    EventWidget::resizeEvent(e);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  }
};

}  // namespace

MoviePlayer::MoviePlayer() : media_(std::make_unique<Media>()) {
  gui::ControlAccess::Attach(*this, new MovieWidget(*this));
}

MoviePlayer::~MoviePlayer() {
  if (media_->player) media_->player->stop();
  DestroyWidget();
}

void MoviePlayer::SetMovie(const std::string& path) {
  movie_ = path;
  QWidget* holder = impl().widget;
  if (!holder) return;
  if (!media_->player) {
    if (path.empty()) return;
    gui::MediaBackend::Prepare();
    auto* video = new QVideoWidget(holder);
    video->setGeometry(holder->rect());
    video->show();
    media_->video = video;
    media_->player = new QMediaPlayer(video);
    if (gui::MediaBackend::HasSoundOutput()) {
      media_->audio = new QAudioOutput(video);
      media_->audio->setMuted(!speaker_);
      media_->player->setAudioOutput(media_->audio);
    }
    media_->player->setVideoOutput(media_->video.data());
    media_->player->setLoops(looping_ || palindrome_ ? QMediaPlayer::Infinite : 1);
    // The handler captures the shared cell instead of this and reads the control from it at each
    // error; a null there drops the error.
    auto cell = impl().self;
    QObject::connect(media_->player, &QMediaPlayer::errorOccurred, holder,
                     [cell](QMediaPlayer::Error, const QString& text) {
                       auto* m = static_cast<MoviePlayer*>(*cell);
                       if (m && m->onError) GuiApplication::GuardVoid([&] { m->onError(gui::S(text)); });
                     });
  }
  // An empty path becomes an empty URL, which unloads the current movie but keeps the player.
  media_->player->setSource(path.empty() ? QUrl() : QUrl::fromLocalFile(gui::Q(path)));
  if (autoPlay_ && !path.empty()) media_->player->play();
}

void MoviePlayer::SetMovie(const MoviePtr& movie) { SetMovie(movie ? movie->Path() : std::string()); }

void MoviePlayer::SetLooping(bool looping) {
  looping_ = looping;
  if (media_->player) media_->player->setLoops(looping_ || palindrome_ ? QMediaPlayer::Infinite : 1);
}

void MoviePlayer::SetPalindrome(bool palindrome) {
  palindrome_ = palindrome;
  // Goes through SetLooping with its own value unchanged, because the loop count there is worked
  // out from both flags.
  SetLooping(looping_);
}

void MoviePlayer::SetSpeaker(bool on) {
  speaker_ = on;
  if (media_->audio) media_->audio->setMuted(!on);
}

void MoviePlayer::Play() {
  if (media_->player) media_->player->play();
}

void MoviePlayer::Stop() {
  if (media_->player) media_->player->stop();
}

bool MoviePlayer::IsPlaying() const {
  return media_->player && media_->player->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace qrv
