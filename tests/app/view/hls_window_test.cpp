// Real playlists through the real window: typed into the widgets, started
// with a click, with the default settings, ending in an MP4 that FFmpeg
// reads.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <sys/stat.h>
#include <memory>

#include "app/application.h"
#include "app/view/main_window_view.h"
#include "app/view/qt_desktop.h"
#include "app/view/qt_text.h"
#include "platform/files.h"
#include "qt_wait.h"
#include "support/hls_fixture.h"
#include "support/hls_stream.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"

using namespace testing_support;
using view_testing::ProcessUntil;

namespace {

constexpr char kSystemFfmpeg[] = "/usr/bin/ffmpeg";

TestHttpServerOptions Tls() {
  TestHttpServerOptions options;
  options.tls = true;
  return options;
}

class HlsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Text programDirectory = dir_.path() + "program";
    ASSERT_TRUE(MakeDirectoryPath(programDirectory + "/data"));
    const Text transcoder = programDirectory + "/data/M3U8.exe";
    ASSERT_TRUE(WriteWholeFile(transcoder, ReadWholeFile(kSystemFfmpeg).value_or("")));
    ASSERT_EQ(0, ::chmod(ToUtf8(transcoder).c_str(), 0755));
    save_ = dir_.path() + "save/";
    HttpBackendOptions http;
    http.caFile = ToUtf8(server_.caFile());
    desktop_ = std::make_unique<QtDesktop>();
    app_ = std::make_unique<Application>(programDirectory, *desktop_,
                                         TranscoderSource{"", FileSize(kSystemFfmpeg)}, http);
    view_ = std::make_unique<MainWindowView>(app_->window());
    view_->onClose = [this] {
      desktop_->Shutdown();
      app_->WindowDestroyed();
    };
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    ASSERT_TRUE(app_->WindowCreated());
    view_->FlushNow();
  }
  void TearDown() override {
    view_.reset();
    app_.reset();
    desktop_.reset();
  }

  template <typename W>
  W* widget(const Control& control) {
    return qobject_cast<W*>(view_->widgetOf(control));
  }
  void Type(const EditBox& box, const QString& text) {
    // As an input method commits text (key clicks know only ASCII): it
    // replaces the selection, as typing does.
    QLineEdit* edit = widget<QLineEdit>(box);
    edit->selectAll();
    QInputMethodEvent composed;
    composed.setCommitString(text);
    QApplication::sendEvent(edit, &composed);
  }

  TempDir dir_;
  TestHttpServer server_{Tls()};
  Text save_;
  std::unique_ptr<QtDesktop> desktop_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<MainWindowView> view_;
};

TEST_F(HlsWindowTest, EncryptedFmp4AndAMasterWithSeparateAudioFinishThroughTheWindow) {
  const Text cache = FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache";
  struct Case {
    HlsFixtureShape shape;
    QString name;
  } cases[] = {{HlsFixtureShape::kMasterSeparateAudio, QStringLiteral("分开的音频")},
               {HlsFixtureShape::kAes128SequenceIv, QStringLiteral("加密")},
               {HlsFixtureShape::kFmp4, QStringLiteral("碎片")}};
  Type(app_->window().编辑框_保存位置, ToQString(save_));
  std::vector<HlsFixture> fixtures;
  for (const Case& c : cases) {
    const std::optional<HlsFixture> fixture = CachedHlsFixture(cache, c.shape);
    ASSERT_TRUE(fixture.has_value());
    const std::string prefix = std::string("/") + HlsFixtureName(c.shape) + "/";
    ServeHlsFixture(server_, *fixture, prefix);
    Type(app_->window().编辑框_m3u8地址,
         QString::fromStdString(server_.Url(prefix + ToUtf8(fixture->playlist))));
    Type(app_->window().编辑框_文件名, c.name);
    QTest::mouseClick(widget<QPushButton>(app_->window().按钮_添加任务), Qt::LeftButton);
    fixtures.push_back(*fixture);
  }
  QTreeView* tasks = widget<QTreeView>(app_->window().超级列表框_任务);
  ASSERT_TRUE(ProcessUntil([&] { return tasks->model()->rowCount() == 3; }));

  auto* start = widget<QPushButton>(app_->window().按钮_开始任务);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return !start->isEnabled(); }));
  ASSERT_TRUE(ProcessUntil([&] { return start->isEnabled(); }, 120000));

  for (size_t i = 0; i < fixtures.size(); ++i) {
    SCOPED_TRACE(cases[i].name.toStdString());
    EXPECT_EQ(tasks->model()->data(tasks->model()->index(static_cast<int>(i), 3)).toString(),
              QStringLiteral("任务完成"));
    const std::optional<MediaProbe> probe = ProbeMedia(save_ + FromQString(cases[i].name) + ".mp4");
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->videoStreams, fixtures[i].videoStreams);
    EXPECT_EQ(probe->audioStreams, fixtures[i].audioStreams);
    EXPECT_NEAR(probe->durationSeconds, fixtures[i].durationSeconds, 0.5);
  }
}

}  // namespace
